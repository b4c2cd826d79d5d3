/*
 * Tests the log and file helpers on real files below the fixture's root(), and the path and MIME
 * helpers with tables of cases. The log tests write through LogEx and read the files back with
 * lines() or readAll(), so they judge what reached the disk. Table tests print the row's name or
 * input on a mismatch, which tells the failing row.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <thread>
#include <vector>

#include "foundation/file_log/log_ex.h"
#include "foundation/log/l.h"
#include "foundation/tests/temp_root.h"
#include "foundation/util/file_ex.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/file_string_pub_ex.h"
#include "foundation/util/mime_ex.h"

using namespace kx;

namespace {

// Group 1 is the text behind the stamp and its single space.
const QRegularExpression kLogLine(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*)$)"));

QString readAll(const QString& path) {
    // A file that cannot be read counts as empty, so a missing log shows up as a failed
    // expectation on its size or text.
    return FileEx::readStringSync(path).value_or(QString());
}

QStringList lines(const QString& path) {
    QStringList out = readAll(path).split(QLatin1Char('\n'));
    // Splitting "x\n" gives "x" and an empty piece; the piece behind the closing newline is no
    // line. An empty file also splits into one empty piece and so gives no lines.
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

// ASSERT_TRUE returns from this function only, which has to be void for that; the calling test
// goes on after a failure here. The file is closed on return, so its full size is on disk before
// the caller logs.
void fillTo(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

class FileLogTest : public TempRootTest {
protected:
    QString logPath(const QString& name = QStringLiteral("log.log")) const {
        return QDir(root()).filePath(QStringLiteral("log/") + name);
    }
};

}  // namespace

TEST_F(FileLogTest, FoldersLieBelowTheRootAndExist) {
    EXPECT_EQ(fileDirectory(), QDir::cleanPath(root()));
    EXPECT_EQ(cacheDirectory(), fileDirectory());
    const QString nested = fileFolder(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(nested, QDir(root()).filePath(QStringLiteral("a/b")));
    EXPECT_TRUE(QDir(nested).exists());
    EXPECT_EQ(cacheFilePath(QStringLiteral("f.png"), QStringLiteral("c")), QDir(root()).filePath("c/f.png"));
    // Asking for a path inside "c" is enough to create that folder.
    EXPECT_TRUE(QDir(QDir(root()).filePath("c")).exists());
    EXPECT_EQ(FileStringPubEx::filePathOf(QStringLiteral("x.txt"), {}), QDir(root()).filePath("x.txt"));
}

TEST_F(FileLogTest, NewFileFolderIsPrivateToItsOwner) {
    const QString fresh = QDir(root()).filePath(QStringLiteral("fresh/home"));
    setFileDirectoryForTesting(fresh);
    EXPECT_EQ(fileDirectory(), fresh);
    // Leaves out the owner's bits and expects none of the six group and other bits, which means
    // mode 0700 at most.
    EXPECT_EQ(QFileInfo(fresh).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther |
                                                QFile::ExeOther | QFile::WriteGroup | QFile::ExeGroup),
              QFile::Permissions());
}

TEST_F(FileLogTest, WriteToLogAppendsOneTimeStampedLine) {
    LogEx::writeToLog(QStringLiteral("x"));
    const QStringList written = lines(logPath());
    ASSERT_EQ(written.size(), 1);
    const auto match = kLogLine.match(written.first());
    ASSERT_TRUE(match.hasMatch()) << written.first().toStdString();
    EXPECT_EQ(match.captured(1), QStringLiteral("x"));
    // lines() drops the closing newline, so its presence needs a check of its own.
    EXPECT_TRUE(readAll(logPath()).endsWith(QLatin1Char('\n')));
}

TEST_F(FileLogTest, LevelThreeAlsoReachesTheLoggerHookNamingTheCaller) {
    QStringList hooked;
    // The logger is shared by the whole test binary, so the earlier hook is put back, and before
    // the first ASSERT: a failing one returns at once and would leave a hook that refers to the
    // dead list.
    const L::OutputHook previous = L::instance().outputHook();
    L::instance().setOutputHook([&](const QString& line) { hooked << line; });
    LogEx::writeToLog(QStringLiteral("seen"), LogEx::kDefaultLog, 3);
    LogEx::writeToLog(QStringLiteral("quiet"));
    LogEx::writeToErrorLog(QStringLiteral("raw"), 0);
    L::instance().setOutputHook(previous);

    // Of the three writes only the one at level 3 reaches the hook, yet each reaches its file: two
    // lines in the default log, one in error.log.
    ASSERT_EQ(hooked.size(), 1);
    // The match stops at the colon because the line number behind it shifts with edits to this
    // test.
    EXPECT_TRUE(hooked.first().contains(QLatin1String("[foundation/tests/file_log_test.cpp:")));
    EXPECT_TRUE(hooked.first().endsWith(QLatin1String("I->[String]seen")));
    EXPECT_EQ(lines(logPath()).size(), 2);
    EXPECT_EQ(lines(logPath(QStringLiteral("error.log"))).size(), 1);
}

TEST_F(FileLogTest, MultiLineTextKeepsOneTimeStampInFront) {
    LogEx::writeToLog(QStringLiteral("first\nsecond"), QStringLiteral("ble.log"));
    const QStringList written = lines(logPath(QStringLiteral("ble.log")));
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(kLogLine.match(written[0]).hasMatch());
    EXPECT_EQ(written[1], QStringLiteral("second"));
}

TEST_F(FileLogTest, LogRestartsOnlyAfterGrowingPastTwoMebibytes) {
    struct Case {
        const char* name;
        qint64 before;
        bool restarted;
    };
    // The size before the write decides, not the size after it: a file exactly at the limit still
    // takes the new line and grows past it, and only the write after that starts over.
    const Case cases[] = {
        {"below the limit", LogEx::kSizeLimit - 1, false},
        {"exactly at the limit", LogEx::kSizeLimit, false},
        {"one byte over", LogEx::kSizeLimit + 1, true},
    };
    for (const Case& c : cases) {
        // fillTo() opens with WriteOnly, which truncates, so each case starts from its exact size
        // whatever the last one left.
        fillTo(logPath(), c.before);
        LogEx::writeToLog(QStringLiteral("next"));
        const qint64 size = QFileInfo(logPath()).size();
        if (c.restarted) {
            // The stamp takes 23 characters, then come a space, "next" and the newline: 29 bytes.
            // Kept content would be over two mebibytes.
            EXPECT_LT(size, 100) << c.name;
            EXPECT_EQ(lines(logPath()).size(), 1) << c.name;
        } else {
            EXPECT_GT(size, c.before) << c.name;
        }
    }
}

TEST_F(FileLogTest, ConcurrentWritersNeitherInterleaveNorLoseLinesAtTheRestart) {
    // Starting over the limit puts the restart into the middle of the race. The 800 lines of about
    // 41 bytes come to some 33 KB, far below the limit, so one restart is due and a second would
    // lose lines.
    fillTo(logPath(), LogEx::kSizeLimit + 1);
    constexpr int kThreads = 8;
    constexpr int kLines = 100;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                LogEx::writeToLog(QStringLiteral("writer %1 line %2").arg(t).arg(i));
        });
    }
    // The file is read only after every writer has ended, so the count is final.
    for (auto& w : writers) w.join();

    const QStringList written = lines(logPath());
    ASSERT_EQ(written.size(), kThreads * kLines);
    // One digit is enough for writers 0 to 7. Both ends are anchored, so two texts run together on
    // one line fail.
    const QRegularExpression body(QStringLiteral(R"(^writer \d line \d+$)"));
    for (const QString& line : written) {
        const auto match = kLogLine.match(line);
        // Also catches filler that survived the restart: having no newline, it would merge with
        // the first line and leave the count at 800.
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        EXPECT_TRUE(body.match(match.captured(1)).hasMatch()) << line.toStdString();
    }
}

TEST_F(FileLogTest, AppendToFileOfAPlainNameWritesTheBareText) {
    // With false as the last argument neither a stamp nor a newline is added, so two calls give
    // "ab".
    LogEx::appendToFile(QStringLiteral("a"), QStringLiteral("plain.txt"), QStringLiteral("out"), false);
    LogEx::appendToFile(QStringLiteral("b"), QStringLiteral("plain.txt"), QStringLiteral("out"), false);
    EXPECT_EQ(readAll(QDir(root()).filePath("out/plain.txt")), QStringLiteral("ab"));
}

TEST_F(FileLogTest, AppendToFileWritesBytesAndPictures) {
    // The last argument is true here, yet the file holds just the two bytes: byte content gets no
    // time stamp.
    const auto bytes = LogEx::appendToFile(QByteArray("\x01\x02", 2), QStringLiteral("b.log"), {}, true);
    EXPECT_TRUE(bytes.ok());
    EXPECT_EQ(FileEx::readBytesSync(bytes.path), QByteArray("\x01\x02", 2));

    QImage image(3, 2, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    const auto png = LogEx::appendToFile(image, QStringLiteral("p.png"), {}, false);
    ASSERT_TRUE(png.ok());
    // Decoding the file to the same size shows that a whole picture was written; its colour is not
    // compared.
    EXPECT_EQ(FileEx::toImage(png.path).size(), QSize(3, 2));
}

TEST_F(FileLogTest, WriteToFileReplacesTheContentUnchanged) {
    const QString path = QDir(root()).filePath(QStringLiteral("project.json"));
    // Longer than the new content on purpose: a write that did not truncate would leave the old
    // tail behind.
    ASSERT_TRUE(FileEx::writeString(path, QStringLiteral("old content that is longer")));
    const auto result = LogEx::writeToFile(QStringLiteral("{}"), path);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(readAll(path), QStringLiteral("{}"));

    // Without a path the function picks the name itself, so only the folder can be checked.
    const auto named = LogEx::writeToFile(QStringLiteral("t"));
    EXPECT_TRUE(named.ok());
    EXPECT_EQ(QFileInfo(named.path).absolutePath(), QDir::cleanPath(root()));
}

TEST_F(FileLogTest, WriteToFileReportsAFailedWrite) {
    // A plain file where a folder is needed makes creating the folder fail for any user, while
    // missing permissions would not stop root.
    const QString blocker = QDir(root()).filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(FileEx::writeString(blocker, QStringLiteral("a file, not a folder")));
    const auto result = LogEx::writeToFile(QStringLiteral("x"), blocker + QStringLiteral("/inside.json"));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains(QStringLiteral("cannot create the folder")))
        << result.error.toStdString();
    // A failing log write does not fail its caller either.
    EXPECT_NO_THROW(LogEx::appendToFile(QStringLiteral("x"), QStringLiteral("inside.log"),
                                        QStringLiteral("blocker"), true));
}

TEST(FileStringPubEx, BasenameCutsTheQueryOfUrlsOnly) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Only inputs with a URL scheme lose the part from the question mark on. In a plain path it
    // may belong to the name, so "what?.png" stays whole. A trailing slash is passed over, giving
    // "dir" and not an empty name.
    const Case cases[] = {
        {"a/b/c.png", "c.png"},
        {"https://host/a/b/c.png?x=1", "c.png"},
        {"http://host/c.png", "c.png"},
        {"file:///tmp/c.png?x", "c.png"},
        {"a/b/what?.png", "what?.png"},
        {"/abs/dir/", "dir"},
        {"name", "name"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileStringPubEx::basename(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
    }
}

TEST(FileStringPubEx, FileTurnsFileUrlsIntoPathsAndJoinsParents) {
    // The URL's percent-encoding is decoded on the way, so %20 becomes a space.
    EXPECT_EQ(FileStringPubEx::file(QStringLiteral("file:///tmp/a%20b.png")), QStringLiteral("/tmp/a b.png"));
    EXPECT_EQ(FileStringPubEx::file(QStringLiteral("c.png"), QStringLiteral("/x")),
              QStringLiteral("/x/c.png"));
    EXPECT_EQ(FileStringPubEx::join(QStringLiteral("/x"), QStringLiteral("y")), QStringLiteral("/x/y"));
}

TEST(MimeEx, TypesComeFromTheExtension) {
    struct Case {
        const char* input;
        const char* expected;  // nullptr: no type
    };
    // The query must not hide the extension, as "pic.jpg?size=2" shows. A missing and an unknown
    // extension both give no type, not a general one such as application/octet-stream.
    const Case cases[] = {
        {"a/b.png", "image/png"},         {"https://h/x/pic.jpg?size=2", "image/jpeg"},
        {"drawing.svg", "image/svg+xml"}, {"notes.txt", "text/plain"},
        {"noextension", nullptr},         {"weird.zzzqqq", nullptr},
    };
    for (const Case& c : cases) {
        const auto type = MimeEx::mimeType(QString::fromUtf8(c.input));
        if (c.expected) {
            // Comparing whole optionals makes a missing type an ordinary mismatch instead of an
            // access to an empty optional.
            EXPECT_EQ(type, std::optional<QString>(QString::fromUtf8(c.expected))) << c.input;
        } else {
            EXPECT_FALSE(type.has_value()) << c.input;
        }
    }
}

TEST(MimeEx, KindTestsAcceptCurrentAndOlderNames) {
    // Upper case shows that the comparison ignores case.
    EXPECT_TRUE(MimeEx::isImageMimeType(QStringLiteral("IMAGE/PNG")));
    EXPECT_TRUE(MimeEx::isSvgMimeType(QStringLiteral("image/svg+xml")));
    EXPECT_FALSE(MimeEx::isSvgMimeType(QStringLiteral("image/png")));
    EXPECT_TRUE(MimeEx::isTextMimeType(QStringLiteral("text/plain")));
    // Both the font/ names and the application/x-font- ones have to pass, while font/woff2 below
    // must not, so testing for the prefix "font/" would not do.
    for (const char* font : {"font/ttf", "font/otf", "application/x-font-ttf", "application/x-font-otf"}) {
        EXPECT_TRUE(MimeEx::isFontMimeType(QString::fromUtf8(font))) << font;
    }
    EXPECT_FALSE(MimeEx::isFontMimeType(QStringLiteral("font/woff2")));
    EXPECT_TRUE(MimeEx::isHttpUrl(QStringLiteral("https://x")));
    EXPECT_FALSE(MimeEx::isHttpUrl(QStringLiteral("ftp://x")));
    EXPECT_TRUE(MimeEx::isLocalUrl(QStringLiteral("file:///x")));
}
