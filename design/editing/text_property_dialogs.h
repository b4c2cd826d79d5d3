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

    QPointer<CanvasDelegate> canvasDelegate_;

private:
    QPointer<QWidget> content_;
};

// Font families: a scrolling list of samples; choosing one re-measures the text.
class TextFontsDialog : public TextPropertyDialogBase {
    Q_OBJECT
public:
    explicit TextFontsDialog(CanvasDelegate& canvasDelegate, QWidget* parent = nullptr);
    static QWidget* build(CanvasDelegate& canvasDelegate);
    static DialogPageRoute* open(QWidget* context, CanvasDelegate& canvasDelegate);

    // What a tap on a family's row does.
    void chooseFamily(const QString& family);

protected:
    QWidget* buildContent() override;
};

// Fill or stroke, bold, italic, underline and line-through.
class TextStyleDialog : public TextPropertyDialogBase {
    Q_OBJECT
public:
    using TextPropertyDialogBase::TextPropertyDialogBase;
    static QWidget* build(CanvasDelegate& canvasDelegate);
    static DialogPageRoute* open(QWidget* context, CanvasDelegate& canvasDelegate);

protected:
    QWidget* buildContent() override;
};

// Left, centre or right.
class TextAlignDialog : public TextPropertyDialogBase {
    Q_OBJECT
public:
    using TextPropertyDialogBase::TextPropertyDialogBase;
    static QWidget* build(CanvasDelegate& canvasDelegate);
    static DialogPageRoute* open(QWidget* context, CanvasDelegate& canvasDelegate);

protected:
    QWidget* buildContent() override;
};

// The arc the text is laid out on, written when the slider is let go.
class TextCurvatureDialog : public TextPropertyDialogBase {
    Q_OBJECT
public:
    using TextPropertyDialogBase::TextPropertyDialogBase;
    static QWidget* build(CanvasDelegate& canvasDelegate);
    static DialogPageRoute* open(QWidget* context, CanvasDelegate& canvasDelegate);
    SliderTile* sliderTile() const { return slider_; }

protected:
    QWidget* buildContent() override;

private:
    QPointer<SliderTile> slider_;
};

}  // namespace kx
