/*
 * Chooses the footer's view for each state. The constructor hands state, message and callback to
 * the base and then calls rebuild, while buildStateWidget decides between the small indicator
 * built here and the base class's view.
 */
#include "ui_kit/scroll/load_more_state_widget.h"

#include <QVBoxLayout>

#include "ui_kit/layout/box_layouts.h"

namespace kx {

LoadMoreStateWidget::LoadMoreStateWidget(WidgetBuildState state, const QString& message,
                                         StateChange onStateChange, QWidget* parent)
    : WidgetStateBuildWidget(state, message, std::move(onStateChange), parent) {
    // Called from this constructor because virtual calls made while the base is being constructed
    // would not reach the override of buildStateWidget.
    rebuild();
}

QWidget* LoadMoreStateWidget::defBuildLoadingWidget(QWidget* parent) {
    auto* padded = new QWidget(parent);
    padded->setObjectName(QStringLiteral("loadMoreLoading"));
    auto* padding = new QVBoxLayout(padded);
    // The padding surrounds the minimum height, so the footer asks for at least 8 + 40 + 8 = 56.
    padding->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    auto* box = new QWidget;
    box->setMinimumHeight(kMinHeight);
    // Passing box as the parent installs the layout on it, and box then owns the layout.
    new WrapContentLayout(loadingIndicator(box), Qt::AlignCenter, kMinHeight, box);
    padding->addWidget(box);
    return padded;
}

QWidget* LoadMoreStateWidget::buildStateWidget(WidgetBuildState state) {
    switch (state) {
        case WidgetBuildState::preLoading:
        case WidgetBuildState::loading:
        // A list that shows normally keeps a loading footer under it.
        case WidgetBuildState::none:
            return defBuildLoadingWidget(this);
        default:
            return WidgetStateBuildWidget::buildStateWidget(state);
    }
}

}  // namespace kx
