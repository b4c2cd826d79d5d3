#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace kx {

// Shows its child at the height and opacity of an owner's animation (0 collapsed, 1 full). The
// controller stays the owner's: the widget only listens to it, stops listening when it goes, and
// moves its listening to another controller when the owner hands one over.
class SizeAnimationWidget : public QWidget {
    Q_OBJECT
public:
    SizeAnimationWidget(QWidget* child, QVariantAnimation* controller, QWidget* parent = nullptr);
    ~SizeAnimationWidget() override;

    void setController(QVariantAnimation* controller);
    QVariantAnimation* controller() const { return controller_; }
    double factor() const { return factor_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setFactor(double factor);

    QWidget* child_;
    QPointer<QVariantAnimation> controller_;
    QMetaObject::Connection listener_;
    double factor_ = 0;
    QGraphicsOpacityEffect* opacity_;
};

}  // namespace kx
