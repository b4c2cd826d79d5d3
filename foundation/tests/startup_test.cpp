/*
 * Runs complete start-ups through runGlobalApp inside the test process and judges them by what
 * they leave behind: the files under log/, the root window, the settings store and the path given
 * to the failure handler. The fixture gives each test a fresh file folder, saves the process-wide
 * hooks and puts them back afterwards. Start-up goes on in the event loop, so a test starts it,
 * lets the loop run until an outcome shows, and only then checks. The last two tests need no
 * start-up and drive the log-sharing hook and the compliance gate directly.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPromise>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "foundation/config/share_app_log_hook.h"
#include "foundation/file_log/log_ex.h"
#include "foundation/log/error_print.h"
#include "foundation/log/l.h"
#include "foundation/log/write_file_hook.h"
#include "foundation/startup/app_lifecycle_log.h"
#include "foundation/startup/compliance.h"
#include "foundation/startup/global_application.h"
#include "foundation/startup/kestrix_core.h"
#include "foundation/startup/run_global_app.h"
#include "foundation/store/core_keys.h"
#include "foundation/store/qvs_box.h"
#include "foundation/tests/temp_root.h"
#include "foundation/util/file_ex.h"
#include "foundation/util/image_ex.h"
#include "test_support/test_app.h"
#include "test_support/wait_until.h"

using namespace kx;

namespace {

// A Qt message handler is a plain function pointer and cannot capture, so the displaced handler
// and the recorded messages live in function statics.
QtMessageHandler& recordingPrevious() {
    static QtMessageHandler previous = nullptr;
    return previous;
}
// The list grows for the life of the process, so a test may ask whether it contains a message but
// not how many it holds.
QStringList& recordedQtMessages() {
    static QStringList messages;
    return messages;
}
void recordQtMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    recordedQtMessages() << message;
}

class StartupTest : public TempRootTest {
protected:
    void SetUp() override {
        // Start-up needs the program's own application kind; the shared one is it.
        ASSERT_NE(qobject_cast<GlobalApplication*>(&test::ensureApp()), nullptr);
        // The file folder has to point at the temporary one before any start-up runs, because the
        // logs and the store are looked for beneath it.
        TempRootTest::SetUp();
        // Start-up installs process-wide hooks; later tests of the binary must not find them.
        savedOutputHook_ = L::instance().outputHook();
        savedWriteFileHook_ = writeFileHook();
        savedFrameworkHandler_ = frameworkErrorHandler();
        // Qt tells the current handler only by replacing it: this call returns it and leaves Qt's
        // default in place, so the next line puts it straight back.
        savedQtHandler_ = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(savedQtHandler_);
        setStartupFailureHandler([this](const QString& path) { failedWith_ = path; });
        savedImageLimit_ = QImageReader::allocationLimit();
    }
    void TearDown() override {
        // The handler captures this fixture, so it must be gone before the fixture is destroyed.
        setStartupFailureHandler({});
        QImageReader::setAllocationLimit(savedImageLimit_);
        L::instance().setOutputHook(savedOutputHook_);
        setWriteFileHook(savedWriteFileHook_);
        setFrameworkErrorHandler(savedFrameworkHandler_);
        qInstallMessageHandler(savedQtHandler_);
        setShareAppLog({});
        // The application outlives the test, and so would its children. The list is separate from
        // the application's own, so deleting during the loop does not disturb it.
        for (auto* lifecycle : qApp->findChildren<AppLifecycleLog*>(Qt::FindDirectChildrenOnly))
            delete lifecycle;
        if (QWidget* root = globalRootView()) root->hide();
        // The store's file lies in the temporary folder, so it is closed while that folder still
        // exists and before the file folder is switched back.
        QvsBox::instance().close();
        TempRootTest::TearDown();
    }

    QString logFile(const char* name) const { return QDir(root()).filePath(QStringLiteral("log/") + name); }
    // A file that cannot be read gives an empty list. Empty lines are dropped, so the index
    // arithmetic in the tests counts only lines with text.
    QStringList linesOf(const char* name) const {
        return FileEx::readStringSync(logFile(name)).value_or(QString()).split('\n', Qt::SkipEmptyParts);
    }
    bool logHas(const char* name, const QString& text) const {
        return FileEx::readStringSync(logFile(name)).value_or(QString()).contains(text);
    }
    // Runs the event loop until start-up has either finished or failed.
    void waitForStart() {
        // Success is recognised by the completion line in log.log and failure by the path the
        // handler stored. A test in which neither can happen needs a wait of its own, or this one
        // runs into the time limit.
        const bool settled = QTest::qWaitFor(
            [&] { return !failedWith_.isEmpty() || logHas("log.log", QStringLiteral("启动完成:")); },
            kx::kWaitLimitMs);
        ASSERT_TRUE(settled);
    }

    // Empty means that start-up has not failed; otherwise it holds the log path given to the
    // failure handler.
    QString failedWith_;
    L::OutputHook savedOutputHook_;
    WriteFileHook savedWriteFileHook_;
    FrameworkErrorHandler savedFrameworkHandler_;
    QtMessageHandler savedQtHandler_ = nullptr;
    int savedImageLimit_ = 0;
};

// The builder writes through the pointer when it runs, so the flag must live until start-up has
// settled. Null means the caller does not care whether the view was built.
RootViewBuilder plainRoot(bool* built = nullptr) {
    return [built] {
        if (built) *built = true;
        return std::make_unique<QWidget>();
    };
}

}  // namespace

TEST_F(StartupTest, NormalStartLogsBothLinesStoresTheUuidAndShowsTheRoot) {
    QStringList order;
    runGlobalApp(
        [&] {
            // The three lambdas hold the local list by reference; waiting for the completion line
            // below keeps it alive until the last of them has run.
            order << QStringLiteral("root");
            return std::make_unique<QWidget>();
        },
        syncAction([&] { order << QStringLiteral("before"); }),
        syncAction([&] { order << QStringLiteral("after"); }));
    waitForStart();

    EXPECT_TRUE(failedWith_.isEmpty());
    EXPECT_EQ(order, (QStringList{"before", "root", "after"}));
    ASSERT_NE(globalRootView(), nullptr);
    EXPECT_TRUE(globalRootView()->isVisible());

    const QStringList log = linesOf("log.log");
    ASSERT_GE(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(" 开始启动[main]:/"))) << log[0].toStdString();
    EXPECT_TRUE(logHas("log.log", QStringLiteral("启动完成:")));

    const QString lLog = FileEx::readStringSync(logFile("l.log")).value_or(QString());
    // The starting line goes to log.log alone, while the completion line is found in both log.log
    // and l.log.
    EXPECT_FALSE(lLog.contains(QStringLiteral("开始启动[main]:")));
    // Each line carries the file log's date and time and then the logger line's own time.
    const QRegularExpression done(QStringLiteral(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \d\d:\d\d:\d\d\.\d{3} \[[^\]]+\] \[kx\] I->\[String\]启动完成:)"));
    EXPECT_TRUE(done.match(lLog).hasMatch()) << lLog.toStdString();

    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(coreKeys().deviceUuid()).hasMatch());
    // Large photos reach the import's own size handling rather than Qt's default refusal.
    EXPECT_EQ(QImageReader::allocationLimit(), kImageReaderAllocationLimitMb);
}

TEST_F(StartupTest, TheRootViewGoesWhenTheEventLoopEnds) {
    runGlobalApp(plainRoot());
    waitForStart();
    ASSERT_NE(globalRootView(), nullptr);
    // Left to static destruction after the application object, the window crashes the exit. The
    // signal is raised by hand: really quitting would end the event loops of the tests after this.
    ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(globalRootView(), nullptr);
}

TEST_F(StartupTest, BeforeActionThatThrowsEndsStartWithoutAViewAndNamesTheLog) {
    bool built = false;
    runGlobalApp(plainRoot(&built), syncAction([] { throw std::runtime_error("before failed"); }));
    waitForStart();

    EXPECT_EQ(failedWith_, logFile("error.log"));
    EXPECT_FALSE(built);
    EXPECT_FALSE(logHas("log.log", QStringLiteral("启动完成:")));
    const QStringList errors = linesOf("error.log");
    // QStringList matches a pattern against the whole entry, so this finds a line that is nothing
    // but date, time and the header text. The last one is taken because earlier entries may
    // precede it.
    const qsizetype header =
        errors.lastIndexOf(QRegularExpression(QStringLiteral(R"(^\S+ \S+ 未捕捉的异常:↓$)")));
    ASSERT_GE(header, 0);
    // Two more lines must follow the header: the exception's type and text, then at least one
    // further line with its own date and time.
    ASSERT_GT(errors.size(), header + 2);
    EXPECT_TRUE(errors[header + 1].endsWith(QStringLiteral(" std::runtime_error: before failed")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )"))
                    .match(errors[header + 2])
                    .hasMatch());
}

TEST_F(StartupTest, BeforeActionWhoseFutureFailsEndsStartToo) {
    bool built = false;
    // Shared, because the action returns at once while the timer's lambda still has to complete
    // the promise.
    auto promise = std::make_shared<QPromise<void>>();
    runGlobalApp(plainRoot(&built), [promise] {
        promise->start();
        QTimer::singleShot(0, [promise] {
            // The exception has to be set before finish(), since a finished future takes no
            // further result. The zero timer makes it arrive after the action has already returned
            // its future.
            promise->setException(std::make_exception_ptr(std::runtime_error("late failure")));
            promise->finish();
        });
        return promise->future();
    });
    waitForStart();

    EXPECT_EQ(failedWith_, logFile("error.log"));
    EXPECT_FALSE(built);
    EXPECT_TRUE(logHas("error.log", QStringLiteral("std::runtime_error: late failure")));
}

TEST_F(StartupTest, FailureAfterTheRootViewKeepsTheApplicationRunning) {
    runGlobalApp(plainRoot(), {}, syncAction([] { throw std::runtime_error("after failed"); }));
    // waitForStart() would not settle here: the failure handler stays silent once the root view
    // exists, and the completion line is never written. The error log is the only sign to wait
    // for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logHas("error.log", QStringLiteral("after failed")); },
                                kx::kWaitLimitMs));
    EXPECT_TRUE(failedWith_.isEmpty());
    ASSERT_NE(globalRootView(), nullptr);
    EXPECT_TRUE(globalRootView()->isVisible());
    EXPECT_FALSE(logHas("log.log", QStringLiteral("启动完成:")));
}

TEST_F(StartupTest, ToolkitMessagesGoToTheErrorLogAndStillReachTheEarlierHandler) {
    // Installed before start-up, so that start-up's own handler finds this one as the earlier
    // handler and has to pass messages on to it.
    recordingPrevious() = qInstallMessageHandler(&recordQtMessage);
    runGlobalApp(plainRoot());
    waitForStart();
    qWarning("layout went wrong");
    qCritical("paint went wrong");
    EXPECT_TRUE(recordedQtMessages().contains(QStringLiteral("layout went wrong")));
    EXPECT_TRUE(recordedQtMessages().contains(QStringLiteral("paint went wrong")));
    // Puts back the handler from before the recording one, which also takes start-up's handler
    // out, so later messages do not add lines to the log examined below.
    qInstallMessageHandler(recordingPrevious());

    // A warning is its header and its text; a critical message brings the stack it came from.
    const QStringList errors = linesOf("error.log");
    const QRegularExpression header(QStringLiteral(".* 发生一个错误:↓"));
    // The two messages must stand next to each other. With the warning's text at index 1, its
    // header is at 0, the critical header at 2, its text at 3 and the first stack frame at 4, so
    // the list needs at least five lines.
    const qsizetype warning = errors.lastIndexOf(QRegularExpression(QStringLiteral(".* layout went wrong")));
    ASSERT_GE(warning, 1);
    ASSERT_LT(warning + 3, errors.size());
    EXPECT_TRUE(header.match(errors[warning - 1]).hasMatch());
    EXPECT_TRUE(header.match(errors[warning + 1]).hasMatch());
    EXPECT_TRUE(errors[warning + 2].endsWith(QStringLiteral(" paint went wrong")));
    EXPECT_TRUE(errors[warning + 3].contains(QStringLiteral(" #0 ")));
}

TEST_F(StartupTest, ExceptionFromQueuedWorkIsRecordedAndTheLoopGoesOn) {
    runGlobalApp(plainRoot());
    waitForStart();
    bool laterRan = false;
    QTimer::singleShot(0, [] { throw std::logic_error("timer threw"); });
    // Due after the throwing timer, so it can only run if the loop survived the exception.
    QTimer::singleShot(5, [&] { laterRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return laterRan; }, kx::kWaitLimitMs));
    EXPECT_TRUE(logHas("error.log", QStringLiteral("std::logic_error: timer threw")));
}

TEST_F(StartupTest, FailingLogLineWriteOnlyReachesTheConsole) {
    initKestrixCore();
    int calls = 0;
    setWriteFileHook([&](const QString&, const QString&, const QString&) -> QString {
        ++calls;
        throw std::runtime_error("disk gone");
    });
    EXPECT_NO_THROW(L::i(QStringLiteral("still logged")));
    // Exactly one call shows that the failed write is not itself logged through the same hook,
    // which would fail again and again.
    EXPECT_EQ(calls, 1);
    initKestrixCore();
}

// The same seed gives the same bytes, so a failure can be repeated. Each byte comes from bits 16
// to 23 of the state because the low bits of such a generator repeat after a few steps; unsigned
// arithmetic makes the overflow well defined.
QByteArray noiseBytes(int size, unsigned seed) {
    QByteArray bytes(size, '\0');
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 16);
    }
    return bytes;
}

// The store holds only preferences: a damaged one is set aside, with its log files, and the
// program starts on a fresh one with the defaults.
TEST_F(StartupTest, ADamagedStoreIsSetAsideAndStartGoesOnWithTheDefaults) {
    const QDir qvs(QDir(root()).filePath(QStringLiteral("qvs")));
    ASSERT_TRUE(qvs.mkpath(QStringLiteral(".")));
    // The names SQLite gives a database, its write-ahead log and its shared-memory index. The
    // order matters, as damaged[i] holds the content written for suffixes[i].
    const QStringList suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    QList<QByteArray> damaged;
    for (const QString& suffix : suffixes) {
        // The seeds come out as 7, 8 and 9, so the three files differ and a mix-up between them
        // would show.
        damaged << noiseBytes(8192, unsigned(damaged.size() + 7));
        ASSERT_TRUE(
            FileEx::writeBytes(qvs.filePath(QStringLiteral("qvsbox.qvs") + suffix), damaged.last()).ok());
    }
    runGlobalApp(plainRoot());
    waitForStart();

    EXPECT_TRUE(failedWith_.isEmpty());
    ASSERT_NE(globalRootView(), nullptr);
    EXPECT_TRUE(QvsBox::instance().isOpen());
    EXPECT_EQ(coreKeys().currentRoute(), QStringLiteral("main"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(coreKeys().deviceUuid()).hasMatch());
    // Sorted by name, the bare file comes before the same name with -shm or -wal added, so
    // aside[0] is the database itself and the others are reached by adding a suffix to it.
    const QStringList aside =
        qvs.entryList({QStringLiteral("qvsbox.qvs.damaged-*")}, QDir::Files, QDir::Name);
    ASSERT_EQ(aside.size(), 3) << aside.join(' ').toStdString();
    // The shared-memory index is the store's to rewrite on every open; the file and its log keep
    // what they held.
    EXPECT_EQ(FileEx::readBytesSync(qvs.filePath(aside[0])), damaged[0]);
    EXPECT_EQ(FileEx::readBytesSync(qvs.filePath(aside[0] + suffixes[1])), damaged[1]);
    EXPECT_TRUE(QFileInfo::exists(qvs.filePath(aside[0] + suffixes[2])));
    EXPECT_TRUE(
        logHas("error.log", QStringLiteral("damaged store moved aside to ") + qvs.filePath(aside[0])));
}

// Only damage sets the store aside: a store held by another running copy, or one that cannot be
// opened at all, ends start-up as before and stays where it is.
TEST_F(StartupTest, AStoreThatIsBusyOrCannotBeOpenedEndsStartAndIsLeftAlone) {
    const QDir qvs(QDir(root()).filePath(QStringLiteral("qvs")));
    const QString box = qvs.filePath(QStringLiteral("qvsbox.qvs"));
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    sqlite3* other = nullptr;
    const Case cases[] = {
        {"held by another copy",
         [&] {
             QvsBox first;
             first.open(qvs.path());
             first.put(QStringLiteral("kept"), nlohmann::json(true));
             // Our own connection must be closed first, or it would stand in the way of the
             // exclusive lock taken next. That lock lasts until the loop closes the second
             // connection.
             first.close();
             ASSERT_EQ(sqlite3_open(box.toUtf8().constData(), &other), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                                    nullptr, nullptr),
                       SQLITE_OK);
         }},
        {"a folder in its place", [&] { ASSERT_TRUE(qvs.mkpath(box)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(qvs).removeRecursively();
        // A path left from the case before would make waitForStart() return at once, before this
        // start-up has done anything.
        failedWith_.clear();
        c.prepare();
        runGlobalApp(plainRoot());
        waitForStart();
        EXPECT_EQ(failedWith_, logFile("error.log"));
        EXPECT_TRUE(QFileInfo::exists(box));
        EXPECT_TRUE(qvs.entryList({QStringLiteral("*damaged*")}, QDir::AllEntries).isEmpty());
        EXPECT_FALSE(logHas("error.log", QStringLiteral("damaged store")));
        if (other) sqlite3_close(other);
        // Cleared so that the next case, which opens no connection, does not close this one a
        // second time.
        other = nullptr;
    }
}

TEST(ShareLogHook, AnswersTrueEvenWhenSharingFails) {
    setShareAppLog([](QWidget*, const QString&) { throw std::runtime_error("share failed"); });
    EXPECT_TRUE(shareAppLogHook(nullptr, QStringLiteral("debug")));
    // With no sharing function set the hook still answers true. This test has no fixture, so it
    // also clears the throwing function for later tests.
    setShareAppLog({});
    EXPECT_TRUE(shareAppLogHook(nullptr, QStringLiteral("debug")));
}

TEST(ComplianceGate, WaitersStayPendingUntilReleasedAndSeeTheAgreementFlag) {
    Compliance gate;
    std::optional<bool> seen;
    gate.wait([&](bool agree) { seen = agree; });
    EXPECT_EQ(gate.pendingCount(), 1u);
    EXPECT_FALSE(seen.has_value());
    gate.release();
    // An empty optional equals neither bool, so this proves both that the waiter ran and that it
    // was told there is no agreement.
    EXPECT_EQ(seen, false);
    EXPECT_EQ(gate.pendingCount(), 0u);
}
