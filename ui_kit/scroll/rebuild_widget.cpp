/*
 * Keeps one child widget made by a builder from a notifier's current value, and replaces it each
 * time the notifier signals a change.
 */
#include "ui_kit/scroll/rebuild_widget.h"

#include <QVBoxLayout>

#include "ui_kit/widget_ex/view_helpers.h"

namespace kx {

RebuildWidget::RebuildWidget(UpdateValueNotifier* notifier, Builder builder, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setNotifier(notifier);
    rebuild();
}

// Leaves the present content alone; the constructor calls rebuild itself afterwards.
void RebuildWidget::setNotifier(UpdateValueNotifier* notifier) {
    if (notifier == notifier_ && connection_) return;
    disconnect(connection_);
    notifier_ = notifier;
    if (notifier_)
        connection_ = connect(notifier_, &UpdateValueNotifier::changed, this, &RebuildWidget::rebuild);
}

void RebuildWidget::rebuild() {
    ++buildCount_;
    delete content_;
    // Without a notifier the builder gets an invalid QVariant, and an Empty stands in when there
    // is no builder or it returns null.
    content_ = builder_ ? builder_(notifier_ ? notifier_->value() : QVariant()) : nullptr;
    if (!content_) content_ = new Empty(0, 0);
    layout()->addWidget(content_);
}

RebuildWidget* rebuild(UpdateValueNotifier* notifier, RebuildWidget::Builder builder) {
    return new RebuildWidget(notifier, std::move(builder));
}

}  // namespace kx
