/*
 * Writes zips with ZipFileEncoder and ZipListEx, reads them back with ZipEx::readZipFile, and
 * checks names, contents and refusals. The fixture gives each of its tests a temporary directory
 * of its own. Reading and list zipping hand back futures, so the tests wait on them before looking
 * at anything a callback stored by reference. Archives that the encoder would not produce are
 * built with libzip directly.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include "foundation/tests/zip_test_util.h"
#include "foundation/zip/zip_entry_name.h"
#include "foundation/zip/zip_ex.h"
#include "foundation/zip/zip_exception.h"
#include "foundation/zip/zip_file_encoder.h"
#include "foundation/zip/zip_list_ex.h"

using namespace kx;

namespace {

class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApp();
        // A fatal failure in SetUp keeps the test body from running, so no test writes to an
        // invalid directory.
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // A zip written with libzip directly, so names and sizes our encoder refuses can be planted.
    void writeRawZip(const QString& zipPath, const QList<QPair<QByteArray, QByteArray>>& entries) {
        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        for (const auto& [name, bytes] : entries) {
            // The final 0 means libzip neither copies nor frees the buffer, so the entries must
            // stay alive until zip_close has read them.
            zip_source_t* src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
            // Without an overwrite flag a repeated name is an error, reported as a negative index.
            ASSERT_GE(zip_file_add(z, name.constData(), src, 0), 0) << name.constData();
        }
        // libzip reads the sources and writes the file here, so write errors surface at this call
        // rather than in the loop.
        ASSERT_EQ(zip_close(z), 0);
    }

    // Deletes the directory with its contents when the fixture is destroyed after each test.
    QTemporaryDir dir;
};

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix from which Qt could derive it.
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

TEST_F(ZipArchiveTest, TextBytesImagesAndFoldersSurviveARoundTrip) {
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 255));
    // A half-transparent pixel would expose a lost or premultiplied alpha channel, which the
    // opaque fill cannot.
    image.setPixelColor(3, 2, QColor(255, 0, 0, 128));
    // The explicit length is needed: the first byte is zero, and a constructor measuring a C
    // string would give an empty array.
    QByteArray binary("\x00\x01\xff\xfe\r\n\x1a", 7);
    // Mixes a non-ASCII start with both line endings, so any newline translation would break the
    // comparison.
    const QString text = QStringLiteral("é 日志\nline two\r\n");
    test::writeFile(path("src/project/a.json"), "{\"a\":1}");
    test::writeFile(path("src/project/sub/b.nc"), "G0 X1\n");
    // Holds no files, so it can only show up in the archive through a folder entry of its own.
    QDir().mkpath(path("src/project/empty"));

    ZipFileEncoder encoder;
    encoder.create(path("out.zip"));
    ZipFileEncoderEx::writeString(encoder, text, "text.txt");
    encoder.addBytes("bytes.bin", binary);
    encoder.addBytes("pic.png", pngBytes(image));
    EXPECT_EQ(encoder.addDirectory(path("src/project")), "project/");
    // Closing comes before the read, which opens the same path.
    encoder.close();

    QStringList names;
    bool ran = false;
    QFuture<bool> read = ZipEx::readZipFile(path("out.zip"), [&](const ZipArchive& archive) {
        // Checked after the wait, since the expectations in this callback would otherwise pass
        // unnoticed if it were never called.
        ran = true;
        for (const ZipArchiveFile& f : archive.files()) names << f.name;
        EXPECT_EQ(archive.findFile("text.txt")->readString(), text);
        EXPECT_EQ(archive.findFile("bytes.bin")->readBytes(), binary);
        std::optional<QImage> back = archive.readImage(QStringLiteral("pic.png"));
        // Returns from the lambda alone, which guards the dereference below; the checks after the
        // wait still run.
        ASSERT_TRUE(back.has_value());
        // QImage equality also looks at the format, and the PNG reader may choose another one, so
        // both sides are brought to ARGB32.
        EXPECT_EQ(back->convertToFormat(QImage::Format_ARGB32), image);
        EXPECT_EQ(archive.findFile("project/sub/b.nc")->readBytes(), QByteArray("G0 X1\n"));
        // A folder has no content; a missing or unnamed entry is no image.
        EXPECT_FALSE(archive.findFile("project/")->readBytes().has_value());
        EXPECT_FALSE(archive.findFile("project/")->readString().has_value());
        EXPECT_FALSE(archive.readImage(std::nullopt).has_value());
        EXPECT_FALSE(archive.readImage(QStringLiteral("nope.png")).has_value());
        EXPECT_FALSE(archive.findFile("text.txt")->readImage().has_value());
    });
    ASSERT_FALSE(test::waitFailed(read));
    EXPECT_TRUE(read.result());
    EXPECT_TRUE(ran);
    EXPECT_TRUE(names.contains("project/empty/"));
    EXPECT_TRUE(names.contains("project/a.json"));
}

TEST_F(ZipArchiveTest, TextIsDecodedAsUtf8NotOneBytePerCharacter) {
    // These two bytes are the UTF-8 form of U+00E9. Decoded properly they give one character;
    // taken byte by byte they would give two.
    writeRawZip(path("utf8.zip"), {{"t.txt", QByteArray("\xc3\xa9")}});
    std::optional<QString> text;
    ASSERT_FALSE(test::waitFailed(ZipEx::readZipFile(path("utf8.zip"), [&](const ZipArchive& archive) {
        text = archive.findFile("t.txt")->readString();
    })));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), 1);
    EXPECT_EQ(*text, QString(QChar(0xe9)));
}

TEST_F(ZipArchiveTest, DuplicateNamesGetANumberInsteadOfFailing) {
    test::writeFile(path("a/x.nc"), "one");
    test::writeFile(path("b/x.nc"), "two");
    QDir().mkpath(path(".project"));
    ZipFileEncoder encoder;
    encoder.create(path("dup.zip"));
    EXPECT_EQ(encoder.addFile(path("a/x.nc")), "x.nc");
    // The number goes before the extension and counts up per name: x.nc, x (2).nc, x (3).nc. The
    // source folders a and b play no part, as just the last path component is used.
    EXPECT_EQ(encoder.addFile(path("b/x.nc")), "x (2).nc");
    EXPECT_EQ(encoder.addBytes("x.nc", "three"), "x (3).nc");
    EXPECT_EQ(encoder.addDirectory(path(".project")), ".project/");
    // The leading dot does not start an extension here, so the number follows the whole name and
    // precedes the slash.
    EXPECT_EQ(encoder.addDirectory(path(".project")), ".project (2)/");
    encoder.close();

    QMap<QString, QByteArray> content;
    ASSERT_FALSE(test::waitFailed(ZipEx::readZipFile(path("dup.zip"), [&](const ZipArchive& archive) {
        // Folder entries have no bytes, hence the fallback to an empty value.
        for (const ZipArchiveFile& f : archive.files()) content[f.name] = f.readBytes().value_or("");
    })));
    EXPECT_EQ(content["x.nc"], "one");
    EXPECT_EQ(content["x (2).nc"], "two");
    EXPECT_EQ(content["x (3).nc"], "three");
}

TEST_F(ZipArchiveTest, UnsafeOrOversizedArchivesAreRefusedBeforeTheActionRuns) {
    struct Case {
        const char* name;
        QByteArray entry;
        qint64 size;
        const char* reason;
    };
    // The nested case goes down one level and up two, ending above the root. The name cases carry
    // 3 bytes, far below the limit, so the name alone can cause the refusal.
    const Case cases[] = {
        {"parent", "../evil.txt", 3, "unsafe"}, {"nested parent", "a/../../evil.txt", 3, "unsafe"},
        {"absolute", "/etc/evil", 3, "unsafe"}, {"backslash parent", "a\\..\\..\\evil.txt", 3, "unsafe"},
        {"drive", "C:/evil.txt", 3, "unsafe"},  {"oversized", "big.bin", 2 * 1024 * 1024, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString zipPath = path(QStringLiteral("%1.zip").arg(c.name));
        // A harmless entry comes first, so this also shows that one bad entry rejects the whole
        // archive.
        writeRawZip(zipPath, {{"ok.txt", "fine"}, {c.entry, QByteArray(c.size, 'x')}});
        bool ran = false;
        // The limit is 1 MiB, while the oversized entry has 2 MiB.
        QFuture<bool> read = ZipEx::readZipFile(
            zipPath, [&](const ZipArchive&) { ran = true; }, 1024 * 1024);
        // Waits for the future, so the value of ran is final when it is checked.
        const QString failure = test::failureText(read);
        EXPECT_TRUE(failure.contains(QLatin1String(c.reason))) << failure.toStdString();
        EXPECT_FALSE(ran);
    }
}

TEST_F(ZipArchiveTest, MissingOrBrokenArchivesFailTheRead) {
    // Begins with the letters of a zip signature but has none of the records a reader needs.
    test::writeFile(path("broken.zip"), "PK not really a zip");
    for (const QString& name : {QStringLiteral("absent.zip"), QStringLiteral("broken.zip")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(test::waitFailed(ZipEx::readZipFile(path(name), [](const ZipArchive&) {})));
    }
}

TEST_F(ZipArchiveTest, ZippingAPathThatDoesNotExistFailsAndLeavesNoFile) {
    test::writeFile(path("log/l.log"), "x");
    // The existing folder comes first, so the missing path is not the first thing the job meets,
    // and still no output may remain.
    QFuture<void> zipped = ZipListEx::zip({path("log"), path("missing.png")}, path("out.zip")).start();
    EXPECT_TRUE(test::failureText(zipped).contains("missing.png"));
    EXPECT_FALSE(QFileInfo::exists(path("out.zip")));
}

TEST_F(ZipArchiveTest, ZippingAddsFoldersFilesAndTheActionsEntriesInOrder) {
    test::writeFile(path("log/l.log"), "l");
    test::writeFile(path("shot.png"), "png");
    QFile::link(path("shot.png"), path("log/link.png"));
    QFuture<void> zipped =
        ZipListEx::zip({path("log"), path("shot.png")}, path("out.zip"), [](ZipFileEncoder& e) {
            ZipFileEncoderEx::writeString(e, "{}", "qvs.json");
        }).start();
    // Comparing the text rather than a flag prints the exception message when zipping fails.
    ASSERT_EQ(test::failureText(zipped), QString());
    QStringList names;
    ASSERT_FALSE(test::waitFailed(ZipEx::readZipFile(path("out.zip"), [&](const ZipArchive& archive) {
        for (const ZipArchiveFile& f : archive.files()) names << f.name;
    })));
    // The symbolic link inside the folder is left out.
    EXPECT_EQ(names, QStringList({"log/", "log/l.log", "shot.png", "qvs.json"}));
}

TEST(ZipEntryName, OnlyRelativePathsBelowTheRootAreSafe) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Two dots matter only as a whole segment, so "a..b/c" passes. "a/../b" is refused although it
    // would resolve below the root. Empty and single-dot segments fail too, but one trailing slash
    // is allowed for folders.
    const Case cases[] = {
        {"a.txt", true},   {"log/", true},  {".project/a.json", true},
        {"a..b/c", true},  {"", false},     {"../a", false},
        {"a/../b", false}, {"a/..", false}, {"/a", false},
        {"a\\b", false},   {"C:a", false},  {"a//b", false},
        {"./a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ZipEntryName::isSafe(QString::fromUtf8(c.name)), c.safe) << c.name;
}
