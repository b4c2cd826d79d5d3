#include "foundation/paint/backdrop_blur.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kx {

namespace {

// Paints the children of the parent that come before the given widget in stacking order, going
// down into the ancestors of that widget. True once the widget was met: what follows is above it.
bool paintChildrenBeneath(QPainter& painter, QWidget* root, QWidget* parent, const QWidget* above,
                          const QRect& area) {
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow()) continue;
        if (child == above) return true;
        const bool holdsAbove = child->isAncestorOf(above);
        if (!child->isHidden()) {
            const QPoint origin = child->mapTo(root, QPoint(0, 0));
            const QRect part = area.translated(-origin).intersected(child->rect());
            if (!part.isEmpty()) {
                // An ancestor of the widget paints only itself here; its children follow one by one.
                // Only a widget that fills its background on screen fills it here: the dialog host
                // and the routes do not, and filling theirs hid the whole page behind a dialog.
                const QWidget::RenderFlags flags =
                    holdsAbove ? QWidget::RenderFlags() : QWidget::RenderFlags(QWidget::DrawChildren);
                child->render(&painter, origin + part.topLeft() - area.topLeft(), QRegion(part), flags);
            }
        }
        if (holdsAbove) return child->isHidden() || paintChildrenBeneath(painter, root, child, above, area);
    }
    return false;
}

}  // namespace

QImage BackdropBlur::blurred(QImage image, double sigma) {
    if (sigma <= 0 || image.isNull()) return image;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int radius = std::max(1, int(std::lround(sigma * std::sqrt(3.0) / 1.5)));
    const int w = image.width(), h = image.height();
    std::vector<QRgb> line;
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w, length = horizontal ? w : h;
        line.resize(std::size_t(length));
        for (int i = 0; i < count; ++i) {
            auto at = [&](int j) -> QRgb& {
                return reinterpret_cast<QRgb*>(image.scanLine(horizontal ? i : j))[horizontal ? j : i];
            };
            for (int j = 0; j < length; ++j) line[std::size_t(j)] = at(j);
            int sum[4] = {0, 0, 0, 0};
            auto add = [&](int j, int sign) {
                const QRgb c = line[std::size_t(std::clamp(j, 0, length - 1))];
                sum[0] += sign * qAlpha(c);
                sum[1] += sign * qRed(c);
                sum[2] += sign * qGreen(c);
                sum[3] += sign * qBlue(c);
            };
            for (int j = -radius; j <= radius; ++j) add(j, 1);
            const int n = 2 * radius + 1;
            for (int j = 0; j < length; ++j) {
                at(j) = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
                add(j + radius + 1, 1);
                add(j - radius, -1);
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
    return image;
}

QImage BackdropBlur::beneath(QWidget* root, const QWidget* above, const QRect& area) {
    if (!root || area.isEmpty()) return {};
    const qreal dpr = root->devicePixelRatioF();
    QImage image(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    root->render(&painter, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    paintChildrenBeneath(painter, root, root, above, area);
    return image;
}

}  // namespace kx
