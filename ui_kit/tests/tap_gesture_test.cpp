/*
 * Plays scripted presses and releases on a small probe widget and checks when TapGesture calls
 * them a tap. The probe hands its mouse events to the gesture and counts the releases it accepts;
 * play turns a step string into those events. The gesture keeps its pressed state from one event
 * to the next, so the tests look at isPressed as well as the count.
 */
#include "ui_kit/widget_ex/tap_gesture.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "test_support/wait_until.h"

namespace kx {
namespace {

// A widget that counts the taps of its gesture, as the kit's tap widgets do.
class TapProbe : public QWidget {
public:
    TapProbe(Qt::MouseButtons buttons, bool enabled, QWidget* parent)
        : QWidget(parent), gesture(buttons), enabled_(enabled) {
        // The probe is 100 pixels square, so its last inside pixel is (99, 99), while the outside
        // point (150, 50) used by play still lies within the 300 by 200 window.
        setGeometry(20, 20, 100, 100);
    }
    TapGesture gesture;
    int taps = 0;

protected:
    // The enabled flag is handed over at the press only; release gets no flag and depends on what
    // the press left in the gesture.
    void mousePressEvent(QMouseEvent* event) override { gesture.press(event, enabled_); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (gesture.release(event, this)) ++taps;
    }

private:
    bool enabled_;
};

// Plays steps written as "+L" (press the left button), "-R" (let the right one go), with the
// position after the button: nothing for the middle of the probe, "o" outside it, "e" on its last
// pixel inside.
void play(QWidget* probe, const QString& steps) {
    for (const QString& step : steps.split(' ')) {
        const Qt::MouseButton button = step[1] == 'L' ? Qt::LeftButton : Qt::RightButton;
        const QPoint at = step.endsWith('o')   ? QPoint(150, 50)
                          : step.endsWith('e') ? QPoint(99, 99)
                                               : QPoint(50, 50);
        if (step[0] == '+')
            QTest::mousePress(probe, button, {}, at);
        else
            QTest::mouseRelease(probe, button, {}, at);
    }
}

TEST(TapGesture, PressThenReleaseOnTheWidgetIsATap) {
    struct Case {
        const char* name;
        Qt::MouseButtons buttons;
        bool enabled;
        const char* steps;
        int taps;
    };
    // A tap needs a press by a counting button and a release inside, with no other button pressed
    // in between: in "+L +R -R -L" the right button cancels the left press, so the last release
    // gives 0 taps.
    const Case cases[] = {
        {"left press and release inside", Qt::LeftButton, true, "+L -L", 1},
        {"released outside", Qt::LeftButton, true, "+L -Lo", 0},
        {"released on the last pixel inside", Qt::LeftButton, true, "+L -Le", 1},
        {"disabled", Qt::LeftButton, false, "+L -L", 0},
        {"right button where only the left counts", Qt::LeftButton, true, "+R -R", 0},
        {"right button where every button counts", Qt::AllButtons, true, "+R -R", 1},
        {"second button pressed during the press", Qt::LeftButton, true, "+L +R -R -L", 0},
        {"two taps in a row", Qt::LeftButton, true, "+L -L +L -L", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(300, 200);
        auto* probe = new TapProbe(c.buttons, c.enabled, &window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kx::kWaitLimitMs));
        play(probe, c.steps);
        EXPECT_EQ(probe->taps, c.taps);
        EXPECT_FALSE(probe->gesture.isPressed());
    }
}

TEST(TapGesture, IsPressedOnlyBetweenACountingPressAndItsRelease) {
    QWidget window;
    window.resize(300, 200);
    auto* probe = new TapProbe(Qt::LeftButton, true, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kx::kWaitLimitMs));
    play(probe, "+R");
    EXPECT_FALSE(probe->gesture.isPressed());
    play(probe, "-R +L");
    EXPECT_TRUE(probe->gesture.isPressed());
    // A release outside gives no tap but must still end the press.
    play(probe, "-Lo");
    EXPECT_FALSE(probe->gesture.isPressed());
}

}  // namespace
}  // namespace kx
