/*
 * Renders widgets in a plain window and judges the result by counting pixels of exact colours.
 * Each test gets its page from window(), fills it or opens a dialog over it, shows it and passes
 * it to test::keepScreenshot, then runs count() over the returned image. The page colour set in
 * window() is also the reference for telling empty background from drawn content. The thresholds
 * are floors rather than exact figures, so small changes in text or layout don't fail a test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

#include "test_support/screenshot.h"
#include "ui_kit/button/gradient_button.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/input/single_input_widget.h"
#include "ui_kit/keyboard/number_keyboard_dialog.h"
#include "ui_kit/scroll/load_more_state_widget.h"
#include "ui_kit/scroll/r_scroll_view.h"
#include "ui_kit/tile/icon_text_tile.h"
#include "ui_kit/tile/label_number_slider_tile.h"
#include "ui_kit/tile/r_item_tile.h"
#include "ui_kit/tile/slider_tile.h"
#include "ui_kit/tile/tile_mixin.h"

namespace kx {
namespace {

// Renders the tiles, the keypad and the slider tiles. With KX_SCREENSHOT_DIR set the pictures
// are kept there for a person to look at.

int count(const QImage& img, QRgb colour) {
    // Adds one for each pixel that equals the colour exactly, alpha included. Blended pixels along
    // rounded corners and text edges don't match, so a shape counts for somewhat less than its
    // area.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == colour;
    return n;
}

// The caller owns the window, and widgets placed in its layout become its children and are deleted
// with it. The background is filled with a fixed colour instead of the platform's default;
// LoadMoreFooter compares against that same value, so the two must change together.
std::unique_ptr<QWidget> window(int w, int h) {
    auto win = std::make_unique<QWidget>();
    win->resize(w, h);
    win->setAutoFillBackground(true);
    QPalette pal = win->palette();
    pal.setColor(QPalette::Window, QColor(0xFFFFFBFFu));
    win->setPalette(pal);
    return win;
}

TEST(KitScreens, TileList) {
    auto win = window(420, 640);
    auto* layout = new QVBoxLayout(win.get());
    layout->setContentsMargins(0, 0, 0, 0);
    QList<QWidget*> views;
    IconTextTile::Config sw;
    sw.text = QStringLiteral("工作提示音");
    sw.trailing = TileMixin::buildSwitchWidget(true, {});
    views << new IconTextTile(sw);
    IconTextTile::Config off;
    off.text = QStringLiteral("Disabled row");
    off.trailing = TileMixin::buildSwitchWidget(false, {});
    off.enabled = false;
    views << new IconTextTile(off);
    auto* segments = new QWidget;
    auto* segRow = new QHBoxLayout(segments);
    segRow->addWidget(
        TileMixin::buildSegmentTextWidget(true, true, QColor(0x99785900u), {Qt::white, 14}, "Line"));
    segRow->addWidget(
        TileMixin::buildSegmentTextWidget(true, false, QColor(0x99785900u), {Qt::white, 14}, "Fill"));
    segRow->addWidget(
        TileMixin::buildSegmentTextWidget(false, true, QColor(0x99785900u), {Qt::white, 14}, "Off"));
    views << segments;
    auto config = std::make_shared<TextFieldConfig>(QStringLiteral("Kestrix"));
    SingleInputOptions outline;
    outline.borderType = InputBorderType::outline;
    views << new SingleInputWidget(config, outline);
    SliderTile::Config sc;
    sc.labelWidget = TileMixin::buildLabelWidget(QStringLiteral("亮度"));
    sc.value = 35;
    sc.maximum = 100;
    views << new SliderTile(sc);
    // Each cell is at least 60 pixels high and has a background colour of its own, which the pixel
    // count at the end looks for.
    for (int i = 0; i < 5; ++i) {
        auto* cell = new QLabel(QStringLiteral("材料 %1").arg(i + 1));
        cell->setAlignment(Qt::AlignCenter);
        cell->setMinimumHeight(60);
        cell->setStyleSheet("QLabel { background: #E9E1D8; border-radius: 8px; }");
        views << RItemTileExtension::rGridTile(cell, 2, 12);
    }
    views << RItemTileExtension::rFill(new GradientButton({.enabled = {},
                                                           .textColor = {},
                                                           .padding = {},
                                                           .text = "开始",
                                                           .onTap = {},
                                                           .minWidth = 160,
                                                           .minHeight = 40,
                                                           .decoration = {}}));
    auto* scroll = new RScrollView(views);
    layout->addWidget(scroll);
    // Showing the window lays out its children, so this has to come before the picture is taken.
    win->show();
    const QImage shot = test::keepScreenshot(win.get(), "tile_list");
    // The floor is 10000 matching pixels over the whole picture. At a height of 60, the 2000 per
    // cell is about 34 full columns, which leaves ample room for the label text and the rounded
    // corners.
    EXPECT_GT(count(shot, QColor(0xFFE9E1D8u).rgb()), 5 * 2000) << "five grid cells";
}

TEST(KitScreens, Keypads) {
    struct Case {
        const char* name;
        NumberKeyboardEditor::Config config;
    };
    // The two cases give different key sets: a whole number from 1 to 100 needs neither point nor
    // sign, while a decimal without bounds needs both.
    const Case cases[] = {
        {"keypad_int_range",
         {.initNumber = 50,
          .maxValue = 100,
          .minValue = 1,
          .numType = NumType::i,
          .digits = 0,
          .maxLength = 9}},
        {"keypad_decimal_signed",
         {.initNumber = -2.5,
          .maxValue = {},
          .minValue = {},
          .numType = NumType::d,
          .digits = 2,
          .maxLength = 9}},
    };
    for (const Case& c : cases) {
        // A new window for each case keeps one keypad out of the next picture.
        auto win = window(420, 520);
        win->show();
        auto* route = NumberKeyboardDialog::show(
            win.get(), {.editor = c.config, .hintText = QStringLiteral("请输入"), .enablePop = true}, {});
        // The opening transition has to be over before the picture is taken, or the keypad could
        // be caught on its way in.
        route->finishTransition();
        const QImage shot = test::keepScreenshot(win.get(), c.name);
        // The floor is 6000 pixels. For a key 132 pixels high, the minimum that
        // WideZeroSpansTwoColumns asks for, that is about 45 full columns.
        EXPECT_GT(count(shot, QColor(0xFFB0CFAAu).rgb()), 60 * 100) << c.name << ": the tall done key";
    }
}

TEST(KitScreens, SliderTiles) {
    auto win = window(420, 200);
    auto* layout = new QVBoxLayout(win.get());
    SliderTile::Config sc;
    sc.labelWidget = TileMixin::buildLabelWidget(QStringLiteral("弧度"));
    // A range that starts below zero shows whether the position is taken relative to the minimum:
    // 90 lies (90 + 360) / 720 = 62.5 % of the way along, not at a quarter.
    sc.minimum = -360;
    sc.maximum = 360;
    sc.value = 90;
    layout->addWidget(new SliderTile(sc));
    layout->addWidget(new LabelNumberSliderTile({.label = QStringLiteral("笔宽"),
                                                 .value = 24,
                                                 .minValue = 1,
                                                 .maxValue = 100,
                                                 .numType = NumType::i,
                                                 .onValueChanged = {}}));
    // The stretch takes up the spare height, so the tiles aren't pulled apart to fill the window.
    layout->addStretch(1);
    win->show();
    const QImage shot = test::keepScreenshot(win.get(), "slider_tiles");
    EXPECT_GT(count(shot, QColor(0xFFFABD00u).rgb()), 400) << "thumbs, active tracks and indicators";
}

// A list with its load-more footer: loading under the rows, then a failed later page.
TEST(KitScreens, LoadMoreFooter) {
    // The page is the same for both states apart from the footer, and each state has its own
    // picture name so that the second doesn't replace the first.
    for (const WidgetBuildState state : {WidgetBuildState::loading, WidgetBuildState::error}) {
        auto win = window(420, 520);
        auto* layout = new QVBoxLayout(win.get());
        layout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 4; ++i) {
            IconTextTile::Config row;
            row.text = QStringLiteral("材料 %1").arg(i + 1);
            layout->addWidget(new IconTextTile(row));
        }
        // The window owns the footer through its layout, so this pointer is good until win goes at
        // the end of the round.
        auto* footer = new LoadMoreStateWidget(state, {}, {});
        layout->addWidget(footer);
        layout->addStretch(1);
        win->show();
        const QImage shot = test::keepScreenshot(
            win.get(), state == WidgetBuildState::loading ? "load_more_loading" : "load_more_error");
        // The height means something only after show() has run the layout.
        EXPECT_GE(footer->height(), LoadMoreStateWidget::kMinHeight);
        // Something is drawn in the footer besides the page's background.
        const QImage part = shot.copy(footer->geometry());
        // The footer is a direct child of the window, so its geometry can cut the window's picture
        // without conversion. A blank footer would give exactly width times height background
        // pixels; a single pixel of another colour is enough to pass.
        EXPECT_LT(count(part, QColor(0xFFFFFBFFu).rgb()), part.width() * part.height());
    }
}

}  // namespace
}  // namespace kx
