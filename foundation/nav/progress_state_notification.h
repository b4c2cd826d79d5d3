#pragma once

#include <QEvent>

class QMetaObject;
class QWidget;

namespace kx {

// Sent up the widget tree while a view reports progress (the kit's pull-back view while it is
// dragged). Ancestors see it in event(); accepting it stops it from travelling further up.
class ProgressStateNotification : public QEvent {
public:
    ProgressStateNotification(const QMetaObject* viewType, double progress);

    static QEvent::Type eventType();

    const QMetaObject* viewType() const { return viewType_; }
    double progress() const { return progress_; }

    // Offers the notification to each ancestor of from, nearest first, until one accepts it.
    // Answers whether one did.
    bool dispatch(QWidget* from);

private:
    const QMetaObject* viewType_;
    double progress_;
};

}  // namespace kx
