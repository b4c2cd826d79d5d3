/*
 * Tests shareAppLog() from the files on disk to the finished zip archive. The fixture works in a
 * temporary root and replaces two global hooks: the share presenter, which records the path of the
 * archive, and the failure hook, which records the message. A test prepares files, calls share()
 * and opens the recorded archive with sharedEntries() to compare names and bytes. The last test
 * covers findGcodeFiles() by itself and needs none of this.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

#include "foundation/log_share/share_app_log.h"
#include "foundation/platform/share_string_ex.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/tests/temp_root.h"
#include "foundation/tests/zip_test_util.h"
#include "foundation/util/file_folders.h"
#include "foundation/zip/zip_ex.h"

using namespace kx;

namespace {

class ShareAppLogTest : public TempRootTest {
protected:
    void SetUp() override {
        test::ensureApp();
        TempRootTest::SetUp();
        // The hooks are global, and the replacements below capture this fixture, so the old ones
        // are saved here and put back in TearDown().
        savedPresenter = ShareStringEx::sharePresenter();
        savedFailure = shareAppLogFailureHook();
        ShareStringEx::sharePresenter() = [this](const QString& path, QWidget*) {
            shared << path;
            // Answers at once with success, so no share dialog opens and the future from
            // shareAppLog() can finish.
            return QtFuture::makeReadyFuture(ShareResult{ShareResult::Status::success, {}});
        };
        shareAppLogFailureHook() = [this](const QString& message) { failures << message; };
        clearTempShareLogPath();
        initQvs();
    }
    void TearDown() override {
        // The store is closed before the base class takes its temporary root down.
        QvsBox::instance().close();
        ShareStringEx::sharePresenter() = savedPresenter;
        shareAppLogFailureHook() = savedFailure;
        clearTempShareLogPath();
        TempRootTest::TearDown();
    }

    QString at(const QString& relative) const { return QDir(root()).filePath(relative); }

    bool share() {
        QFuture<bool> done = shareAppLog();
        EXPECT_FALSE(test::waitFailed(done));
        return done.result();
    }

    QMap<QString, QByteArray> sharedEntries() {
        QMap<QString, QByteArray> entries;
        EXPECT_EQ(shared.size(), 1);
        // Without a shared archive the expectation above has already failed; returning here keeps
        // first() from being called on an empty list.
        if (shared.isEmpty()) return entries;
        EXPECT_FALSE(test::waitFailed(ZipEx::readZipFile(shared.first(), [&](const ZipArchive& archive) {
            for (const ZipArchiveFile& file : archive.files())
                entries.insert(file.name, file.readBytes().value_or(""));
        })));
        return entries;
    }

    QStringList shared;
    QStringList failures;
    ShareStringEx::SharePresenter savedPresenter;
    std::function<void(const QString&)> savedFailure;
};

}  // namespace

TEST_F(ShareAppLogTest, FreshFolderGivesLogAndProjectFoldersAndTheSettings) {
    ASSERT_TRUE(share());
    EXPECT_TRUE(failures.isEmpty());
    ASSERT_EQ(shared.size(), 1);
    const QFileInfo zip(shared.first());
    EXPECT_EQ(zip.absolutePath(), QFileInfo(cacheDirectory()).absoluteFilePath());
    // The name is LOG, two parts without underscores, then date, time and milliseconds, all joined
    // by underscores.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^LOG_[^_]+_[^_]+_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_\d{3}\.zip$)"))
            .match(zip.fileName())
            .hasMatch())
        << zip.fileName().toStdString();
    const QMap<QString, QByteArray> entries = sharedEntries();
    // A trailing slash marks a folder entry, so both folders are in the archive even when empty.
    // QMap sorts its keys, which gives this order.
    EXPECT_EQ(entries.keys(), QStringList({".project/", "log/", "qvs.json"}));
    // The settings as JSON indented by two blanks; the first start stored the device uuid.
    const QString json = QString::fromUtf8(entries.value("qvs.json"));
    EXPECT_TRUE(json.startsWith("{\n  \"deviceUuid\": \"")) << json.toStdString();
    // Both sides are parsed, so the comparison is about the settings and not about their
    // indentation.
    EXPECT_EQ(nlohmann::json::parse(entries.value("qvs.json").toStdString()),
              nlohmann::json::parse(qvsAll().dump()));
}

TEST_F(ShareAppLogTest, ArchiveHoldsLogsExtrasProjectSettingsAndEveryGcodeFileOnce) {
    test::writeFile(at("log/l.log"), "line\n");
    test::writeFile(at(".project/p.json"), "{}");
    test::writeFile(at("a/b/x.nc"), "G0 X1\n");
    // The explicit length carries the bytes past the zero in the middle, where a plain C string
    // would end; 12 counts the literal's 11 characters and its closing zero. The byte 0xff is not
    // valid UTF-8, so a detour through text would change the content.
    test::writeFile(at("c/x.nc"), QByteArray("G1 \xff\x00 bytes", 12));
    test::writeFile(at("c/notes.txt"), "not G-code");
    // A second folder outside the root is reached by two links, one to a file and one to the whole
    // folder, and the archive must follow neither.
    QTemporaryDir outside;
    test::writeFile(outside.filePath("secret.nc"), "outside");
    QFile::link(outside.filePath("secret.nc"), at("c/link.nc"));
    QFile::link(outside.path(), at("linked-folder"));
    const QString shot = at("ScreenCapture1700000000000.png");
    test::writeFile(shot, "png");
    // Extra files are listed by full path, but stored in the archive under their bare file name.
    tempShareLogPathList() << shot;

    ASSERT_TRUE(share());
    EXPECT_TRUE(tempShareLogPathList().isEmpty());
    const QMap<QString, QByteArray> entries = sharedEntries();
    EXPECT_EQ(entries.value("log/l.log"), "line\n");
    EXPECT_EQ(entries.value(".project/p.json"), "{}");
    EXPECT_EQ(entries.value("ScreenCapture1700000000000.png"), "png");
    EXPECT_TRUE(entries.contains("qvs.json"));
    // Same base name twice: the second goes under its own path; bytes are copied unchanged.
    EXPECT_EQ(entries.value("x.nc"), "G0 X1\n");
    EXPECT_EQ(entries.value("c/x.nc"), QByteArray("G1 \xff\x00 bytes", 12));
    // Nothing reached through a link, nothing that is not G-code.
    for (const QString& name : entries.keys()) {
        EXPECT_FALSE(name.contains("link")) << name.toStdString();
        EXPECT_FALSE(name.contains("secret")) << name.toStdString();
        EXPECT_FALSE(name.contains("notes")) << name.toStdString();
    }
}

TEST_F(ShareAppLogTest, FailedArchiveTellsTheUserAndSharesNothing) {
    // This file is listed but never created, which makes building the archive fail.
    tempShareLogPathList() << at("ScreenCapture-gone.png");
    QFuture<bool> done = shareAppLog();
    ASSERT_FALSE(test::waitFailed(done));
    EXPECT_FALSE(done.result());
    EXPECT_TRUE(shared.isEmpty());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains("ScreenCapture-gone.png")) << failures.first().toStdString();
    // The list is emptied all the same, so one lost screenshot does not spoil the next sharing.
    EXPECT_TRUE(tempShareLogPathList().isEmpty());
    // No half-written archive stays behind in the cache folder.
    EXPECT_TRUE(QDir(cacheDirectory()).entryList({"LOG_*"}, QDir::Files).isEmpty());
}

TEST(GcodeWalk, FindsFilesDepthFirstInNameOrderWithoutLeavingTheFolder) {
    QTemporaryDir dir;
    for (const char* name : {"z.nc", "b/y.nc", "b/a/x.nc", "a/w.nc", "a/v.NC", "a/u.nc.txt"}) {
        test::writeFile(dir.filePath(name), "G0");
    }
    QStringList relative;
    for (const QString& path : findGcodeFiles(dir.path()))
        relative << QDir(dir.path()).relativeFilePath(path);
    // A folder's own files come before its subfolders, so z.nc leads and b/y.nc precedes b/a/x.nc.
    // The suffix must match in case and stand at the end, which leaves out a/v.NC and a/u.nc.txt.
    EXPECT_EQ(relative, QStringList({"z.nc", "a/w.nc", "b/y.nc", "b/a/x.nc"}));
}
