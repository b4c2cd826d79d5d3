#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui_kit/scroll/widget_build_state.h"

namespace kx {

// The pictures of the empty and error views, drawn in code.
class StatePicture : public QWidget {
    Q_OBJECT
public:
    enum class Kind { noData, loadError };
    explicit StatePicture(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

// A view of one paging state. A click on the error view shows the loading view at once and asks
// the owner, through the state-change callback, to load again.
class WidgetStateBuildWidget : public QWidget {
    Q_OBJECT
public:
    using StateChange = std::function<bool(WidgetBuildState from, WidgetBuildState to)>;

    WidgetStateBuildWidget(WidgetBuildState state, const QString& message, StateChange onStateChange,
                           QWidget* parent = nullptr);

    WidgetBuildState state() const { return state_; }
    WidgetBuildState shownState() const { return localState_.value_or(state_); }
    QString messageText() const;
    // The owner's new state replaces whatever the view chose for itself.
    void setState(WidgetBuildState state, const QString& message = {});
    QWidget* content() const { return content_; }

    // The default empty and error views, shared by the list and its footer.
    static QWidget* defBuildEmptyWidget(const QString& message, QWidget* parent);
    static QWidget* defBuildErrorWidget(const QString& message, QWidget* parent);
    static QWidget* loadingIndicator(QWidget* parent);

protected:
    // The view of the state, or none.
    virtual QWidget* buildStateWidget(WidgetBuildState state);
    // Call at the end of a subclass's constructor: the virtual builders are not there before.
    void rebuild();
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WidgetBuildState state_;
    QString message_;
    StateChange onStateChange_;
    std::optional<WidgetBuildState> localState_;
    QWidget* content_ = nullptr;
};

}  // namespace kx
