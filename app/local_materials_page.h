#pragma once

#include <QWidget>

#include "app/materials_bean.h"
#include "ui_kit/scroll/r_scroll_page.h"
#include "ui_kit/scroll/r_scroll_view.h"
#include "ui_kit/tile/r_item_tile.h"

class QAbstractButton;
class QLabel;

namespace kx {

// One built-in material in the picker: its picture on a rounded box, with a check mark when
// chosen.
class MaterialsTile : public QWidget {
    Q_OBJECT
public:
    MaterialsTile(MaterialsBeanPtr bean, bool selected, QWidget* parent = nullptr);
    const MaterialsBeanPtr& bean() const { return bean_; }
    bool isSelected() const { return selected_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return QSize(120, 120); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MaterialsBeanPtr bean_;
    bool selected_;
    QWidget* picture_ = nullptr;
    QWidget* check_ = nullptr;
};

// Lets the user pick one of the built-in materials. Pushed as a page, it completes with the chosen
// MaterialsBeanPtr, or with nothing when closed through its back button.
class LocalMaterialsPage : public RScrollPage {
    Q_OBJECT
public:
    static constexpr int kCrossAxisCount = 8;

    explicit LocalMaterialsPage(QWidget* parent = nullptr);

    MaterialsBeanPtr selectedMaterial() const { return selected_; }
    QAbstractButton* confirmButton() const { return confirm_; }
    // The tile of the material with the id, once the page has loaded; null before.
    MaterialsTile* tileOf(int id) const;

protected:
    void onLoadData() override;
    QWidget* buildBody() override;
    QString buildTitle() override { return getTitle(); }
    QWidget* buildAppBarFlexibleSpace() override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString getTitle() const;
    void onTap(const MaterialsBeanPtr& bean);
    void confirm();
    void rebuildTitle();

    MaterialsBeanPtr selected_;
    // Flipped to rebuild the title row.
    UpdateValueNotifier titleNotifier_{false};
    QAbstractButton* confirm_ = nullptr;
    QLabel* title_ = nullptr;
};

}  // namespace kx
