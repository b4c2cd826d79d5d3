#pragma once

#include <QList>
#include <QObject>
#include <QWidget>
#include <memory>

class QStackedWidget;

namespace kx {

// The selected tab of a tab bar and its pages.
class TabController : public QObject {
    Q_OBJECT
public:
    explicit TabController(int length, QObject* parent = nullptr) : QObject(parent), length_(length) {}
    int length() const { return length_; }
    int index() const { return index_; }
    // Ignored outside [0, length).
    void setIndex(int index);

signals:
    void indexChanged(int index);

private:
    int length_;
    int index_ = 0;
};

// The tab labels of a TabBarMixin with the accent indicator under the selected one.
class RTabBar : public QWidget {
    Q_OBJECT
public:
    RTabBar(const QList<QWidget*>& labels, TabController* controller, QWidget* parent = nullptr);
    QList<QWidget*> tabs() const { return tabs_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();
    QList<QWidget*> tabs_;
    TabController* controller_;
};

// Tabs for a view that owns its labels and pages. Fill both lists first: the controller is
// made on first use and its length does not follow later changes.
class TabBarMixin {
public:
    virtual ~TabBarMixin() = default;

    QList<QWidget*> tabItemList;
    QList<QWidget*> tabPageList;

    TabController* tabController();
    RTabBar* buildTabBar();
    QStackedWidget* buildTabBarView();

private:
    std::unique_ptr<TabController> tabController_;
};

}  // namespace kx
