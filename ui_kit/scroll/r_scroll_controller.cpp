/*
 * Keeps two state machines, one for the whole list and one for the load-more footer, in step with
 * the page being requested. Entering loading on either one prepares requestPage and runs
 * loadDataCallback; the loader reports back through finishRefresh, which sends the outcome to the
 * machine the request came from.
 */
#include "ui_kit/scroll/r_scroll_controller.h"

#include "ui_kit/scroll/adapter_state_widget.h"

namespace kx {

RScrollController::RScrollController(QObject* parent) : QObject(parent) {
    buildAdapterStateWidget = [](RScrollController* controller, WidgetBuildState state, const QString& data) {
        return new AdapterStateWidget(state, data, [controller](WidgetBuildState, WidgetBuildState next) {
            // The state view changes itself, so the controller only records the new state and
            // starts the load, without a stateChanged signal.
            controller->setAdapterStateQuietly(next);
            return false;
        });
    };
}

bool RScrollController::updateAdapterState(WidgetBuildState state, const QString& data) {
    if (state == adapterState) {
        // Repeating a state still asks for a rebuild, but keeps the old stateData and starts no
        // load.
        emit stateChanged();
        return false;
    }
    stateData = data;
    adapterState = state;
    emit stateChanged();
    // Comes last because loadDataCallback may finish at once and set the next state before this
    // call returns.
    if (state == WidgetBuildState::loading) startRefresh();
    return true;
}

void RScrollController::setAdapterStateQuietly(WidgetBuildState state) {
    adapterState = state;
    if (state == WidgetBuildState::loading) startRefresh();
}

void RScrollController::startRefresh() {
    // Set directly, so a refresh resets the footer without a signal or a call to pageLoadEnd.
    loadMoreState = WidgetBuildState::none;
    requestPage.pageRefresh();
    if (loadDataCallback) loadDataCallback();
}

void RScrollController::finishRefresh(std::optional<int> itemCount, const std::optional<QString>& error) {
    const WidgetBuildState state = stateIntercept->interceptorWidgetBuildState(requestPage, itemCount, error);
    if (refreshState == WidgetBuildState::loading) refreshState = state;
    // Pages after the first report to the footer, so a failure there leaves the state of the list
    // alone.
    if (requestPage.requestPageIndex > RequestPage::firstPageIndex)
        updateLoadMoreState(state, error.value_or(QString()));
    else
        updateAdapterState(state, error.value_or(QString()));
}

bool RScrollController::updateLoadMoreState(WidgetBuildState state, const QString& data) {
    // Asking for loading while already loading stops here, so the page is not advanced twice.
    if (state == loadMoreState) return false;
    stateData = data;
    loadMoreState = state;
    emit stateChanged();
    if (state == WidgetBuildState::loading) {
        // The page must move before the callback runs, since the loader reads requestPage.
        requestPage.pageLoadMore();
        if (loadDataCallback) loadDataCallback();
    } else if (state == WidgetBuildState::none) {
        requestPage.pageLoadEnd();
    }
    return true;
}

}  // namespace kx
