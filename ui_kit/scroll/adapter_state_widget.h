#pragma once

#include "ui_kit/scroll/widget_state_build_widget.h"

namespace kx {

// The view of a whole list in one of its states: the loading indicator, the empty view or the
// error view, each as large as the list.
class AdapterStateWidget : public WidgetStateBuildWidget {
    Q_OBJECT
public:
    AdapterStateWidget(WidgetBuildState state, const QString& message, StateChange onStateChange,
                       QWidget* parent = nullptr);
};

}  // namespace kx
