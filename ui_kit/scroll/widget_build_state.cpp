/*
 * Names the list states and picks one from the outcome of a page load.
 */
#include "ui_kit/scroll/widget_build_state.h"

namespace kx {

QString toString(WidgetBuildState state) {
    // Indexed by the enum's value, so the order must match its declaration.
    static const char* const names[] = {"preLoading", "loading", "none", "empty", "error"};
    return QStringLiteral("WidgetBuildState.") + QLatin1String(names[int(state)]);
}

WidgetBuildState WidgetBuildStateIntercept::interceptorWidgetBuildState(
    const RequestPage& page, std::optional<int> itemCount, const std::optional<QString>& error) const {
    if (error) return WidgetBuildState::error;
    if (!itemCount || *itemCount == 0) return WidgetBuildState::empty;
    if (*itemCount >= page.pageSize) return WidgetBuildState::none;
    // With a page size of 20, 5 items give none on the first page but empty on a later one.
    return page.requestPageIndex <= RequestPage::firstPageIndex ? WidgetBuildState::none
                                                                : WidgetBuildState::empty;
}

}  // namespace kx
