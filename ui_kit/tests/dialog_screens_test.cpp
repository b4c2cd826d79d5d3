/*
 * Shows real dialogs over a window and checks the result by widget sizes and by the pixels of a
 * grab. The first test runs once per language and lays a centred question, a bottom sheet and a
 * right column over a fresh window each, keeping a picture of each. The second lays a message
 * dialog over sharp stripes and compares how rough the pixels are above the panel and inside it.
 * Both get the animation out of the way before a picture is taken, since an earlier one would
 * catch the dialog midway.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "test_support/screenshot.h"
#include "ui_kit/dialog/dialog_host.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/intl_lookup.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {
namespace {

using test::roughness;

// Renders the three dialog shells over a window in both languages. With KX_SCREENSHOT_DIR set
// the pictures are kept there for a person to look at.
QLabel* text(const QString& s, int size = 14) {
    auto* label = new QLabel(s);
    QFont f = label->font();
    f.setPixelSize(size);
    label->setFont(f);
    label->setContentsMargins(16, 10, 16, 10);
    label->setWordWrap(true);
    return label;
}

// The window comes back shown and owned by the caller, so each block that ends takes its window
// with it and the next dialog starts on a fresh one. The fixed width of 1000 is what the side
// margins below are worked out from.
std::unique_ptr<QWidget> page() {
    auto window = std::make_unique<QWidget>();
    window->resize(1000, 640);
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(0xFFF7EFE7u));
    window->setPalette(pal);
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(text(TQModule::creation(), 22), 0, Qt::AlignTop);
    window->show();
    return window;
}

TEST(DialogScreens, CentreSheetAndColumnInBothLanguages) {
    for (const char* name : {"zh_CN", "en_US"}) {
        // Texts come from static lookups, so the language must be loaded before page() and the
        // dialogs, which are handed their strings as they are built.
        IntlLookup::resetForTesting();
        TQModule::load(AppLocale::parse(name));
        const QString lang = QString(name).left(2);
        // The first value lets the barrier dismiss the dialog; none drops the animation, so a
        // picture can be taken straight after the show call.
        const DialogExtension::DialogOptions instant{true, TranslationType::none};
        {
            auto window = page();
            // (1000 - 400) / 2 = 300 stays free on each side, which leaves the panel the width of
            // 400 checked below.
            const int side = (window->width() - 400) / 2;
            auto* dialog = new IosNormalDialog(
                {TQModule::tip(), TQModule::creationRestoreTip(), TQModule::cancel(), TQModule::confirm()},
                QMargins(side, 0, side, 0));
            DialogExtension::showWidgetDialog(window.get(), dialog, instant);
            test::keepScreenshot(window.get(), "dialog_centre_" + lang);
            EXPECT_EQ(dialog->findChild<DialogPanel*>()->width(), 400);
        }
        {
            auto window = page();
            QWidget* sheet = DialogMixin::buildBottomChildrenDialog(
                {DialogMixin::buildDialogIconTitle(true, {}, TQModule::align()), text(TQModule::leftAlign()),
                 text(TQModule::horizontalCenter()), text(TQModule::rightAlign()), nullptr},
                {.dragHandle = true, .opacity = 1.0, .topRadius = 12});
            DialogExtension::showWidgetDialog(window.get(), sheet, instant);
            test::keepScreenshot(window.get(), "dialog_sheet_" + lang);
        }
        {
            auto window = page();
            QLabel* back = text(QStringLiteral("‹"), 28);
            back->setFixedSize(48, 48);
            back->setAlignment(Qt::AlignCenter);
            QWidget* column = DialogMixin::buildRightColumnDialog(
                {DialogMixin::buildDialogBackTitle({}, TQModule::laserSetting(), back),
                 text(TQModule::power()), text(TQModule::speed()), text(TQModule::materialWarning())},
                56);
            DialogExtension::showWidgetDialog(window.get(), column, instant);
            test::keepScreenshot(window.get(), "dialog_column_" + lang);
        }
    }
    IntlLookup::resetForTesting();
}

// Sharp black and white stripes, so any blur shows.
class Stripes : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // Two black pixels, then two white ones, repeat every 4. Sharp stripes give strong steps
        // along a row, while a blur averages them to an almost even grey.
        for (int x = 0; x < width(); x += 4) p.fillRect(x, 0, 2, height(), Qt::black);
    }
};

TEST(DialogScreens, TheMessageDialogLiesOverABlurOfThePageBehind) {
    auto window = std::make_unique<QWidget>();
    window->resize(1000, 640);
    auto* layout = new QVBoxLayout(window.get());
    // Without margins the stripes fill the whole window, so they lie both under the panel and in
    // the row sampled above it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Stripes);
    window->show();
    const int side = (window->width() - 400) / 2;
    auto* dialog =
        new IosNormalDialog({QStringLiteral("Kestrix"), QStringLiteral("Restore the last project?"),
                             QStringLiteral("Cancel"), QStringLiteral("Confirm")},
                            QMargins(side, 0, side, 0));
    DialogPageRoute* route = DialogExtension::showWidgetDialog(window.get(), dialog);
    // No options were passed, so the transition is ended by hand, and pending events are handled
    // before the panel's backdrop is read.
    route->finishTransition();
    QCoreApplication::processEvents();
    auto* panel = dialog->findChild<DialogPanel*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->blurSigma(), 6.0);
    ASSERT_FALSE(panel->backdrop().isNull());
    test::keepScreenshot(window.get(), "dialog_blurred");

    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The panel is nested inside the dialog, so its corner is mapped into the window's
    // coordinates, which the samples below use.
    const QRect box(panel->mapTo(window.get(), QPoint(0, 0)), panel->size());
    // The strip of 10 at the top is the shadow; below it, left of the centred title, the panel
    // shows only the page behind it.
    const int y = box.top() + 14;
    // Both checks read the same columns, 20 to 60 right of the panel's left edge, once 20 rows
    // above it and once inside it, so the stripes behind are alike and only the panel makes the
    // difference.
    EXPECT_GT(roughness(shot, box.top() - 20, box.left() + 20, box.left() + 60), 40) << "the page is sharp";
    EXPECT_LE(roughness(shot, y, box.left() + 20, box.left() + 60), 3) << "and blurred under the panel";
    // The shadow strip darkens the panel's top edge.
    EXPECT_LT(qGray(shot.pixel(box.left() + 40, box.top() + 1)), qGray(shot.pixel(box.left() + 40, y)));
    auto* shadow = dialog->findChild<QWidget*>(QStringLiteral("topShadow"));
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->height(), 10);
}

}  // namespace
}  // namespace kx
