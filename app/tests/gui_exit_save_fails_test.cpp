#include <QFile>
#include <QSemaphore>
#include <QWindow>
#include <atomic>

#include "app/app_exit.h"
#include "app/exit_save_question.h"
#include "app/exit_saving_overlay.h"
#include "app/tests/gui_design_fixture.h"
#include "app/tests/log_capture.h"
#include "foundation/nav/timer_source.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_product.h"

namespace kx::test {
namespace {

enum class Fault {
    // The disk takes nothing: the save answers that it failed.
    refused,
    // The folder never answers, as one on a hung network share.
    hung,
};

struct FailedExitCase {
    const char* name;
    const char* locale;
    Fault fault;
    ExitSaveQuestion::Choice choice;
    // The question's message and its buttons' texts in that language.
    const char* message;
    const char* retry;
    const char* leave;
    const char* back;
};

void PrintTo(const FailedExitCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kFailedEn = "The design could not be saved. Exiting now loses the unsaved changes.";
const char* const kSlowEn = "Saving the design is taking too long. Exiting now loses the unsaved changes.";
const char* const kFailedZh = "工程保存失败，直接退出将丢失未保存的修改。";
const char* const kSlowZh = "工程保存长时间未完成，直接退出将丢失未保存的修改。";

// The design window whose exit save the test refuses or holds, on a clock it steps by hand.
class ExitSaveFixture : public GuiDesignFixture {
protected:
    void SetUp() override {
        GuiDesignFixture::SetUp();
        timers_ = AppExit::exitSaveTimers();
        AppExit::exitSaveTimers() = &clock;
    }
    void TearDown() override {
        // A save still held ends, and is waited for, before the project goes.
        refuse = false;
        letGo.release(1000);
        waitForFuture(product().canvasProject().whenSaved());
        product().canvasProject().beforeProjectCommit = nullptr;
        AppExit::exitSaveTimers() = timers_;
        GuiDesignFixture::TearDown();
    }

    static QByteArray storedBytes() {
        QFile file(CanvasFolderProject::defaultProjectPath() + QLatin1Char('/') +
                   QLatin1String(CanvasFolderProject::kProjectFile));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool marked() {
        const CanvasDelegate& delegate = product().canvasDelegate();
        return delegate.isElementPropertyChanged || delegate.isElementListChanged;
    }

    // The question once its way in has ended; null when it does not come.
    ExitSaveQuestion* waitForQuestion() {
        if (!waitUntil([&] { return topDialogPage<ExitSaveQuestion>() != nullptr; })) return nullptr;
        topDialog()->finishTransition();
        settle();
        return topDialogPage<ExitSaveQuestion>();
    }

    // The selected picture moved one step right with the arrow key, as the user does.
    void moveRight() {
        const double before = elements().elements().front()->elementsBounds()->left();
        QTest::keyClick(app->windowHandle(), Qt::Key_Right);
        settle();
        ASSERT_GT(elements().elements().front()->elementsBounds()->left(), before)
            << "the arrow key did nothing";
    }

    // A picture selected, stored, then moved: an edit for the exit save to write.
    void editStoredPicture() {
        KXCreationPage* page = openSelectedPicture(QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png"));
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitForLoadingToEnd());
        const QFuture<bool> stored = saveDesignBeforeExit(product());
        ASSERT_TRUE(waitForFuture(stored) && stored.result());
        before = storedBytes();
        ASSERT_FALSE(before.isEmpty());
        ASSERT_NO_FATAL_FAILURE(moveRight());
        ASSERT_TRUE(marked());
    }

    // The commit of the exit save's project file reached, and held there until let go; then it
    // fails while `refuse` holds.
    void holdCommit(bool hung) {
        product().canvasProject().beforeProjectCommit = [this, hung](const QString&) {
            if (hung) {
                entered.release();
                // Bounded only so that a save on the UI thread, which the test could never let go, fails.
                if (!letGo.tryAcquire(1, kWaitLimitMs)) return false;
            }
            return !refuse.load();
        };
    }

    ManualTimerSource clock;
    std::atomic<bool> refuse = true;
    // The held commit reached, on the saver's worker, and held there until let go.
    QSemaphore entered;
    QSemaphore letGo;
    // The stored design before the edit.
    QByteArray before;

private:
    TimerSource* timers_ = nullptr;
};

// The window closed with an edit that the exit save cannot write: the program neither ends as if it
// had, nor keeps the window under its saving overlay for good; it asks.
class GuiExitSaveFails : public ExitSaveFixture, public ::testing::WithParamInterface<FailedExitCase> {};

TEST_P(GuiExitSaveFails, TheUserChoosesWhatBecomesOfTheEdit) {
    const FailedExitCase& c = GetParam();
    platformLocale = QLocale(QString::fromLatin1(c.locale));
    startApp();
    ASSERT_NO_FATAL_FAILURE(editStoredPicture());
    holdCommit(c.fault == Fault::hung);
    app->windowHandle()->close();
    if (c.fault == Fault::hung) {
        ASSERT_TRUE(waitUntil([&] { return entered.tryAcquire(); }));
        auto* overlay = app->findChild<ExitSavingOverlay*>();
        ASSERT_TRUE(overlay && overlay->isVisible());
        // Short of the bound the window still waits for the save.
        clock.advance(AppExit::kExitSaveWaitMs - 1);
        settle();
        EXPECT_FALSE(topDialogPage<ExitSaveQuestion>());
        EXPECT_TRUE(overlay->isVisible());
        clock.advance(1);
    }
    ExitSaveQuestion* question = waitForQuestion();
    ASSERT_TRUE(question) << "the failed exit save asks nothing";
    EXPECT_TRUE(exits.isEmpty()) << "ended as if the save had worked";
    EXPECT_TRUE(app->findChildren<ExitSavingOverlay*>().isEmpty()) << "the saving overlay stays";
    EXPECT_EQ(question->message().toStdString(), std::string(c.message));
    for (const auto& [button, text] :
         {std::pair{question->retryButton(), c.retry}, std::pair{question->leaveButton(), c.leave},
          std::pair{question->backButton(), c.back}}) {
        ASSERT_TRUE(button && button->isVisible());
        EXPECT_EQ(button->text().toStdString(), std::string(text));
    }
    keep(app.get(), QStringLiteral("exit_save_fails_%1").arg(QString::fromLatin1(c.name)));
    // The stored design is still the one stored before the edit.
    EXPECT_EQ(storedBytes(), before);

    switch (c.choice) {
        case ExitSaveQuestion::retry:
            // The disk takes it now; a held save goes on and ends first.
            refuse = false;
            letGo.release(1000);
            ASSERT_NO_FATAL_FAILURE(clickWhereShown(question->retryButton()));
            ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
            EXPECT_EQ(exits, QList<int>{0});
            EXPECT_FALSE(marked());
            EXPECT_NE(storedBytes(), before) << "ended without the edit";
            break;
        case ExitSaveQuestion::leaveUnsaved:
            ASSERT_NO_FATAL_FAILURE(clickWhereShown(question->leaveButton()));
            ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
            EXPECT_EQ(exits, QList<int>{0});
            EXPECT_EQ(storedBytes(), before);
            break;
        case ExitSaveQuestion::backToDesign:
            ASSERT_NO_FATAL_FAILURE(clickWhereShown(question->backButton()));
            ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog(); }));
            EXPECT_TRUE(exits.isEmpty());
            // The design takes edits again, and the next close, with room on the disk, saves them.
            ASSERT_NO_FATAL_FAILURE(moveRight());
            refuse = false;
            app->windowHandle()->close();
            ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
            EXPECT_EQ(exits, QList<int>{0});
            EXPECT_NE(storedBytes(), before);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuiExitSaveFails,
    ::testing::Values(FailedExitCase{"refusedRetry", "en_US", Fault::refused, ExitSaveQuestion::retry,
                                     kFailedEn, "Try again", "Exit without saving", "Back to the design"},
                      FailedExitCase{"refusedLeave", "zh_CN", Fault::refused, ExitSaveQuestion::leaveUnsaved,
                                     kFailedZh, "重试", "不保存并退出", "返回设计"},
                      FailedExitCase{"refusedBack", "en_US", Fault::refused, ExitSaveQuestion::backToDesign,
                                     kFailedEn, "Try again", "Exit without saving", "Back to the design"},
                      FailedExitCase{"hungLeave", "en_US", Fault::hung, ExitSaveQuestion::leaveUnsaved,
                                     kSlowEn, "Try again", "Exit without saving", "Back to the design"},
                      FailedExitCase{"hungRetry", "zh_CN", Fault::hung, ExitSaveQuestion::retry, kSlowZh,
                                     "重试", "不保存并退出", "返回设计"}),
    [](const ::testing::TestParamInfo<FailedExitCase>& info) { return std::string(info.param.name); });

struct LateCase {
    const char* name;
    // Whether the save that answers late has stored the design.
    bool stored;
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

class GuiExitSaveAnswersLate : public ExitSaveFixture, public ::testing::WithParamInterface<LateCase> {};

// The exit save took too long and the question came; then the save ends while the question shows.
// Stored, the design is on disk: the question goes and the program ends as after a save in time.
// Failed, nothing changed: the question stays for the user to answer.
TEST_P(GuiExitSaveAnswersLate, TheQuestionFollowsTheSavesAnswer) {
    platformLocale = QLocale(QStringLiteral("zh_CN"));
    startApp();
    ASSERT_NO_FATAL_FAILURE(editStoredPicture());
    refuse = !GetParam().stored;
    holdCommit(true);
    app->windowHandle()->close();
    ASSERT_TRUE(waitUntil([&] { return entered.tryAcquire(); }));
    clock.advance(AppExit::kExitSaveWaitMs);
    ExitSaveQuestion* question = waitForQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->message().toStdString(), std::string(kSlowZh));
    const QPointer<ExitSaveQuestion> asked(question);
    // A failed save's late answer changes nothing on the screen: its log line tells that it came.
    LogCapture log;

    letGo.release(1000);
    if (GetParam().stored) {
        ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); })) << "the stored design is still asked about";
        EXPECT_EQ(exits, QList<int>{0});
        EXPECT_NE(storedBytes(), before);
        EXPECT_FALSE(marked());
        ASSERT_TRUE(waitUntil([&] { return !asked || !asked->isVisible(); })) << "the question stays";
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("退出前保存工程在询问时失败")); }))
        << "the failed save's answer never came";
    settle();
    EXPECT_TRUE(exits.isEmpty());
    ASSERT_TRUE(asked);
    EXPECT_EQ(topDialogPage<ExitSaveQuestion>(), asked.data());
    EXPECT_EQ(asked->message().toStdString(), std::string(kSlowZh));
    EXPECT_EQ(storedBytes(), before);
    // It still answers: leaving without the edit ends the program.
    ASSERT_NO_FATAL_FAILURE(clickWhereShown(asked->leaveButton()));
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_EQ(storedBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Late, GuiExitSaveAnswersLate,
                         ::testing::Values(LateCase{"stored", true}, LateCase{"failed", false}),
                         [](const ::testing::TestParamInfo<LateCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kx::test
