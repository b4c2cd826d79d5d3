#pragma once

#include "ui_kit/scroll/widget_state_build_widget.h"

namespace kx {

// The footer under a list that loads page by page. While loading, and while the list shows
// normally, it is a small loading indicator; an empty or failed later page shows the empty or
// error view, and a click on the error view loads that page again.
class LoadMoreStateWidget : public WidgetStateBuildWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 40;
    static constexpr int kPadding = 8;

    LoadMoreStateWidget(WidgetBuildState state, const QString& message, StateChange onStateChange,
                        QWidget* parent = nullptr);

    static QWidget* defBuildLoadingWidget(QWidget* parent);

protected:
    QWidget* buildStateWidget(WidgetBuildState state) override;
};

}  // namespace kx
