#pragma once

#include <QColor>
#include <QSvgRenderer>
#include <QWidget>
#include <optional>

namespace kx {

// An SVG asset drawn fitted into the widget, optionally tinted in one colour.
class AssetSvgWidget : public QWidget {
    Q_OBJECT
public:
    AssetSvgWidget(const QString& resourcePath, std::optional<QColor> tint, Qt::AspectRatioMode fit,
                   QWidget* parent = nullptr);
    bool isValid() const { return renderer_.isValid(); }
    std::optional<QColor> tint() const { return tint_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer renderer_;
    std::optional<QColor> tint_;
    Qt::AspectRatioMode fit_;
};

// The asset "assets/svg/<key>" (the package prefix added when missing), contained in its box
// unless another fit is asked for.
AssetSvgWidget* loadAssetSvgWidget(const QString& key, const QString& package = {},
                                   std::optional<QColor> tint = std::nullopt,
                                   Qt::AspectRatioMode fit = Qt::KeepAspectRatio,
                                   std::optional<int> width = {}, std::optional<int> height = {});

}  // namespace kx
