#pragma once

#include <QLayout>
#include <QRect>
#include <optional>

namespace kx {

// Where a child of the given natural size stands in a box: laid out at its own size, squeezed
// into the box (no lower than minHeight) when it is larger, and placed by the alignment.
QRect wrapContentPlacement(const QRect& box, QSize child, Qt::Alignment alignment,
                           std::optional<int> minHeight = {});
// The child fills the box's width, and its height too when matchHeight holds.
QRect matchParentPlacement(const QRect& box, QSize child, bool matchHeight,
                           Qt::Alignment alignment = Qt::AlignCenter);

// A single-child layout that keeps its child at its own size and aligns it in the free space.
class WrapContentLayout : public QLayout {
    Q_OBJECT
public:
    explicit WrapContentLayout(QWidget* child, Qt::Alignment alignment = Qt::AlignCenter,
                               std::optional<int> minHeight = {}, QWidget* parent = nullptr);
    ~WrapContentLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return item_ ? 1 : 0; }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? item_ : nullptr; }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

protected:
    virtual QRect place(const QRect& rect) const;
    QLayoutItem* item_ = nullptr;
    Qt::Alignment alignment_;
    std::optional<int> minHeight_;
};

// A single-child layout whose child is at least as wide as the box (and as high, on request).
class MatchParentLayout : public WrapContentLayout {
    Q_OBJECT
public:
    explicit MatchParentLayout(QWidget* child, bool matchHeight = true, QWidget* parent = nullptr);

protected:
    QRect place(const QRect& rect) const override;

private:
    bool matchHeight_;
};

}  // namespace kx
