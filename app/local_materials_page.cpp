/*
 * Shows the built-in materials as a grid of tiles and hands the chosen one back through the
 * navigator. Loading turns each record into one shared bean, and that pointer stands for the
 * material from then on. A tap moves the selection first and then asks for new tiles and a new
 * title row, which both read it. Confirming pops the page with the same pointer. The confirm
 * button and the title label are picked up on the first show, so the code that updates them allows
 * for null.
 */
#include "app/local_materials_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "foundation/config/global_config.h"
#include "foundation/nav/navigator.h"
#include "foundation/util/string_ex.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/scroll/r_scroll_view.h"
#include "ui_kit/scroll/rebuild_widget.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"
#include "ui_kit/widget_ex/tap_area.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx {

namespace {

const QString kModule = QStringLiteral("kx_module");
// Shared by the tiles' boxes and the app bar's background.
const QColor kTileColor(0xFFE9E1D8u);

}  // namespace

MaterialsTile::MaterialsTile(MaterialsBeanPtr bean, bool selected, QWidget* parent)
    : QWidget(parent), bean_(std::move(bean)), selected_(selected) {
    // The table's paths already start with their asset folder, so only the package is put in front.
    const QString key = StringEx::ensurePackagePrefix(bean_->sourcePath.value_or(QString()), kModule);
    // Every type but 1 goes to the SVG loader, a missing one too, as an empty optional never
    // equals 1.
    if (bean_->type == 1) {
        picture_ = loadAssetImageWidget(key, {}, Qt::KeepAspectRatio);
    } else {
        picture_ = loadAssetSvgWidget(bean_->sourcePath ? key : QString());
    }
    if (picture_) picture_->setParent(this);
    // A tile never changes its selection; a new tile is built to show another state.
    if (selected_) {
        check_ = loadAssetSvgWidget(QStringLiteral("circle_checked.svg"), kModule);
        check_->setParent(this);
        check_->setObjectName(QStringLiteral("checkMark"));
    }
}

void MaterialsTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect inner = rect().adjusted(8, 8, -8, -8);
    if (picture_) picture_->setGeometry(inner);
    if (check_) {
        const int side = std::max(16, inner.width() / 5);
        // QRect::right() is the last pixel inside, hence the + 1. A 120 by 120 tile has an inner
        // area from 8 to 111, 104 wide, so the mark is 20 wide and covers 92 to 111.
        check_->setGeometry(inner.right() - side + 1, inner.bottom() - side + 1, side, side);
        check_->raise();
    }
}

void MaterialsTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A soft shadow under the box.
    for (int i = 4; i > 0; --i) {
        // Each pass is a pixel smaller on every side and lies one pixel low, so the faint layers
        // add up towards the middle.
        painter.setBrush(QColor(0, 0, 0, 8));
        painter.drawRoundedRect(QRectF(rect()).adjusted(4 - i, 4 - i + 1, i - 4, i - 4 + 1), 12, 12);
    }
    QColor box = kTileColor;
    if (selected_) box.setAlphaF(0.2);
    // A chosen box is white with the tile colour at 20% over it. The white goes first, or the
    // shadow layers would show through the translucent fill.
    painter.setBrush(selected_ ? QColor(Qt::white) : box);
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 12, 12);
    if (selected_) {
        painter.setBrush(box);
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 12, 12);
    }
}

LocalMaterialsPage::LocalMaterialsPage(QWidget* parent) : RScrollPage(parent) {
    setObjectName(QStringLiteral("localMaterialsPage"));
    connect(&titleNotifier_, &UpdateValueNotifier::changed, this, [this] { rebuildTitle(); });
}

QString LocalMaterialsPage::getTitle() const {
    return TQModule::material();
}

