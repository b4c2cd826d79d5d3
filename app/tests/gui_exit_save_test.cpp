#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QWindow>
#include <atomic>

#include "app/app_exit.h"
#include "app/exit_saving_overlay.h"
#include "app/tests/design_flow_support.h"
#include "app/tests/gui_design_fixture.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/nav/timer_source.h"
#include "foundation/overlay/loading_indicator.h"
#include "project/element/kx_image_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {
namespace {

// The paths of the drawing the design is made of: enough that its save takes many steps.
constexpr int kPaths = 2000;

// Counts what is painted of a widget.
class PaintCount : public QObject {
public:
    std::atomic<int> paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct ExitSaveCase {
    const char* locale;
    // The overlay's text in that language.
    const char* saying;
};

class GuiExitSave : public GuiDesignFixture, public ::testing::WithParamInterface<ExitSaveCase> {
protected:
    // The wait for the exit save runs on a clock the test never steps: however long the held save
    // and the checks take on a busy machine, the question of a save that took too long never comes.
    void SetUp() override {
        GuiDesignFixture::SetUp();
        timers_ = AppExit::exitSaveTimers();
        AppExit::exitSaveTimers() = &clock_;
    }
    void TearDown() override {
        letGo.release(1000);
        product().canvasProject().beforePictureWrite = nullptr;
        AppExit::exitSaveTimers() = timers_;
        GuiDesignFixture::TearDown();
    }

    ElementPtr drawing() const {
        for (const ElementPtr& element : elements().elements())
            if (!dynamic_cast<KXImageElement*>(element.get())) return element;
        return nullptr;
    }

    // The exit save's picture write reached, on the saver's worker, and held there until let go.
    QSemaphore entered;
    QSemaphore letGo;

private:
    ManualTimerSource clock_;
    TimerSource* timers_ = nullptr;
};

// A large design with a picture, edited and the window closed at once: the window goes on answering
// under a text that says it saves, a second close changes nothing, and the program ends once the
// edit is on disk, where the next start restores it.
TEST_P(GuiExitSave, TheWindowAnswersWhileTheExitSaveWritesAndTheEditIsKept) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString svg = folder.filePath(QStringLiteral("squares.svg"));
    {
        QFile out(svg);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(drawingOfSquares(kPaths));
    }
    platformLocale = QLocale(QString::fromLatin1(GetParam().locale));
    startApp();
    shellHost.albumPicker = [svg] { return picked(svg); };
    click(home()->albumTile());
    ASSERT_TRUE(waitUntil([&] { return designPage() != nullptr; }));
    KXCreationPage* page = designPage();
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 1u; }));
    ASSERT_TRUE(waitForLoadingToEnd());
    dropOnCanvas(page, QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png"));
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 2u; }));
    ASSERT_TRUE(waitForLoadingToEnd());
    settle();

    // Everything selected and moved one step right, as the user does.
    QTest::keyClick(app->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return elements().selectedElementCount() == 2; }));
    const double before = drawing()->elementsBounds()->left();
    QTest::keyClick(app->windowHandle(), Qt::Key_Right);
    settle();
    const double moved = drawing()->elementsBounds()->left();
    ASSERT_GT(moved, before) << "the arrow key did not move the design";

    product().canvasProject().beforePictureWrite = [this](const QString&) {
        entered.release();
        // Bounded only so that a save on the UI thread, which the test could never let go, fails.
        return letGo.tryAcquire(1, kWaitLimitMs);
    };
    app->windowHandle()->close();
    ASSERT_TRUE(waitUntil([&] { return entered.tryAcquire(); }));

    // The save is on the worker now, held.
    auto* overlay = app->findChild<ExitSavingOverlay*>();
    ASSERT_TRUE(overlay) << "the window does not say that it saves";
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->text().toStdString(), std::string(GetParam().saying));
    keep(app.get(), QStringLiteral("exit_saving_%1").arg(QString::fromLatin1(GetParam().locale).left(2)));
    // Its spinner goes on turning: the window paints while the save runs.
    PaintCount painted;
    auto* spinner = overlay->findChild<LoadingIndicator*>();
    ASSERT_TRUE(spinner);
    spinner->installEventFilter(&painted);
    ASSERT_TRUE(waitUntil([&] { return painted.paints >= 3; }));
    spinner->removeEventFilter(&painted);
    // No edit gets through to be lost with the end; a second close does nothing.
    const quint64 changes = product().canvasDelegate().elementChangeCount;
    QTest::keyClick(app->windowHandle(), Qt::Key_Right);
    app->windowHandle()->close();
    settle();
    EXPECT_EQ(product().canvasDelegate().elementChangeCount, changes);
    EXPECT_EQ(drawing()->elementsBounds()->left(), moved);
    EXPECT_TRUE(exits.isEmpty()) << "ended before the save was on disk";
    EXPECT_EQ(app->findChildren<ExitSavingOverlay*>().size(), 1);
    EXPECT_TRUE(app->isVisible());

    letGo.release(1000);
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});

    product().canvasProject().beforePictureWrite = nullptr;
    closeApp();
    resetProduct();
    exits.clear();
    startApp();
    ASSERT_NO_FATAL_FAILURE(restoreFromCreation());
    ASSERT_TRUE(waitUntil([&] { return elements().elements().size() == 2u; }));
    ASSERT_TRUE(drawing());
    EXPECT_NEAR(drawing()->elementsBounds()->left(), moved, 1e-6);
    EXPECT_NE(drawing()->elementsBounds()->left(), before);
}

INSTANTIATE_TEST_SUITE_P(Languages, GuiExitSave,
                         ::testing::Values(ExitSaveCase{"en_US", "Saving the design, then exiting…"},
                                           ExitSaveCase{"zh_CN", "正在保存工程，保存完成后退出…"}),
                         [](const ::testing::TestParamInfo<ExitSaveCase>& info) {
                             return std::string(info.param.locale).substr(0, 2);
                         });

}  // namespace
}  // namespace kx::test
