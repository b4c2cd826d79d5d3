#pragma once

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "foundation/nav/translation_type.h"

namespace kx {

// Plays a page transition over the navigator with snapshots of the two pages: widgets cannot be
// scaled or faded live, and the snapshots keep the pages still while they move. It covers the
// navigator, so input waits until the pages have settled.
class PageTransitionView : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        QPixmap under;
        QPixmap over;
        // The transition of the page on top.
        TranslationType type = TranslationType::slide;
        // The page below moves aside with its own outgoing transition.
        bool secondary = false;
        // A pop plays the push backwards.
        bool reverse = false;
        int duration = 300;
    };

    PageTransitionView(QWidget* parent, Setup setup, std::function<void()> onFinished);

    void start();
    // Jumps to the end at once.
    void finish();
    // 0 when the top page is out, 1 when it is fully in.
    double primary() const;

    // The top page's placement for the primary value p: opacity, offset in page fractions, scale.
    struct Placement {
        double opacity = 1;
        QPointF offset;
        double scale = 1;
    };
    static Placement incoming(TranslationType type, double p);
    // The page below while a page of the same kind covers it to the primary value p.
    static Placement outgoing(TranslationType type, double p);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPage(QPainter& painter, const QPixmap& page, const Placement& placement);

    Setup setup_;
    QVariantAnimation animation_;
    std::function<void()> onFinished_;
    bool finished_ = false;
};

}  // namespace kx
