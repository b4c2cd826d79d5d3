#pragma once

#include <QObject>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/nav/request_page.h"
#include "ui_kit/scroll/widget_build_state.h"

namespace kx {

// The paging states of a list that loads its data, with a default view for each state.
class RScrollController : public QObject {
    Q_OBJECT
public:
    using StateWidgetBuilder =
        std::function<QWidget*(RScrollController* controller, WidgetBuildState state, const QString& data)>;

    explicit RScrollController(QObject* parent = nullptr);

    WidgetBuildState refreshState = WidgetBuildState::none;
    WidgetBuildState adapterState = WidgetBuildState::preLoading;
    WidgetBuildState loadMoreState = WidgetBuildState::none;
    RequestPage requestPage;
    std::shared_ptr<WidgetBuildStateIntercept> stateIntercept = std::make_shared<WidgetBuildStateIntercept>();
    // The error or message of the last state change.
    QString stateData;
    std::function<void()> loadDataCallback;
    StateWidgetBuilder buildAdapterStateWidget;

    // True when the state changed; a new loading state starts a refresh.
    bool updateAdapterState(WidgetBuildState state, const QString& data = {});
    bool updateLoadMoreState(WidgetBuildState state, const QString& data = {});
    void finishRefresh(std::optional<int> itemCount, const std::optional<QString>& error);
    // The adapter state without a page rebuild (the state view already shows it).
    void setAdapterStateQuietly(WidgetBuildState state);

signals:
    // The page should rebuild.
    void stateChanged();

private:
    void startRefresh();
};

}  // namespace kx