void LocalMaterialsPage::onLoadData() {
    QList<QWidget*> tiles;
    for (const QJsonObject& record : builtInMaterialRecords()) {
        // The notifier, the builder and the tap share this one bean, because the selection
        // compares pointers and a second bean from the same record would not match.
        const auto bean = std::make_shared<const MaterialsBean>(MaterialsBean::fromJson(record));
        auto* notifier = new UpdateValueNotifier(QVariant::fromValue<MaterialsBeanPtr>(bean), this);
        // Reads null once the page is gone; the builder then makes an unselected tile and the tap
        // does nothing.
        QPointer<LocalMaterialsPage> self(this);
        RebuildWidget* view = rebuild(notifier, [self, bean](const QVariant&) -> QWidget* {
            // Read at each build instead of captured, so a rebuilt tile shows the current choice.
            const bool selected = self && self->selected_ == bean;
            // The whole box takes the click, whatever the picture inside takes.
            auto* tile = new MaterialsTile(bean, selected);
            tile->setAttribute(Qt::WA_TransparentForMouseEvents);
            return tapArea(tile, [self, bean] {
                if (self) self->onTap(bean);
            });
        });
        tiles.append(
            RItemTileExtension::rGridTile(view, kCrossAxisCount, 12, std::nullopt, std::nullopt, notifier));
    }
    loadDataEnd(tiles);
}

QWidget* LocalMaterialsPage::buildBody() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(RScrollPage::buildBody(), 1);
    return body;
}

QWidget* LocalMaterialsPage::buildAppBarFlexibleSpace() {
    auto* space = new QWidget;
    // Without this a plain child widget would not paint the palette's window colour.
    space->setAutoFillBackground(true);
    QPalette pal = space->palette();
    pal.setColor(QPalette::Window, kTileColor);
    space->setPalette(pal);
    return space;
}

void LocalMaterialsPage::showEvent(QShowEvent* event) {
    // The button doubles as the mark that the bar is set up: if no bar is found below, it stays
    // null and the next show tries again.
    const bool first = !confirm_;
    RScrollPage::showEvent(event);
    if (!first) return;
    // The app bar is built with the page; the title row takes the confirm button at its end.
    QWidget* bar = layout() && layout()->count() > 0 ? layout()->itemAt(0)->widget() : nullptr;
    if (!bar) return;
    // Takes the first label found, so this runs before the leading widget below goes in, which
    // could bring a label of its own.
    title_ = bar->findChild<QLabel*>();
    // The bar is built as the page comes in, before the navigator counts it as pushed.
    auto* row = qobject_cast<QHBoxLayout*>(bar->layout());
    if (row && !bar->findChild<QWidget*>(QStringLiteral("appBarBack")) &&
        GlobalConfig::def().appBarLeadingBuilder) {
        if (QWidget* leading = GlobalConfig::def().appBarLeadingBuilder(this, this))
            row->insertWidget(0, leading);
    }
    if (title_) title_->setAlignment(Qt::AlignCenter);
    QPointer<LocalMaterialsPage> self(this);
    confirm_ = new ConfirmButton(false, nullptr, true, QString(), [self] {
        if (self) self->confirm();
    });
    confirm_->setObjectName(QStringLiteral("materialsConfirm"));
    if (row) row->addWidget(confirm_);
    // Sets the starting state: the button stays disabled until something is chosen.
    rebuildTitle();
}

void LocalMaterialsPage::onTap(const MaterialsBeanPtr& bean) {
    // Both the new and the old choice need a new look: going from A to B lists B and A, the first
    // tap lists B alone. Tapping B again keeps it chosen.
    QVariantList changed{QVariant::fromValue<MaterialsBeanPtr>(bean)};
    if (selected_) changed.append(QVariant::fromValue<MaterialsBeanPtr>(selected_));
    // The tiles rebuild from the selection, which is settled before they run.
    selected_ = bean;
    updateTile(changed);
    // The value has no meaning of its own; rebuildTitle reads the selection, which must be set by
    // now.
    titleNotifier_.setValue(!titleNotifier_.value().toBool());
}

void LocalMaterialsPage::rebuildTitle() {
    if (title_) title_->setText(getTitle());
    if (confirm_) confirm_->setEnabled(selected_ != nullptr);
}

void LocalMaterialsPage::confirm() {
    if (!selected_) return;
    if (Navigator* navigator = Navigator::of(this))
        navigator->pop(QVariant::fromValue<MaterialsBeanPtr>(selected_));
}

MaterialsTile* LocalMaterialsPage::tileOf(int id) const {
    // Rebuilding replaces tiles, so they are looked up afresh and the result should not be kept
    // across a tap. A bean without an id matches no number.
    for (MaterialsTile* tile : findChildren<MaterialsTile*>())
        if (tile->bean()->id == id) return tile;
    return nullptr;
}

void LocalMaterialsPage::changeEvent(QEvent* event) {
    RScrollPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) rebuildTitle();
}

}  // namespace kx
