#pragma once

#include <QColor>
#include <QFuture>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QPromise>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/nav/translation_type.h"

namespace kx {

// How a dialog's page stands at route value t (0 out, 1 in): its opacity, offset as a fraction
// of the page size, and scale.
struct DialogPlacement {
    double opacity = 1;
    QPointF offset;
    double scale = 1;
};

namespace DialogTransitions {
// 0 for none, 200 ms otherwise.
int duration(std::optional<TranslationType> type);
// The page's placement; without a type a plain fade through an ease-out curve. Dialogs never
// move aside when something covers them, so there is no outgoing placement.
DialogPlacement placement(std::optional<TranslationType> type, double t);
// The type a dialog is shown with: the caller's, else the one the view declares, else none.
std::optional<TranslationType> choose(std::optional<TranslationType> requested, const QWidget* view);
}  // namespace DialogTransitions

class DialogHost;

// One open dialog over its window: a barrier (black at 54 %) and the dialog's page. The route
// answers its result once, through closed() and result(); whatever closes it later is ignored,
// so a double tap can never close what lies below.
class DialogPageRoute : public QWidget {
    Q_OBJECT
public:
    using WillPopCallback = std::function<bool()>;

    DialogPageRoute(DialogHost* host, QWidget* page, std::optional<TranslationType> type,
                    bool barrierDismissible);
    ~DialogPageRoute() override;

    // Plays the way in; the host calls it once the route is shown.
    void start();

    QWidget* page() const { return page_; }
    std::optional<TranslationType> translationType() const { return type_; }
    bool barrierDismissible() const { return barrierDismissible_; }
    int transitionDuration() const { return DialogTransitions::duration(type_); }

    static QColor originBarrierColor() { return QColor(0, 0, 0, 138); }
    // The colour at full route value; fades with a sheet that is pulled down.
    QColor barrierColor() const { return currentBarrier_.value_or(originBarrier_); }

    bool isCompleted() const { return completed_; }
    QFuture<QVariant> result() const { return future_; }
    // Closes the dialog with the result; false (and nothing happens) when it was already closed.
    bool complete(const QVariant& result = QVariant());
    // The back action and the barrier tap: closes without a result unless a will-pop scope
    // inside the page refuses.
    bool maybePop();
    // Jumps to the end of a running transition.
    void finishTransition();
    bool isTransitioning() const;

    // The route whose page holds the widget.
    static DialogPageRoute* of(const QWidget* context);
    // Puts the focus on the page, or on the route while the page moves as a picture.
    void takeFocus();

signals:
    void closed(const QVariant& result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class DialogHost;
    void run(bool forward);
    void settle();
    void replayEarlyKeys();

    QPointer<DialogHost> host_;
    QPointer<QWidget> page_;
    std::optional<TranslationType> type_;
    bool barrierDismissible_;
    QColor originBarrier_ = originBarrierColor();
    std::optional<QColor> currentBarrier_;
    bool completed_ = false;
    bool barrierPressed_ = false;
    std::shared_ptr<QPromise<QVariant>> promise_;
    QFuture<QVariant> future_;
    QVariantAnimation animation_;
    double value_ = 0;
    QPixmap snapshot_;
    // Had the focus when the route opened; it gets it back when the route closes.
    QPointer<QWidget> focusBefore_;
    // Typed while the page moved in as a picture, for the field it focuses once it is live.
    std::vector<std::unique_ptr<QKeyEvent>> earlyKeys_;
    bool keepAbove_ = false;
};

}  // namespace kx
