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

// The view of a whole list in one of its states: the loading indicator, the empty view or the
// error view, which a click turns back into loading.
class AdapterStateWidget : public QWidget {
    Q_OBJECT
public:
    using StateChange = std::function<bool(WidgetBuildState from, WidgetBuildState to)>;

    AdapterStateWidget(WidgetBuildState state, const QString& message, StateChange onStateChange,
                       QWidget* parent = nullptr);

    WidgetBuildState shownState() const { return localState_.value_or(state_); }
    QString messageText() const;
    static QWidget* buildStateWidget(WidgetBuildState state, const QString& message, QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();

    WidgetBuildState state_;
    QString message_;
    StateChange onStateChange_;
    std::optional<WidgetBuildState> localState_;
    QWidget* content_ = nullptr;
};

}  // namespace kx
