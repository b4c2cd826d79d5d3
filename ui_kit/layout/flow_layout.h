#pragma once

#include <QLayout>
#include <vector>

#include "ui_kit/layout/flow_computation.h"

namespace kx {

// Rows of widgets that wrap: keypads, button rows. Each widget may bring its own FlowLayoutData
// (a weight share of the line, spanned gaps, or a stack place over a sibling).
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(FlowSettings settings = {}, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addWidget(QWidget* widget, FlowLayoutData data);
    using QLayout::addWidget;
    const FlowSettings& settings() const { return settings_; }
    void setSettings(FlowSettings settings);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

    FlowResult compute(const BoxConstraints& parent) const;

private:
    struct Entry {
        QLayoutItem* item;
        FlowLayoutData data;
    };
    std::vector<Entry> items_;
    FlowSettings settings_;
    double lastContentWidth_ = 0;
};

// A FlowLayout over the widgets, null entries dropped: null when none is left. The flow centres
// its lines vertically, as every screen wants it.
FlowLayout* flowLayout(const QList<QWidget*>& widgets, LayoutBoxConstraints selfConstraints,
                       FlowSettings extra = {});

}  // namespace kx
