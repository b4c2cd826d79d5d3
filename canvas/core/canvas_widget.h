#pragma once

#include <QPointer>
#include <QWidget>

namespace kx {

class CanvasDelegate;

// Puts a canvas on screen: lays the delegate out at the widget's size, lets it paint and feeds it
// the pointer events. The delegate outlives its hosts; a later widget may show the same one again.
class CanvasWidget : public QWidget {
    Q_OBJECT

public:
    explicit CanvasWidget(CanvasDelegate* canvasDelegate, QWidget* parent = nullptr);
    ~CanvasWidget() override;

    CanvasDelegate* canvasDelegate() const { return canvasDelegate_; }
    void setCanvasDelegate(CanvasDelegate* canvasDelegate);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<CanvasDelegate> canvasDelegate_;
    QMetaObject::Connection repaintConnection_;
};

}  // namespace kx
