#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui_kit/scroll/r_scroll_controller.h"
#include "ui_kit/scroll/widget_build_state.h"

namespace kx {

class RItemTile;
class RScrollView;
class UpdateValueNotifier;

// A page of an app bar over a body.
class AbsScrollPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    virtual QWidget* buildBody() = 0;
    virtual QString buildTitle() { return {}; }
    virtual QWidget* buildAppBarFlexibleSpace() { return nullptr; }
    virtual QColor getBackgroundColor() const { return QColor(0xFFFFFBFFu); }
    QWidget* buildAppBar();
    // Puts the app bar and the body into this page.
    void buildScaffold();
};

// A page whose body is a scroll view over tiles that load page by page. Subclasses supply
// onLoadData, which ends with loadDataEnd (directly or later, through loadDataEndCallback).
class RScrollPage : public AbsScrollPage {
    Q_OBJECT
public:
    explicit RScrollPage(QWidget* parent = nullptr);
    ~RScrollPage() override;

    RScrollController* scrollController() { return controller_; }
    QList<QWidget*>& tileList() { return tileList_; }
    RScrollView* scrollView() const { return scrollView_; }
    std::optional<WidgetBuildState> pageState() const { return pageState_; }

    // Cancel functions of pending work, all run when the page goes.
    QMap<QString, std::function<void()>> futureCancelMap;

    void firstLoad();
    void onSelfLoadDataWrap();
    // On the first page the tiles replace the page's tiles; later pages append them.
    void loadDataEnd(const std::optional<QList<QWidget*>>& list, const std::optional<QString>& error = {});
    // For work that finishes later: a result arriving after the page is gone is dropped (and its
    // tiles deleted).
    std::function<void(std::optional<QList<QWidget*>>, std::optional<QString>)> loadDataEndCallback();
    // Rebuilds the tiles whose update signal holds the value, or one of the values.
    void updateTile(const QVariantList& values);
    // Notifies each tile's update signal for which the predicate answers true; a throwing
    // predicate ends the pass quietly.
    void rebuildTile(const std::function<bool(RItemTile*, UpdateValueNotifier*)>& predicate);
    void cancelAllFuture();

protected:
    virtual void onLoadData() = 0;
    QWidget* buildBody() override;
    RScrollView* pageRScrollView();
    void showEvent(QShowEvent* event) override;

private:
    void refreshView();

    RScrollController* controller_;
    QList<QWidget*> tileList_;
    QPointer<RScrollView> scrollView_;
    std::optional<WidgetBuildState> pageState_;
    bool built_ = false;
};

}  // namespace kx
