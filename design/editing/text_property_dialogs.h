#pragma once

#include <QPointer>
#include <QWidget>

#include "ui_kit/tile/slider_tile.h"

namespace kx {

class CanvasDelegate;
class DialogPageRoute;
struct ElementBean;
class KXElementMixin;

// The body of a text property sheet. It stays open after a choice and shows the new state at
// once; every build reads the selected element's record anew.
class TextPropertyDialogBase : public QWidget {
    Q_OBJECT
public:
    explicit TextPropertyDialogBase(CanvasDelegate& canvasDelegate, QWidget* parent = nullptr);

    // Replaces the content; safe from inside a tap of the content being replaced.
    void rebuild();

protected:
    virtual QWidget* buildContent() = 0;
    KXElementMixin* selectedBound() const;
    // The selected element when it is a text element.
    KXElementMixin* selectedText() const;
    const ElementBean* bean() const;
    // The sheet around a built dialog, and showing it over the context's window.
    static QWidget* sheetOf(TextPropertyDialogBase* dialog, bool blurred);
    static DialogPageRoute* showSheet(QWidget* context, QWidget* sheet);

    QPointer<CanvasDelegate> canvasDelegate_;

private:
    QPointer<QWidget> content_;
};

// How a text property sheet comes in: the fonts and style sheets fade in over a blurred page.
enum class TextSheetLook { plain, blurred };

// A text property sheet whose body is Dialog: built and opened the same way for all four.
template <class Dialog, TextSheetLook look = TextSheetLook::plain>
class TextPropertyDialog : public TextPropertyDialogBase {
public:
    using TextPropertyDialogBase::TextPropertyDialogBase;

    static QWidget* build(CanvasDelegate& canvasDelegate) {
        auto* dialog = new Dialog(canvasDelegate);
        dialog->rebuild();
        return sheetOf(dialog, look == TextSheetLook::blurred);
    }
    static DialogPageRoute* open(QWidget* context, CanvasDelegate& canvasDelegate) {
        return showSheet(context, build(canvasDelegate));
    }
};

// Font families: a scrolling list of samples; choosing one re-measures the text.
class TextFontsDialog : public TextPropertyDialog<TextFontsDialog, TextSheetLook::blurred> {
    Q_OBJECT
public:
    explicit TextFontsDialog(CanvasDelegate& canvasDelegate, QWidget* parent = nullptr);
    // What a tap on a family's row does.
    void chooseFamily(const QString& family);

protected:
    QWidget* buildContent() override;
};

// Fill or stroke, bold, italic, underline and line-through.
class TextStyleDialog : public TextPropertyDialog<TextStyleDialog, TextSheetLook::blurred> {
    Q_OBJECT
    using TextPropertyDialog::TextPropertyDialog;
    QWidget* buildContent() override;
};

// Left, centre or right.
class TextAlignDialog : public TextPropertyDialog<TextAlignDialog> {
    Q_OBJECT
    using TextPropertyDialog::TextPropertyDialog;
    QWidget* buildContent() override;
};

// The arc the text is laid out on, written when the slider is let go.
class TextCurvatureDialog : public TextPropertyDialog<TextCurvatureDialog> {
    Q_OBJECT
public:
    using TextPropertyDialog::TextPropertyDialog;
    SliderTile* sliderTile() const { return slider_; }

protected:
    QWidget* buildContent() override;

private:
    QPointer<SliderTile> slider_;
};

}  // namespace kx
