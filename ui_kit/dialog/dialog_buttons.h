#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>

namespace kx {

namespace KitColors {
inline const QColor panel{0xFFE9E1D8u};
inline const QColor accent{0xFF785900u};
inline const QColor text{0xFF333333u};
inline const QColor disabled{0, 0, 0, 66};
}  // namespace KitColors

// Paints a tinted copy of one of the kit's SVG icons (":/ui_kit/svg/<name>.svg").
QPixmap kitIcon(const QString& name, const QColor& tint, int size, qreal devicePixelRatio = 1.0);

// The look shared by the dialog buttons: text or icon with 12 of padding, and an ink highlight
// (a circle for icons) while hovered or pressed.
class InkButton : public QAbstractButton {
    Q_OBJECT
public:
    InkButton(bool icon, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintInk(QPainter& painter);
    bool icon_;
};

// The accent-coloured confirm action. When disabled the tap does nothing and the check mark is
// grey; a child view, when given, is shown as it is instead of icon or text.
class ConfirmButton : public InkButton {
    Q_OBJECT
public:
    ConfirmButton(bool enabled, QWidget* child, bool icon, const QString& text, std::function<void()> onTap,
                  QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* child_;
};

// The plain cancel action (or a close icon); its tap always runs.
class CancelButton : public InkButton {
    Q_OBJECT
public:
    CancelButton(bool icon, const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kx
