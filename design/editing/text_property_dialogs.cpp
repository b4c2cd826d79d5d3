/*
 * Builds the dialogs that change a text's font, style, alignment and curvature. A dialog's
 * buildContent() draws the current record, a tap or slider writes through writeRecord(), and the
 * base class's rebuild() then replaces the content, so the widgets need no state of their own to
 * stay in step with the record. The selected element is looked up for each use and may be null.
 * The font choice is the one change that waits, until FontFamilyLoader has answered.
 */
#include "design/editing/text_property_dialogs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "canvas/core/canvas_assets.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/editing/editing_sheet.h"
#include "design/editing/font_family_loader.h"
#include "foundation/config/overlays.h"
#include "project/element/kx_text_element.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/tile/icon_text_tile.h"
#include "ui_kit/tile/slider_tile.h"
#include "ui_kit/tile/tile_mixin.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx {

namespace {

constexpr QRgb kCurrentColor = 0xFF2196F3u;

// Writes into the element's record as one undo step.
void writeRecord(KXElementMixin* element, const std::function<void(ElementBean&)>& change,
                 bool parseOriginData) {
    // Callers pass the result of their lookup straight in, so a missing or unsuitable selection
    // ends here without a change.
    if (!element) return;
    // parseOriginData is true for the font family and the curvature, and false for style and
    // alignment.
    element->wrapChangeElementBeanAction(change, {.parseOriginData = parseOriginData});
}

QLabel* styledLabel(const QString& text, const QFont& font, QColor color) {
    auto* label = new QLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    // QLabel draws plain text in the WindowText role, so this colours the one label and leaves the
    // shared palette alone.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

}  // namespace

// Sets up the empty layout and no more. buildContent() belongs to the derived dialogs and can't be
// reached from a base constructor, so the first rebuild() has to come once the dialog is fully
// constructed.
TextPropertyDialogBase::TextPropertyDialogBase(CanvasDelegate& canvasDelegate, QWidget* parent)
    : QWidget(parent), canvasDelegate_(&canvasDelegate) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TextPropertyDialogBase::rebuild() {
    if (content_) {
        // Hidden now but deleted later, because rebuild() is also called from handlers of this
        // very content; deleting at once would destroy the widget whose handler is still running.
        content_->hide();
        content_->deleteLater();
    }
    content_ = buildContent();
    layout()->addWidget(content_);
}

// Accepts any selected element that is a KXElementMixin, whereas selectedText() insists on a text.
// The pointer is borrowed, so look it up again rather than keep it.
KXElementMixin* TextPropertyDialogBase::selectedBound() const {
    if (!canvasDelegate_) return nullptr;
    return dynamic_cast<KXElementMixin*>(canvasDelegate_->canvasElementManager().selectedElement().get());
}

// Serves the changes of font, alignment and curvature; the style dialog writes through
// selectedBound() instead.
KXElementMixin* TextPropertyDialogBase::selectedText() const {
    if (!canvasDelegate_) return nullptr;
    return dynamic_cast<KXTextElement*>(canvasDelegate_->canvasElementManager().selectedElement().get());
}

// Null when nothing suitable is selected, so a buildContent() that reads the record needs a
// fallback value.
const ElementBean* TextPropertyDialogBase::bean() const {
    const KXElementMixin* element = selectedBound();
    return element ? element->elementBean() : nullptr;
}

QWidget* TextPropertyDialogBase::sheetOf(TextPropertyDialogBase* dialog, bool blurred) {
    if (!blurred) return EditingSheet::build(dialog);
    return EditingSheet::build(dialog, TranslationType::translationFade,
                               {.opacity = 0.8, .topRadius = std::nullopt, .blur = true});
}

DialogPageRoute* TextPropertyDialogBase::showSheet(QWidget* context, QWidget* sheet) {
    return EditingSheet::show(context, sheet);
}

// ---- fonts

TextFontsDialog::TextFontsDialog(CanvasDelegate& canvasDelegate, QWidget* parent)
    : TextPropertyDialog(canvasDelegate, parent) {
    // A sample whose font arrives is drawn again in it.
    connect(&FontFamilyLoader::instance(), &FontFamilyLoader::familyLoaded, this, [this] { rebuild(); });
}

// Draws one tile for each family. A family that is not yet available is requested while the list
// is being built; when it arrives, the familyLoaded signal has the whole list built again, now
// with that font at hand.
QWidget* TextFontsDialog::buildContent() {
    FontFamilyLoader& loader = FontFamilyLoader::instance();
    const ElementBean* record = bean();
    // Without a record or a stored family this stays empty and no named family is marked as
    // current.
    const QString current = record && record->fontFamily ? *record->fontFamily : QString();
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const QString& family : FontFamilyLoader::fontFamilies()) {
        // Samples fetch their font on first sight; one that failed waits for a tap to try again.
        if (!loader.isAvailable(family)) loader.ensureFamily(family, false);
        const bool isCurrent = family == current;
        const QColor color = isCurrent ? QColor(kCurrentColor) : QColor(Qt::black);
        // The sample is set in the family itself and the name beside it in the default font, so
        // the name can be read even while the family's font is missing.
        QFont sampleFont(family);
        sampleFont.setPixelSize(12);
        sampleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        QFont nameFont;
        nameFont.setPixelSize(10);
        nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        QLabel* name = styledLabel(family, nameFont, color);
        name->setAlignment(Qt::AlignCenter);
        IconTextTile::Config config;
        config.icon = styledLabel(QStringLiteral("Kestrix"), sampleFont, color);
        config.icon->setMinimumWidth(90);
        config.textWidget = name;
        // An Empty of 25 by 25 takes the place of the check mark in the other rows, so each row
        // has a trailing widget.
        config.trailing =
            isCurrent ? canvasSvgWidget(QStringLiteral("canvas_selected.svg")) : new Empty(25, 25);
        // Choosing the current family again would add an undo step that changes nothing.
        config.tapEnabled = !isCurrent;
        config.onTap = [this, family] { chooseFamily(family); };
        auto* tile = new IconTextTile(std::move(config));
        tile->setFixedHeight(42);
        // The tile can be found by its family name with findChild(), and its state read with
        // property().
        tile->setObjectName(family);
        tile->setProperty("choiceChecked", isCurrent);
        column->addWidget(tile);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    // Lets the list follow the width of the viewport instead of keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This is an upper limit, so a short list stays short. A screen height of 915 gives 329.4, cut
    // to 329.
    scroll->setMaximumHeight(int(screenHeight() * 0.36));
    // The second selector reaches through the viewport to the list and no deeper, so the tiles
    // keep their own background.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}

// Gets the font first and writes afterwards, so the record changes some time after the tap, once
// the font is there or the attempt has failed. Without a selected text no font is requested.
void TextFontsDialog::chooseFamily(const QString& family) {
    if (!selectedText()) return;
    QPointer<TextFontsDialog> self(this);
    QPointer<CanvasDelegate> delegate = canvasDelegate_;
    // The text is measured in its new font, so that font is had first; the name is kept even when
    // it cannot be had.
    // The dialog may close before the font arrives; the application outlives the future.
    FontFamilyLoader::instance().ensureFamily(family).then(
        QCoreApplication::instance(), [self, delegate, family](bool loaded) {
            // If the dialog or the canvas has gone during the wait, the choice is dropped and no
            // message appears.
            if (!self || !delegate) return;
            if (!loaded) toastBlur(TQModule::fontDownloadFailed());
            // The text is looked up again here, because a pointer from before the wait may no
            // longer be valid; writeRecord() copes with null.
            writeRecord(
                self->selectedText(), [family](ElementBean& b) { b.fontFamily = family; }, true);
            // Moves the check mark to the family just written.
            self->rebuild();
        });
}

// ---- style

QWidget* TextStyleDialog::buildContent() {
    // Takes the record's place when nothing is selected, so the tiles show the values of a fresh
    // record. It is a named local because b may refer to it until the function ends.
    const ElementBean defaults;
    const ElementBean* record = bean();
    const ElementBean& b = record ? *record : defaults;
    const bool bold = b.fontWeight == QLatin1String("bold");
    const bool italic = b.fontStyle == QLatin1String("italic");
    // Turns a change into a tap handler that writes it and then rebuilds, so the check marks
    // follow the record. The changes work on e, the record at the time of the tap, not on b, which
    // was read when the tiles were drawn.
    const auto tap = [this](std::function<void(ElementBean&)> change) {
        return [this, change] {
            writeRecord(selectedBound(), change, false);
            rebuild();
        };
    };
    QList<QWidget*> tiles;
    // Fill and stroke exclude each other as paintStyle 0 and 1, and the current one can't be
    // tapped. The tiles after these two are toggles and set no such limit.
    tiles << EditingSheet::choiceTile({.svgKey = QStringLiteral("text_style_fill.svg"),
                                       .text = TQModule::fillStyle(),
                                       .onTap = tap([](ElementBean& e) { e.paintStyle = 0; }),
                                       .tapEnabled = b.paintStyle != 0,
                                       .checked = b.paintStyle == 0});
    tiles << EditingSheet::choiceTile({.svgKey = QStringLiteral("text_style_stroke.svg"),
                                       .text = TQModule::strokeStyle(),
                                       .onTap = tap([](ElementBean& e) { e.paintStyle = 1; }),
                                       .tapEnabled = b.paintStyle != 1,
                                       .checked = b.paintStyle == 1});
    tiles << EditingSheet::choiceTile({.svgKey = QStringLiteral("text_style_bold.svg"),
                                       .text = TQModule::bold(),
                                       .onTap = tap([](ElementBean& e) {
                                           // Turning bold off removes the value instead of storing
                                           // another weight. Any other value, including none,
                                           // becomes bold.
                                           if (e.fontWeight == QLatin1String("bold"))
                                               e.fontWeight.reset();
                                           else
                                               e.fontWeight = QStringLiteral("bold");
                                       }),
                                       .checked = bold});
    tiles << EditingSheet::choiceTile({.svgKey = QStringLiteral("text_style_italic.svg"),
                                       .text = TQModule::italic(),
                                       .onTap = tap([](ElementBean& e) {
                                           // Works like bold: italic is removed, and anything
                                           // else, a missing value too, is replaced by italic.
                                           if (e.fontStyle == QLatin1String("italic"))
                                               e.fontStyle.reset();
                                           else
                                               e.fontStyle = QStringLiteral("italic");
                                       }),
                                       .checked = italic});
    tiles << EditingSheet::choiceTile({.svgKey = QStringLiteral("text_style_underline.svg"),
                                       .text = TQModule::underline(),
                                       .onTap = tap([](ElementBean& e) { e.underline = !e.underline; }),
                                       .checked = b.underline});
    tiles << EditingSheet::choiceTile({.svgKey = QStringLiteral("text_style_strikethrough.svg"),
                                       .text = TQModule::lineThrough(),
                                       .onTap = tap([](ElementBean& e) { e.linethrough = !e.linethrough; }),
                                       .checked = b.linethrough});
    return EditingSheet::tileColumn(tiles);
}

// ---- alignment

QWidget* TextAlignDialog::buildContent() {
    const ElementBean* record = bean();
    // Without a stored alignment no tile is checked and all three can be tapped; left is not
    // assumed.
    const QString current = record && record->textAlign ? *record->textAlign : QString();
    struct Row {
        const char* svg;
        QString text;
        QString value;
    };
    const Row rows[] = {
        {"text_algin_left.svg", TQModule::leftAlign(), QStringLiteral("left")},
        {"text_algin_center.svg", TQModule::center(), QStringLiteral("center")},
        {"text_algin_right.svg", TQModule::rightAlign(), QStringLiteral("right")},
    };
    QList<QWidget*> tiles;
    for (const Row& row : rows) {
        // The handler needs its own copy, since rows is gone once this function returns.
        const QString value = row.value;
        const bool isCurrent = value == current;
        tiles << EditingSheet::choiceTile(
            {.svgKey = QString::fromLatin1(row.svg),
             .text = row.text,
             .onTap =
                 [this, value] {
                     // Writes to a text only. With another kind of element selected, the tap
                     // changes nothing and the tiles are simply redrawn.
                     writeRecord(
                         selectedText(), [value](ElementBean& e) { e.textAlign = value; }, false);
                     rebuild();
                 },
             .tapEnabled = !isCurrent,
             .checked = isCurrent});
    }
    return EditingSheet::tileColumn(tiles);
}

// ---- curvature

QWidget* TextCurvatureDialog::buildContent() {
    const ElementBean* record = bean();
    SliderTile::Config config;
    config.labelWidget = TileMixin::buildLabelWidget(TQModule::curvature());
    config.padding = QMargins(12, 8, 12, 16);
    config.reset = true;
    config.digits = 0;
    // 0 also stands for a missing selection; moving the slider then writes nothing, because
    // selectedText() is null as well.
    config.value = record ? record->curvature : 0;
    config.minimum = -360;
    config.maximum = 360;
    // The write comes at the end of a change, so one drag makes one undo step instead of one for
    // each position passed.
    config.onChangeEnd = [this](double value) {
        writeRecord(
            selectedText(), [value](ElementBean& e) { e.curvature = value; }, true);
        // This replaces the slider whose callback is running, which works because the base class
        // puts off the deletion.
        rebuild();
    };
    // Set anew on each build, so slider_ refers to the tile now on show and not to the one being
    // dropped.
    slider_ = new SliderTile(std::move(config));
    return slider_;
}

}  // namespace kx
