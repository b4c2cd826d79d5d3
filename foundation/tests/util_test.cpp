/*
 * Exercises the small helpers for time, numbers, text, JSON, lists, futures, files, images and
 * parallel runs, mostly through tables of inputs and expected results. Much of it pins down what
 * happens on bad input: some helpers throw, others return an empty optional, a null image or a
 * result carrying an error. The file tests work below a root folder and swap in global hooks for
 * logging and syncing, which must be taken out again. The future and pool tests arrange threads so
 * that the order of events is fixed before anything is checked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPromise>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

#include "foundation/log/l.h"
#include "foundation/tests/temp_root.h"
#include "foundation/time/time_ex.h"
#include "foundation/util/file_ex.h"
#include "foundation/util/future_ex.h"
#include "foundation/util/image_ex.h"
#include "foundation/util/image_meta.h"
#include "foundation/util/list_ex.h"
#include "foundation/util/num_ex.h"
#include "foundation/util/parallel_runs.h"
#include "foundation/util/string_builder.h"
#include "foundation/util/string_ex.h"
#include "foundation/util/uuid.h"
#include "test_support/test_app.h"
#include "test_support/wait_until.h"

using namespace kx;

TEST(TimeText, FileNamesAndPatternsUseMilliseconds) {
    const QString name = nowTimeFileName(QStringLiteral(".nc"));
    // The pattern has dashes where a clock would have colons, since Windows does not accept a
    // colon in a file name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3}\.nc$)"))
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    // SSS must come out as milliseconds, although Qt's own format letter for them is z. The short
    // form below prints minutes and seconds, so hour 3 does not appear in 04:05.
    EXPECT_EQ(DateTimeEx::format(t, QStringLiteral("yyyy-MM-dd HH:mm:ss.SSS")),
              QStringLiteral("2026-01-02 03:04:05.006"));
    EXPECT_EQ(TimeEx::format(t.toMSecsSinceEpoch()), QStringLiteral("04:05"));
    EXPECT_EQ(StringEx::connect(QStringLiteral("a"), std::nullopt), QStringLiteral("a"));
}

TEST(TimeText, NowMatchesTheLocalClockForEveryPattern) {
    const QDateTime before = QDateTime::currentDateTime();
    const QString stamp = nowTimeString();
    const QDateTime parsed = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    ASSERT_TRUE(parsed.isValid()) << stamp.toStdString();
    // The stamp is parsed back and compared with a clock reading taken just before it. Two seconds
    // leave room for a slow machine while a wrong field, such as a swapped month or a UTC hour,
    // would usually miss by far more.
    EXPECT_LT(std::abs(before.msecsTo(parsed)), 2000) << stamp.toStdString();
    // Fields the quick path does not know are formatted by Qt.
    EXPECT_EQ(nowTimeString(QStringLiteral("MMM yyyy")),
              QDateTime::currentDateTime().toString(QStringLiteral("MMM yyyy")));
    EXPECT_EQ(nowTimeString(QStringLiteral("yyyy/MM")),
              QDate::currentDate().toString(QStringLiteral("yyyy/MM")));
}

TEST(Identifiers, UuidIsThirtyTwoLowerHexDigitsAndVersionFour) {
    const QString id = uuid();
    // Twelve digits, the version digit 4 and nineteen more make 32. The 4 stands where a dashed
    // UUID starts its third group, so the dashes are gone but the order is kept.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{12}4[0-9a-f]{19}$")).match(id).hasMatch())
        << id.toStdString();
    EXPECT_NE(uuid(), id);
}

TEST(Emptiness, OnlyNothingAndEmptyThingsAreEmpty) {
    EXPECT_TRUE(isNullOrEmpty(nullptr));
    EXPECT_TRUE(isNullOrEmpty(QString()));
    EXPECT_TRUE(isNullOrEmpty(std::vector<int>{}));
    EXPECT_TRUE(isNullOrEmpty(std::map<int, int>{}));
    EXPECT_TRUE(isNullOrEmpty(std::optional<int>()));
    EXPECT_TRUE(isNullOrEmpty(nlohmann::json()));
    EXPECT_TRUE(isNullOrEmpty(nlohmann::json::array()));
    // Zero, false and a blank are values, not absences. An optional or a JSON value is judged by
    // whether it holds something, so one that holds 0 is not empty either.
    EXPECT_FALSE(isNullOrEmpty(0));
    EXPECT_FALSE(isNullOrEmpty(false));
    EXPECT_FALSE(isNullOrEmpty(QStringLiteral(" ")));
    EXPECT_FALSE(isNullOrEmpty(std::optional<int>(0)));
    EXPECT_FALSE(isNullOrEmpty(nlohmann::json(0)));
}

TEST(Numbers, DigitsDropTrailingZeros) {
    struct Case {
        double value;
        int digits;
        bool ensureInt;
        bool removeZero;
        const char* expected;
    };
    // The columns are value, digits, ensureInt, removeZero and text. 0.125 is exact in binary, a
    // true tie, and rounds away from zero to 0.13, where rounding to even would give 0.12.
    // Removing zeros may touch the fraction alone, so 10.0 stays 10. The minus of a rounded -0.001
    // goes when zeros are removed and stays in -0.00. ensureInt drops the fraction of a whole
    // number even if zeros are kept.
    const Case cases[] = {
        {1.50, 2, false, true, "1.5"},
        {2.0, 2, false, true, "2"},
        {-0.001, 2, false, true, "0"},
        {3.14159, 2, false, true, "3.14"},
        {2.0, 2, false, false, "2.00"},
        {2.0, 2, true, false, "2"},
        {10.0, 0, false, true, "10"},
        {1.005, 3, false, true, "1.005"},
        {0.125, 2, false, true, "0.13"},
        {-0.125, 2, false, false, "-0.13"},
        {-0.001, 2, false, false, "-0.00"},
        {NAN, 2, false, true, "NaN"},
        {-INFINITY, 2, true, true, "-Infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumEx::toDigits(c.value, c.digits, c.ensureInt, c.removeZero),
                  QString::fromUtf8(c.expected))
            << c.value;
    }
    EXPECT_EQ(NumEx::toDigits(5), QStringLiteral("5"));
    // Every digit of a huge magnitude is kept, in both the text and the byte-string form.
    const QString huge = NumEx::toDigits(1e300, 2, false, false);
    // 1e300 has 301 digits before the point; the point and two decimals make 304. The byte form
    // drops those three characters and must append after the x already in the string.
    EXPECT_EQ(huge.size(), 304);
    EXPECT_TRUE(huge.startsWith(QStringLiteral("10000000000000000525"))) << huge.toStdString();
    std::string bytes = "x";
    NumEx::appendDigits(bytes, 1e300);
    EXPECT_EQ(QString::fromStdString(bytes), QStringLiteral("x") + huge.chopped(3));
    // An integer type rounds to the nearest whole number, so 2.6 becomes 3 instead of being cut to
    // 2.
    EXPECT_EQ(formatNumber(2.6, NumType::i), QStringLiteral("3"));
    EXPECT_EQ(formatNumber(2.0, NumType::d), QStringLiteral("2"));
    EXPECT_EQ(formatNumber(2.456, NumType::d, 1), QStringLiteral("2.5"));
    // The flag chooses between setting and clearing bits: 0101 with 0010 set is 0111, and 0111
    // with 0010 cleared is 0101.
    EXPECT_EQ(IntEx::add(0b0101, 0b0010, true), 0b0111);
    EXPECT_EQ(IntEx::add(0b0111, 0b0010, false), 0b0101);
}

TEST(Numbers, FileSizeChoosesTheUnitAndDecimals) {
    struct Case {
        qint64 bytes;
        const char* expected;
    };
    // A size that fills its unit exactly has no decimals, otherwise two: 1536 / 1024 gives 1.50KB.
    // PB is the last unit, so 1024 of them stay in PB and print with decimals. The LL suffix makes
    // the products 64-bit; 3 GB would already overflow a 32-bit int.
    const Case cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1KB"},
        {1536, "1.50KB"},
        {1'048'576, "1MB"},
        {1'572'864, "1.50MB"},
        {1024LL * 1024 * 1024 * 3, "3GB"},
        {1024LL * 1024 * 1024 * 1024 * 1024, "1PB"},
        {1024LL * 1024 * 1024 * 1024 * 1024 * 1024, "1024.00PB"},
    };
    for (const Case& c : cases) EXPECT_EQ(filesize(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
    EXPECT_EQ(filesize(QStringLiteral("2048")), QStringLiteral("2KB"));
    EXPECT_THROW(filesize(QStringLiteral("big")), std::invalid_argument);
}

TEST(Texts, UriPrefixAndPatternRules) {
    // The given scheme is a default: it is added to host/x but does not replace the http of a text
    // that has its own.
    EXPECT_EQ(StringEx::toUri(QStringLiteral("host/x"), QStringLiteral("https"))->toString(),
              QStringLiteral("https://host/x"));
    EXPECT_EQ(StringEx::toUri(QStringLiteral("http://a/b"), QStringLiteral("https"))->scheme(),
              QStringLiteral("http"));
    EXPECT_FALSE(StringEx::toUri(QStringLiteral("http://a b/%zz")).has_value());

    struct Case {
        const char* key;
        const char* package;
        const char* prefix;
        const char* expected;
    };
    // A key that already starts with packages/ is returned as it is, even for another package.
    // Otherwise the prefix goes in front unless the key has it, with a slash added if it lacks
    // one, and the package goes before that: x.png becomes assets/x.png, then
    // packages/kx_module/assets/x.png.
    const Case cases[] = {
        {"packages/a/x.png", "b", "assets/", "packages/a/x.png"},
        {"x.png", "", "assets/", "assets/x.png"},
        {"x.png", "", "assets", "assets/x.png"},
        {"assets/x.png", "", "assets/", "assets/x.png"},
        {"x.png", "kx_module", "assets/", "packages/kx_module/assets/x.png"},
        {"x.png", "kx_module", "", "packages/kx_module/x.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringEx::ensurePackagePrefix(c.key, c.package, c.prefix), QString::fromUtf8(c.expected))
            << c.key;
    }
    // The search text counts both literally and as a regular expression. As an expression a+b does
    // not match the text a+b, so this hit is literal, while xaab is found by the expression alone.
    // A pattern that does not compile, such as a lone bracket, is simply not found.
    EXPECT_TRUE(StringEx::have(QStringLiteral("a+b"), QStringLiteral("a+b")));
    EXPECT_TRUE(StringEx::have(QStringLiteral("xaab"), QStringLiteral("a+b")));
    EXPECT_FALSE(StringEx::have(QStringLiteral("abc"), QStringLiteral("(")));
}

TEST(Texts, IntegersParseOrFail) {
    EXPECT_EQ(StringEx::toInt(QStringLiteral(" 42 ")), 42);
    // The sign comes before the 0x prefix, and 0x1F is 31. The whole text must be a number, so 4x
    // throws instead of giving 4; in the OrNull form an empty text or a prefix without digits
    // gives nothing.
    EXPECT_EQ(StringEx::toInt(QStringLiteral("-0x1F")), -31);
    EXPECT_EQ(StringEx::toInt(QStringLiteral("ff"), 16), 255);
    EXPECT_THROW(StringEx::toInt(QStringLiteral("4x")), std::invalid_argument);
    EXPECT_EQ(StringEx::toIntOrNull(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(StringEx::toIntOrNull(QStringLiteral("0x")), std::nullopt);
}

TEST(Texts, JsonDecodesScalarsListsAndRecords) {
    EXPECT_EQ(StringEx::fromJson(QStringLiteral("5")), nlohmann::json(5));
    EXPECT_EQ(StringEx::fromJson(QStringLiteral("\"t\"")), nlohmann::json("t"));
    EXPECT_THROW(StringEx::fromJson(QStringLiteral("{")), nlohmann::json::parse_error);
    EXPECT_EQ(StringEx::fromJsonList<int>(QStringLiteral("[1,2]")), (std::vector<int>{1, 2}));
    // A valid scalar is not iterable and gives nothing, while an object counts as iterable even
    // when it is empty.
    EXPECT_FALSE(StringEx::fromJsonIterable(QStringLiteral("1")).has_value());
    EXPECT_TRUE(StringEx::fromJsonIterable(QStringLiteral("{}")).has_value());
    const auto names = StringEx::fromJsonBeanList(QStringLiteral(R"([{"n":"a"},{"n":"b"}])"),
                                                  [](const nlohmann::json& j) { return j.value("n", ""); });
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    // Passing no indent puts the JSON on one line; leaving the argument out indents it by two
    // spaces.
    EXPECT_EQ(ObjectEx::toJsonString(nlohmann::json{{"a", 1}}, std::nullopt), QStringLiteral(R"({"a":1})"));
    EXPECT_EQ(ObjectEx::toJsonString(nlohmann::json{{"a", 1}}), QStringLiteral("{\n  \"a\": 1\n}"));
    EXPECT_EQ(ObjectEx::toRuntimeString(5), QStringLiteral("[int]5"));
    EXPECT_EQ(let(3, [](int v) { return v * 2; }), 6);
}

TEST(Collections, RemoveResetAndListOf) {
    std::vector<int> list{1, 2, 3, 2};
    EXPECT_TRUE(ListEx::removeAll(list, std::vector<int>{7, 8}).empty());
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 2}));
    // Each requested value removes its first match only: taking 2 from 1, 2, 3, 2 leaves 1, 3, 2,
    // and taking 1 then leaves 3, 2. The result lists what was removed in the order of the
    // request, and is empty if nothing matched.
    EXPECT_EQ(ListEx::removeAll(list, std::vector<int>{2, 1}), (std::vector<int>{2, 1}));
    EXPECT_EQ(list, (std::vector<int>{3, 2}));
    EXPECT_EQ(ListEx::removeLastIfNotEmpty(list), 2);
    ListEx::reset(list, std::vector<int>{9});
    EXPECT_EQ(list, std::vector<int>{9});
    list.clear();
    EXPECT_EQ(ListEx::removeLastIfNotEmpty(list), std::nullopt);

    // listOf stops at the first empty entry, so the 3 is lost. filterNull below skips the gap and
    // keeps what follows it.
    EXPECT_EQ(listOf<int>({1, std::nullopt, 3}), std::vector<int>{1});
    EXPECT_EQ(IterableEx::filterNull(std::vector<std::optional<int>>{1, std::nullopt, 3}),
              (std::vector<int>{1, 3}));
    // The byte 0xff cannot occur in UTF-8 and decodes to the replacement character. The literal is
    // split because a hex escape takes every hex digit after it, and b is one.
    EXPECT_EQ(ListIntEx::decode(QByteArray("a\xff"
                                           "b")),
              QStringLiteral("a\uFFFDb"));
}

TEST(StringBuilderTest, AppendsPiecesAndLines) {
    const QString text = stringBuilder([](StringBuilder& b) {
        b.append(QStringLiteral("a"), QStringLiteral("b"), std::nullopt).append(QStringLiteral("c"));
        b.appendLine(QStringLiteral("!"));
        b.appendAll(QStringLiteral("x\ny"));
    });
    // The empty piece adds nothing, not even a space. appendLine ends its text with a line break,
    // which puts x on a new line, while appendAll adds none at the end.
    EXPECT_EQ(text, QStringLiteral("abc!\nx\ny"));
}

TEST(FutureExTest, CallbackSeesValueOrErrorWithoutChangingTheValue) {
    std::vector<std::string> seen;
    auto record = [&](std::optional<int> value, std::exception_ptr error) {
        seen.push_back(value ? std::to_string(*value) : (error ? "error" : "none"));
    };
    EXPECT_EQ(FutureEx::get(QtFuture::makeReadyFuture(7), record).result(), 7);

    QPromise<int> failing;
    failing.start();
    failing.setException(std::make_exception_ptr(std::runtime_error("x")));
    failing.finish();
    // The error goes to the callback and not to whoever reads the result, who gets 0, the default
    // value of an int.
    EXPECT_EQ(FutureEx::get(failing.future(), record).result(), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"7", "error"}));

    // A callback that throws on the value hears of its own error once more.
    seen.clear();
    auto throwing = [&](std::optional<int> value, std::exception_ptr error) {
        record(value, error);
        // Throwing on the value alone lets the second call, the one with the error, return
        // normally. The future still delivers its own value 1.
        if (value) throw std::runtime_error("callback");
    };
    EXPECT_EQ(FutureEx::get(QtFuture::makeReadyFuture(1), throwing).result(), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "error"}));
}

// A worker's answer handed to the UI thread reaches it once: the value, the error the work threw,
// or nothing for a future that ended with neither, a cancelled one too, whenever it ended. The
// worker lets go of its promise only after the UI thread took the answer, as a pool thread does when
// its runnable is deleted late.
TEST(FutureExTest, HandOverGivesTheWorkersAnswerOnceWhateverItWas) {
    struct Case {
        const char* name;
        std::function<void(QPromise<int>&)> end;
        std::string expected;
        // Ended before it is handed over, as a future found finished.
        bool endedFirst = false;
    };
    const Case cases[] = {
        {"a value", [](QPromise<int>& p) { p.addResult(7); }, "7"},
        {"an error",
         [](QPromise<int>& p) { p.setException(std::make_exception_ptr(std::runtime_error("x"))); },
         "error x"},
        {"neither", [](QPromise<int>&) {}, "none"},
        // What follows a cancelled future runs as after a failure with no error.
        {"cancelled", [](QPromise<int>& p) { p.future().cancel(); }, "none"},
        {"cancelled before it is handed over", [](QPromise<int>& p) { p.future().cancel(); }, "none", true},
        {"a value before it is handed over", [](QPromise<int>& p) { p.addResult(3); }, "3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> seen;
        // Held by pointer so that the test decides when the promise dies, which is after the
        // answer has been taken.
        auto promise = std::make_unique<QPromise<int>>();
        promise->start();
        const auto end = [&] {
            c.end(*promise);
            promise->finish();
        };
        if (c.endedFirst) end();
        // Passing qApp as the context ties both callbacks to its thread, so seen is filled there
        // and not on the worker.
        QFuture<std::string> handed = FutureEx::handOver(
            promise->future(), qApp,
            [&](int value) {
                seen.push_back(std::to_string(value));
                return seen.back();
            },
            [&](const std::exception_ptr& error) {
                try {
                    // Rethrowing is how the message is read out of an exception pointer. A null
                    // pointer means the future ended with neither value nor error, and must not be
                    // rethrown.
                    if (error) std::rethrow_exception(error);
                    seen.push_back("none");
                } catch (const std::exception& e) {
                    seen.push_back(std::string("error ") + e.what());
                }
                return seen.back();
            });
        // Joining guarantees that the promise has finished on the other thread before the wait
        // begins, so the wait is for the hand-over alone.
        if (!c.endedFirst) std::thread(end).join();
        ASSERT_TRUE(waitUntil([&] { return handed.isFinished(); }));
        promise.reset();
        // A second delivery set off by the promise's end would still be queued here. Running the
        // queue brings it out, and seen would then hold two entries.
        QCoreApplication::processEvents();
        EXPECT_EQ(seen, std::vector<std::string>{c.expected});
        // A cancelled future may have no result to read, so this check has to stop the test before
        // result() is called.
        ASSERT_FALSE(handed.isCanceled()) << "what follows never ran";
        EXPECT_EQ(handed.result(), c.expected);
    }
}

class FileUtilTest : public TempRootTest {};

TEST_F(FileUtilTest, ReadsAndWritesNeverThrow) {
    const QString path = QDir(root()).filePath(QStringLiteral("deep/er/f.txt"));
    EXPECT_EQ(FileEx::writeString(path, QStringLiteral("中")).path, path);
    // writeString creates the folders on the way and starts the file, while writeStringSync
    // appends to it. Each of the two characters takes three bytes in UTF-8, hence the size of 6
    // below.
    EXPECT_EQ(FileEx::writeStringSync(path, QStringLiteral("文")).path, path);
    EXPECT_EQ(FileEx::readStringSync(path), QStringLiteral("中文"));
    EXPECT_EQ(FileEx::fileSizeSync(path), 6);
    EXPECT_EQ(FileEx::fileSizeSync(path + QStringLiteral(".none")), 0);
    EXPECT_FALSE(FileEx::readString(path + QStringLiteral(".none")).has_value());
    EXPECT_TRUE(FileStringEx::isFile(path));
    EXPECT_FALSE(FileStringEx::isFile(QDir(root()).filePath(QStringLiteral("deep"))));

    // These are the first two of a character's three bytes. Reading a cut-off text must give a
    // replacement character and not fail.
    FileEx::writeBytes(path, QByteArray("\xe4\xb8", 2));
    EXPECT_TRUE(FileEx::readStringSync(path)->startsWith(QChar(0xFFFD)));

    FileEx::deleteSafe(path);
    // Deleting a second time finds no file and must pass quietly. The folder call further down
    // removes deep although it still contains er.
    FileEx::deleteSafe(path);
    EXPECT_FALSE(FileStringEx::isExistsSync(path));
    DirectoryEx::deleteSafe(QDir(root()).filePath(QStringLiteral("deep")));
    EXPECT_FALSE(QDir(QDir(root()).filePath(QStringLiteral("deep"))).exists());
    EXPECT_EQ(FileStringEx::ensureParentDirectory(path), QDir(root()).filePath(QStringLiteral("deep/er")));
    EXPECT_TRUE(QDir(QDir(root()).filePath(QStringLiteral("deep/er"))).exists());
}

TEST_F(FileUtilTest, FailedWritesTellTheCallerAndTheLogWhy) {
    const QString blocker = QDir(root()).filePath(QStringLiteral("blocker"));
    // A plain file under this name makes any path below it impossible, as its parent cannot become
    // a folder. It also serves as the target of the write without a picture, so its text is
    // checked once more at the end.
    ASSERT_TRUE(FileEx::writeString(blocker, QStringLiteral("a file, not a folder")));
    const QString folder = QDir(root()).filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);

    struct Case {
        const char* name;
        std::function<FileWriteResult()> write;
        QString reason;  // empty: any text of the file system's own
    };
    const Case cases[] = {
        {"parent is a file",
         [&] { return FileEx::writeString(blocker + QStringLiteral("/inside.txt"), QStringLiteral("x")); },
         QStringLiteral("cannot create the folder")},
        {"target is a folder", [&] { return FileEx::writeString(folder, QStringLiteral("x")); }, {}},
        {"append to a folder", [&] { return FileEx::writeStringSync(folder, QStringLiteral("x")); }, {}},
        {"picture over a folder", [&] { return FileEx::writeImage(folder, picture); }, {}},
        {"no picture", [&] { return FileEx::writeImage(blocker, QImage()); }, QStringLiteral("no picture")},
        {"no name", [] { return FileEx::writeBytes({}, QByteArray("x")); }, QStringLiteral("no file name")},
    };
    // The output hook is shared by the whole process, and the one set here refers to the local
    // list logged. The previous hook must be back before that list goes away.
    const L::OutputHook previous = L::instance().outputHook();
    QStringList logged;
    L::instance().setOutputHook([&](const QString& line) { logged << line; });
    for (const Case& c : cases) {
        logged.clear();
        const FileWriteResult result = c.write();
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_FALSE(result.error.isEmpty()) << c.name;
        EXPECT_NE(result.error, QStringLiteral("unknown error")) << c.name;
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(result.error.contains(c.reason)) << c.name;
        }
        // One failure makes one log line, and that line carries the same reason the caller gets.
        // Clearing the list before each write keeps the count per case.
        ASSERT_EQ(logged.size(), 1) << c.name;
        EXPECT_TRUE(logged.first().contains(result.error)) << c.name << ": " << logged.first().toStdString();
    }
    L::instance().setOutputHook(previous);
    EXPECT_EQ(FileEx::readStringSync(blocker), QStringLiteral("a file, not a folder"));
}

// A disk that takes the bytes but fails to store them (an I/O error, a network share or a thin disk
// that finds itself full only then) answers at the sync: the old file stays and the caller hears it.
TEST_F(FileUtilTest, AFailedSyncFailsTheWriteAndKeepsTheOldFile) {
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    struct Case {
        const char* name;
        std::function<FileWriteResult(const QString& path)> write;
    };
    const Case cases[] = {
        {"bytes", [](const QString& path) { return FileEx::writeBytes(path, QByteArray("new")); }},
        {"text", [](const QString& path) { return FileEx::writeString(path, QStringLiteral("new")); }},
        {"picture", [&](const QString& path) { return FileEx::writeImage(path, picture); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QDir folder(QDir(root()).filePath(QString::fromLatin1(c.name)));
        const QString path = folder.filePath(QStringLiteral("kept"));
        ASSERT_TRUE(FileEx::writeString(path, QStringLiteral("old")));
        QStringList synced;
        // beforeSync hands out a reference to a replaceable hook. Returning false stands for a
        // sync that failed, and the recorded path shows which target was about to be stored.
        FileEx::beforeSync() = [&synced](const QString& target) {
            synced << target;
            return false;
        };
        const FileWriteResult result = c.write(path);
        // Taken out at once: the hook refers to the local synced, and the last write of this round
        // must succeed without it.
        FileEx::beforeSync() = nullptr;
        EXPECT_EQ(synced, QStringList{path});
        EXPECT_FALSE(result.ok());
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(FileEx::readStringSync(path), QStringLiteral("old"));
        // Hidden files are listed too, so a temporary file left behind by the failed write would
        // show up next to the kept one.
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept")});
        // Synced, the same write goes through.
        EXPECT_TRUE(c.write(path).ok());
        // The picture case leaves binary data in the file, so the check common to the three cases
        // is that the old text is gone.
        EXPECT_NE(FileEx::readStringSync(path), QStringLiteral("old"));
    }
}

namespace {

QImage sample() {
    QImage image(4, 2, QImage::Format_RGBA8888);
    image.fill(QColor(10, 20, 30, 255));
    // One half-transparent pixel in the corner makes both the row order and the alpha handling
    // visible; the other seven are opaque and alike.
    image.setPixelColor(0, 0, QColor(255, 0, 0, 128));
    return image;
}

QByteArray pngOf(const QImage& image) {
    // Encoding a null image gives no bytes, so the image passed in must hold pixels or there is
    // nothing to dereference.
    return *ImageEx::toBytes(image);
}

}  // namespace

TEST(Images, PixelsAreStraightRgbaRowsTopToBottom) {
    const auto pixels = ImageEx::toPixels(sample());
    ASSERT_TRUE(pixels.has_value());
    ASSERT_EQ(pixels->size(), 4 * 2 * 4);
    // Red stays ff beside alpha 80. Premultiplied pixels would have red scaled down to about 80 as
    // well. The explicit length is needed because the bytes include zeros, which would end a C
    // string.
    EXPECT_EQ(QByteArray(pixels->constData(), 4), QByteArray("\xff\x00\x00\x80", 4));
    EXPECT_EQ(QByteArray(pixels->constData() + 4, 4), QByteArray("\x0a\x14\x1e\xff", 4));

    const QImage back = Uint8ListImageEx::toImageFromPixels(*pixels, 4, 2);
    EXPECT_EQ(back.pixelColor(0, 0), QColor(255, 0, 0, 128));
    // Five by two pixels would need 40 bytes and the buffer has 32. A size that does not fit the
    // bytes, or a zero side, gives a null image instead of reading past the end.
    EXPECT_TRUE(Uint8ListImageEx::toImageFromPixels(*pixels, 5, 2).isNull());
    EXPECT_TRUE(Uint8ListImageEx::toImageFromPixels(*pixels, 0, 2).isNull());
    EXPECT_FALSE(ImageEx::toBytes(QImage()).has_value());
}

TEST(Images, TransformSizesToTheMappedBounds) {
    const QImage scaled = ImageEx::scaleSync(sample(), 10, 10);
    EXPECT_EQ(scaled.size(), QSize(40, 20));
    // Scaled by ten, this point falls in source pixel (3, 1), far from the transparent corner, so
    // smoothing at that corner cannot affect it.
    EXPECT_EQ(scaled.pixelColor(35, 15).rgb(), QColor(10, 20, 30).rgb());

    const QImage turned = ImageEx::transformSync(sample(), QTransform().rotate(90));
    // A quarter turn swaps the sides. The result takes the size of the turned bounds, so nothing
    // is cut off.
    EXPECT_EQ(turned.size(), QSize(2, 4));
}

TEST(Images, Base64DecodesBareTextAndDataUrls) {
    const QByteArray base64 = pngOf(sample()).toBase64();
    EXPECT_EQ(ImageStringEx::toImageFromBase64(QString::fromLatin1(base64)).size(), QSize(4, 2));
    // The data URL header must be dropped before decoding, and both forms lead to the same
    // picture. Text that is not base64 gives a null image without an exception.
    EXPECT_EQ(ImageStringEx::toImageFromBase64(QStringLiteral("data:image/png;base64,") +
                                               QString::fromLatin1(base64))
                  .size(),
              QSize(4, 2));
    EXPECT_TRUE(ImageStringEx::toImageFromBase64(QStringLiteral("not base64!")).isNull());
}

TEST(Images, MetaLengthIsTheEncodedSizeWhenBytesAreKept) {
    QImage big(64, 64, QImage::Format_RGBA8888);
    big.fill(Qt::white);
    const QByteArray png = pngOf(big);
    const auto fromBytes = ImageMeta::fromBytes(png);
    ASSERT_TRUE(fromBytes.has_value());
    EXPECT_EQ(fromBytes->length(), png.size());
    // Made from pixels there are no encoded bytes to count, so the length is that of the raw data:
    // 64 * 64 * 4 = 16384.
    EXPECT_EQ(ImageMeta::fromImage(big).length(), 64 * 64 * 4);
    EXPECT_FALSE(ImageMeta::fromBytes(QByteArray("junk")).has_value());
    EXPECT_EQ(ImageMeta::fromPixel(*ImageEx::toPixels(big), 64, 64)->image.size(), QSize(64, 64));
}

TEST(Images, AssetKeysMapToCompiledResources) {
    EXPECT_EQ(assetResourcePath(QStringLiteral("assets/json/a.json")),
              QStringLiteral(":/assets/json/a.json"));
    // The packages folder and the package name are cut off, because compiled resources start at
    // assets. The logo key below loses packages/qt in the same way.
    EXPECT_EQ(assetResourcePath(QStringLiteral("packages/kx_module/assets/png/x.png")),
              QStringLiteral(":/assets/png/x.png"));
    // Qt's own compiled-in logo stands in for an asset.
    EXPECT_FALSE(loadAssetImage(QStringLiteral("packages/qt/qt-project.org/qmessagebox/images/qtlogo-64.png"))
                     .isNull());
    EXPECT_TRUE(loadAssetImage(QString()).isNull());
    // Read by the format its name gives, an SVG through its plug-in.
    EXPECT_FALSE(loadAssetImage(QStringLiteral("assets/svg/add_doodle.svg")).isNull());
    EXPECT_TRUE(loadAssetImage(QStringLiteral("assets/svg/missing.svg")).isNull());
    EXPECT_FALSE(loadAssetString(QStringLiteral("missing.json")).has_value());
}

TEST(Images, CaptureGrabsTheWidget) {
    // A widget can be created only once a QApplication exists. The label is never shown, so the
    // capture must work without a visible window.
    test::ensureApp();
    QLabel label(QStringLiteral("x"));
    label.resize(30, 20);
    EXPECT_EQ(captureImage(&label).size(), QSize(30, 20));
    EXPECT_TRUE(captureImage(nullptr).isNull());
}

// Runs split over the pool cover every item once; with every pool thread held by other work the
// caller does them all itself, instead of waiting for a thread to come free.
TEST(ParallelRunsTest, EveryItemOnceAlsoWithEveryPoolThreadBusy) {
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy pool" : "idle pool");
        QThreadPool* pool = QThreadPool::globalInstance();
        QSemaphore started;
        QSemaphore release;
        const int held = busy ? pool->maxThreadCount() : 0;
        for (int i = 0; i < held; ++i)
            pool->start([&] {
                started.release();
                release.acquire();
            });
        // Waits until every blocker is really running. Without this the pool might still have a
        // thread free when the runs start. With nothing held it returns at once.
        started.acquire(held);
        // Runs may end up on different threads, so the counters are atomic. 10007 is not a
        // multiple of 100, which leaves a short last run: 100 full runs and one of 7 items.
        std::vector<std::atomic<int>> seen(10007);
        std::atomic<int> callerRuns = 0;
        const auto caller = std::this_thread::get_id();
        // Runs are half-open, from inclusive and to exclusive. If the caller waited for a pool
        // thread here, the busy round would hang, since the blockers are released only afterwards.
        kx::ParallelRuns::each(seen.size(), 100, [&](std::size_t from, std::size_t to) {
            if (std::this_thread::get_id() == caller) ++callerRuns;
            for (std::size_t i = from; i < to; ++i) ++seen[i];
        });
        release.release(held);
        // The blockers use the two local semaphores, so they must have ended before this round's
        // scope closes.
        pool->waitForDone();
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const std::atomic<int>& n) { return n == 1; }));
        if (busy) {
            // With no thread free, the caller takes all 101 runs. In the idle round the share
            // depends on scheduling, so it is not checked.
            EXPECT_EQ(callerRuns, 101);
        }
    }
}
