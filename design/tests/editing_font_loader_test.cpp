/*
 * Tests how a missing font family gets from a web service into the cache and from there into the
 * application. A local HTTP server plays the service: the fixture stores its address under the
 * loader's setting, and a loader first asks for a stylesheet and then for the font file it names.
 * The tests count the requests received and look into a temporary cache folder. They also cover
 * which addresses may be asked and how family names become file names.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "design/editing/font_family_loader.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/tests/http_test_server.h"
#include "test_support/wait_until.h"

namespace kx {
namespace {

// Gives an empty array where this system font is not installed; the test that needs it then skips
// itself.
QByteArray fixtureFont() {
    QFile file(QStringLiteral("/usr/share/fonts/truetype/lato/Lato-Regular.ttf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FontFamilyLoaderTest : public ::testing::Test {
protected:
    QTemporaryDir cache;
    test::HttpTestServer server;

    void SetUp() override {
        initQvs();
        // Must be stored before a loader is asked for a family, so that requests go to the local
        // server.
        qvsPut(QString::fromLatin1(FontFamilyLoader::kFontServiceUrl), server.url());
    }
    // The setting lives outside the fixture and would otherwise keep pointing at a server that is
    // gone.
    void TearDown() override { qvsDelete(QString::fromLatin1(FontFamilyLoader::kFontServiceUrl)); }

    // Sets up both steps of a fetch: a stylesheet whose src points back at this server, and the
    // bytes behind that address. The stylesheet is well formed even when the font bytes are not.
    void serveFont(const QByteArray& font) {
        const QByteArray css = "@font-face { font-family: 'X'; src: url(" +
                               server.url("/files/x.ttf").toLatin1() + ") format('truetype'); }";
        test::HttpTestServer::Route sheet;
        sheet.body = css;
        server.route("/css2", sheet);
        test::HttpTestServer::Route file;
        file.body = font;
        server.route("/files/x.ttf", file);
    }
    // Waits for the loader's future and returns its answer, so false means that the family could
    // not be provided.
    bool ensure(FontFamilyLoader& loader, const QString& family) {
        QFuture<bool> done = loader.ensureFamily(family);
        EXPECT_TRUE(waitForFuture(done));
        return done.result();
    }
};

TEST_F(FontFamilyLoaderTest, AMissingFamilyIsFetchedOnceAndLoadedFromTheCacheAfterwards) {
    const QByteArray font = fixtureFont();
    if (font.isEmpty()) GTEST_SKIP() << "no font file to serve";
    serveFont(font);
    const QString family = QStringLiteral("Great Vibes Test");
    {
        FontFamilyLoader loader;
        loader.setCacheFolder(cache.path());
        EXPECT_TRUE(ensure(loader, family));
        EXPECT_TRUE(loader.isAvailable(family));
        EXPECT_TRUE(QFile::exists(loader.cacheFilePath(family)));
        // One request for the stylesheet and one for the font file.
        ASSERT_EQ(server.received().size(), 2);
        // The spaces of the family name travel as plus signs in the query.
        EXPECT_TRUE(server.received()[0].path.contains("family=Great+Vibes+Test"));
    }
    FontFamilyLoader later;
    later.setCacheFolder(cache.path());
    // A new loader on the same folder finds the one file the first loader wrote.
    EXPECT_EQ(later.loadCachedFamilies(), 1);
    EXPECT_TRUE(ensure(later, family));
    // Still the same two requests, so the second loader was served from the cache.
    EXPECT_EQ(server.received().size(), 2);
}

TEST_F(FontFamilyLoaderTest, AnswersThatAreNoFontLeaveNothingBehind) {
    // The stylesheet is fine and the file behind it is HTML, so the refusal has to come from
    // looking at the font data. Nothing may be cached, or a later start would pick the bad file
    // up.
    serveFont("<html>nothing here</html>");
    FontFamilyLoader loader;
    loader.setCacheFolder(cache.path());
    const QString family = QStringLiteral("Pacifico Test");
    EXPECT_FALSE(ensure(loader, family));
    EXPECT_FALSE(loader.isAvailable(family));
    EXPECT_FALSE(QFile::exists(loader.cacheFilePath(family)));
}

TEST_F(FontFamilyLoaderTest, OnlyTlsOrThisMachineIsAsked) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Plain http passes for this machine alone; other schemes are refused even there.
    const Case cases[] = {
        {"https://fonts.example.org/css2", true},
        {"http://127.0.0.1:8080/css2", true},
        {"http://localhost/x", true},
        {"http://fonts.example.org/css2", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAllowedFontUrl(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;

    // Replaces the address stored by SetUp() with one the rule refuses, to see that ensureFamily()
    // answers false for it.
    qvsPut(QString::fromLatin1(FontFamilyLoader::kFontServiceUrl),
           QStringLiteral("http://fonts.example.org"));
    FontFamilyLoader loader;
    loader.setCacheFolder(cache.path());
    EXPECT_FALSE(ensure(loader, QStringLiteral("Monoton Test")));
}

TEST_F(FontFamilyLoaderTest, FamilyNamesNeverSteerTheCachePath) {
    FontFamilyLoader loader;
    loader.setCacheFolder(cache.path());
    for (const QString& family : {QStringLiteral("../../etc/passwd"), QStringLiteral("/abs/olute"),
                                  QStringLiteral("a\\b:c"), QStringLiteral("Noto Sans SC")}) {
        const QFileInfo info(loader.cacheFilePath(family));
        // The file must lie directly in the cache folder, so separators and parent steps in a name
        // may not survive as path parts.
        EXPECT_EQ(info.absolutePath(), QFileInfo(cache.path()).absoluteFilePath()) << family.toStdString();
    }
    // Replacing the slash with an underscore alone would give both names one file, and one family
    // would load the other's font.
    EXPECT_NE(loader.cacheFilePath(QStringLiteral("a/b")), loader.cacheFilePath(QStringLiteral("a_b")));
}

TEST_F(FontFamilyLoaderTest, PackagedFamiliesNeedNoFetch) {
    FontFamilyLoader loader;
    loader.setCacheFolder(cache.path());
    EXPECT_TRUE(ensure(loader, QStringLiteral("Lato")));
    EXPECT_TRUE(server.received().isEmpty());
    // Adding or removing a family in the list means changing this number.
    EXPECT_EQ(FontFamilyLoader::fontFamilies().size(), 23);
}

}  // namespace
}  // namespace kx
