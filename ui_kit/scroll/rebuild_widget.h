#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "ui_kit/tile/r_item_tile.h"

namespace kx {

// Rebuilds its content from the notifier's value whenever the notifier fires.
class RebuildWidget : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(const QVariant& value)>;

    RebuildWidget(UpdateValueNotifier* notifier, Builder builder, QWidget* parent = nullptr);
    // Listens to the new notifier instead, never to both.
    void setNotifier(UpdateValueNotifier* notifier);
    QWidget* content() const { return content_; }
    int buildCount() const { return buildCount_; }

private:
    void rebuild();

    QPointer<UpdateValueNotifier> notifier_;
    Builder builder_;
    QWidget* content_ = nullptr;
    QMetaObject::Connection connection_;
    int buildCount_ = 0;
};

// A RebuildWidget over the notifier.
RebuildWidget* rebuild(UpdateValueNotifier* notifier, RebuildWidget::Builder builder);

}  // namespace kx
