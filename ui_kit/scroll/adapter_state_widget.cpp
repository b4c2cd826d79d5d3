/*
 * Builds its view on construction, once the base class has received the state, message and
 * callback.
 */
#include "ui_kit/scroll/adapter_state_widget.h"

namespace kx {

AdapterStateWidget::AdapterStateWidget(WidgetBuildState state, const QString& message,
                                       StateChange onStateChange, QWidget* parent)
    : WidgetStateBuildWidget(state, message, std::move(onStateChange), parent) {
    rebuild();
}

}  // namespace kx
