/*
 * Checks the firmware upgrade from version comparison to the transfer to the engraver. The rules
 * for versions, hosts and file names are tested on FirmwareCheckEx alone. The flow tests place the
 * device's version and the announced package in the shared TqHelper state, list localhost as an
 * allowed host and serve the image from a local TLS server; signals and the server's request count
 * show the outcome. Because the state and the stored host list outlive a test, prepare and cleanup
 * reset them around each one. The last test goes through the settings page and a simulated
 * engraver.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "app/settings/firmware_upgrade_flow.h"
#include "app/settings/settings.h"
#include "app/settings/settings_host.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_widgets.h"
#include "app/tests/log_capture.h"
#include "app/tests/settings_tls_server.h"
#include "device/device_model.h"
#include "device/net/dov_service_settings.h"
#include "device/net/dov_version_bean.h"
#include "device/tests/sim_fixture.h"
#include "device/tests/tq_status_fixture.h"
#include "device/tq_helper.h"
#include "foundation/log/l.h"
#include "foundation/store/qvs_ex.h"
#include "test_support/wait_until.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/widget_ex/tap_area.h"

namespace kx {
namespace {

// Gives the hex digits in lower case; DownloadOutcomes passes one digest in upper case to show
// that the comparison ignores case.
QString md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Each byte follows from its index (11, 48, 85 and so on), and as 37 is odd the pattern repeats
// only after 256 bytes. Bytes that are shifted or swapped therefore show up when the received
// image is compared.
QByteArray firmwareImage(int size) {
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i) image[i] = char((i * 37 + 11) & 0xFF);
    return image;
}

// Publishes a version response with a single package or, without a pkgversion, one with an empty
// package list. An empty list is not the same as having no response, which is a null versionBean.
void announce(std::optional<int> pkgversion, const QString& url = {}, const QString& file = {},
              std::optional<QString> md5 = std::nullopt) {
    auto bean = std::make_shared<DovVersionBean>();
    if (pkgversion) {
        ListVer entry;
        entry.pkgversion = *pkgversion;
        entry.pkgurl = url;
        entry.storeFileName = file;
        entry.pkgmd5 = md5;
        bean->applist << entry;
    }
    test::TqStatusFixture::set(TqHelper::versionBean, bean);
}

// This is no testing::Test itself, so it can be mixed into FirmwareFlow and also into a fixture
// that already has a Test base, as FirmwareUpgradeOnSim does.
class FirmwareFlowBase {
protected:
    void prepare() {
        initQvs();
        test::TqStatusFixture::reset();
        test::TqStatusFixture::set(TqHelper::versionBean, nullptr);
        // Downloads are refused for hosts outside this list, so the local server's name has to be
        // on it.
        SettingsKeys::setFirmwareHosts({QStringLiteral("localhost")});
    }
    // The announcement and the host list are not members of the fixture and would otherwise reach
    // the next test.
    void cleanup() {
        test::TqStatusFixture::set(TqHelper::versionBean, nullptr);
        QvsStringEx::qvsDelete(SettingsKeys::kFirmwareHostsKey);
    }

    // Runs the check and, when it downloads, waits for the download to end.
    void checkAndSettle(FirmwareUpgradeFlow& flow) {
        flow.checkFirmware();
        // When nothing is fetched, isDownloading is already false and the wait ends at once.
        ASSERT_TRUE(waitUntil([&] { return !flow.isDownloading(); }));
    }

    // Reports the reason here with ADD_FAILURE, which does not stop the test; the caller stops it
    // by asserting on the returned bool.
    bool startServer() {
        QString error;
        server = std::make_unique<test::LocalTlsServer>();
        if (server->start(&error)) return true;
        ADD_FAILURE() << error.toStdString();
        return false;
    }

    std::unique_ptr<test::LocalTlsServer> server;
};

class FirmwareFlow : public ::testing::Test, protected FirmwareFlowBase {
protected:
    void SetUp() override { prepare(); }
    void TearDown() override { cleanup(); }
};

// Dropping the dots gives a number that can be compared with the announced integer: "1.0.5"
// becomes 105. Text that is not a number, empty text and an absent version give nullopt rather
// than 0, so they cannot pass for an old version.
TEST(FirmwareCheckEx, VersionsReadWithoutTheirDots) {
    EXPECT_EQ(FirmwareCheckEx::versionNumber(QStringLiteral("1.0.5")), 105);
    EXPECT_EQ(FirmwareCheckEx::versionNumber(QStringLiteral("2.10")), 210);
    EXPECT_EQ(FirmwareCheckEx::versionNumber(QStringLiteral("v1.0")), std::nullopt);
    EXPECT_EQ(FirmwareCheckEx::versionNumber(QString()), std::nullopt);
    EXPECT_EQ(FirmwareCheckEx::versionNumber(std::nullopt), std::nullopt);
}

TEST(FirmwareCheckEx, OnlyHttpsFromAListedHost) {
    const QStringList hosts{QStringLiteral("fw.example.com")};
    // The scheme must be https and the whole host must match, in any letter case and on any port.
    // A listed name that is only the beginning of a longer host does not count, and the last row
    // has no scheme, so QUrl reads it as a relative path without a host.
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://fw.example.com/pkg/a.bin", true},
        {"https://FW.Example.com:8443/a.bin", true},
        {"http://fw.example.com/a.bin", false},
        {"https://evil.example.com/a.bin", false},
        {"https://fw.example.com.evil.net/a.bin", false},
        {"file:///fw.example.com/a.bin", false},
        {"fw.example.com/a.bin", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirmwareCheckEx::isAllowedDownload(QUrl(QString::fromLatin1(c.url)), hosts), c.allowed)
            << c.url;
    // An empty list allows no host at all, rather than every host.
    EXPECT_FALSE(FirmwareCheckEx::isAllowedDownload(QUrl("https://fw.example.com/a.bin"), {}));
}

TEST(FirmwareCheckEx, SavedNameStaysInsideTheCache) {
    // The name is what follows the last slash of the decoded path, so "..%2F..%2Fevil.bin" leaves
    // evil.bin and the query plays no part. Other characters than those kept here become "_", one
    // for each character and not for each byte: the six escaped bytes of the last row are two
    // characters. Leading dots are dropped, and firmware.bin stands in when nothing remains.
    struct Case {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://h/pkg/KX_fw-1.0.6.bin", "KX_fw-1.0.6.bin"},
        {"https://h/pkg/fw.bin?x=/../../etc", "fw.bin"},
        {"https://h/pkg/..%2F..%2Fevil.bin", "evil.bin"},
        {"https://h/pkg/a%20b$c.bin", "a_b_c.bin"},
        {"https://h/pkg/.hidden", "hidden"},
        {"https://h/pkg/..", "firmware.bin"},
        {"https://h/pkg/", "firmware.bin"},
        {"https://h/pkg/%E5%9B%BA%E4%BB%B6.bin", "__.bin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirmwareCheckEx::saveFileName(QUrl(QString::fromLatin1(c.url))),
                  QString::fromLatin1(c.name))
            << c.url;
}

TEST_F(FirmwareFlow, NewerAnnouncedVersionIsDownloadedOlderOrEqualIsNot) {
    // The device reports 1.0.5, which reads as 105. Only 106 is greater and leads to a request;
    // the equal 105 and the older 104 are answered with the message for the latest version.
    struct Case {
        int pkgversion;
        QString message;
        bool downloads;
    } cases[] = {
        {106, TQModule::detectVersion() + QStringLiteral("：106"), true},
        {105, TQModule::latestVersion(), false},
        {104, TQModule::latestVersion(), false},
    };
    ASSERT_TRUE(startServer());
    server->reply.body = firmwareImage(100);
    for (const Case& c : cases) {
        FirmwareUpgradeFlow flow(nullptr);
        QSignalSpy messages(&flow, &FirmwareUpgradeFlow::message);
        test::TqStatusFixture::set(TqHelper::firmwareVersion, QStringLiteral("1.0.5"));
        announce(c.pkgversion, server->url("/pkg/"), QStringLiteral("fw.bin"), md5Of(server->reply.body));
        // The server counts over all rows, so a row can judge only the difference.
        const int requestsBefore = server->requests;
        checkAndSettle(flow);
        // The first message carries the result of the comparison; the check leaves room for later
        // ones from the download.
        ASSERT_GE(messages.size(), 1) << c.pkgversion;
        EXPECT_EQ(messages.first().first().toString(), c.message);
        EXPECT_EQ(server->requests - requestsBefore, c.downloads ? 1 : 0) << c.pkgversion;
    }
}

TEST_F(FirmwareFlow, UnreadableVersionsAreLoggedAndShowNothing) {
    // Two rows spoil the announced side (an empty package list, a null bean) and two the device
    // side (no version, and "1.0.5-beta", which is no number without its dots).
    struct Case {
        const char* name;
        std::optional<QString> firmware;
        bool hasResponse;
        std::optional<int> pkgversion;
    } cases[] = {
        {"no package listed", QStringLiteral("1.0.5"), true, std::nullopt},
        {"no version response", QStringLiteral("1.0.5"), false, std::nullopt},
        {"no firmware reported", std::nullopt, true, 106},
        {"firmware not a number", QStringLiteral("1.0.5-beta"), true, 106},
    };
    for (const Case& c : cases) {
        FirmwareUpgradeFlow flow(nullptr);
        QSignalSpy messages(&flow, &FirmwareUpgradeFlow::message);
        test::TqStatusFixture::set(TqHelper::firmwareVersion, c.firmware);
        // Clears the bean of the row before, which a row without a response would otherwise still
        // see.
        test::TqStatusFixture::set(TqHelper::versionBean, nullptr);
        if (c.hasResponse)
            announce(c.pkgversion, QStringLiteral("https://localhost/"), QStringLiteral("a.bin"));
        // Starts once the state is set, so only lines logged by the check are searched. The check
        // reaches its verdict within the call, which is why no wait follows.
        test::LogCapture log;
        flow.checkFirmware();
        EXPECT_TRUE(log.contains(QStringLiteral("parse remote version error: "))) << c.name;
        EXPECT_EQ(messages.size(), 0) << c.name;
        EXPECT_FALSE(flow.isDownloading()) << c.name;
    }
}

TEST_F(FirmwareFlow, DownloadOutcomes) {
    const QByteArray image = firmwareImage(5000);
    // The columns from offered onwards describe the state after the download has ended. A missing
    // digest is treated like a wrong one: the file is removed, progress returns to 0 and the
    // mismatch is shown. Without a length from the server the file stays, but progress remains 0
    // and there is neither an offer nor a message.
    struct Case {
        const char* name;
        int status;
        bool sendLength;
        QString md5;
        bool offered;
        int progress;
        bool fileKept;
        QString message;
    } cases[] = {
        {"digest matches", 200, true, md5Of(image).toUpper(), true, 100, true, {}},
        {"digest differs", 200, true, md5Of("other"), false, 0, false, TQModule::firmwareMd5Mismatch()},
        {"no digest announced", 200, true, QString(), false, 0, false, TQModule::firmwareMd5Mismatch()},
        {"size unknown", 200, false, md5Of(image), false, 0, true, {}},
        {"server error", 404, true, md5Of(image), false, 0, false, TQModule::firmwareDownloadFailed()},
    };
    ASSERT_TRUE(startServer());
    for (const Case& c : cases) {
        server->reply = {c.status, image, c.sendLength, false};
        FirmwareUpgradeFlow flow(nullptr);
        QSignalSpy offers(&flow, &FirmwareUpgradeFlow::upgradeOffered);
        QSignalSpy messages(&flow, &FirmwareUpgradeFlow::message);
        QSignalSpy progress(&flow, &FirmwareUpgradeFlow::progressChanged);
        // Calls the download directly, without the version comparison before it. An empty digest
        // in the table stands for a package announced without one and is passed as nullopt.
        flow.downloadFirmware(server->url("/pkg/fw.bin"),
                              c.md5.isEmpty() ? std::nullopt : std::optional(c.md5));
        ASSERT_TRUE(waitUntil([&] { return !flow.isDownloading(); })) << c.name;
        EXPECT_EQ(offers.size(), c.offered ? 1 : 0) << c.name;
        EXPECT_EQ(flow.progress(), c.progress) << c.name;
        EXPECT_EQ(QFile::exists(flow.upgradeFile()), c.fileKept) << c.name;
        if (c.fileKept && c.offered) {
            QFile file(flow.upgradeFile());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), image);
        }
        QStringList shown;
        for (const auto& args : messages) shown << args.first().toString();
        EXPECT_EQ(shown, c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.name;
        if (c.offered) {
            // The bar filled as the bytes came, ending at 100.
            ASSERT_FALSE(progress.isEmpty());
            EXPECT_EQ(progress.last().first().toInt(), 100);
        }
        // Every row downloads fw.bin, so a file left from one row could pass for the result of the
        // next.
        QFile::remove(flow.upgradeFile());
    }
}

TEST_F(FirmwareFlow, AnUnlistedHostIsNeverAsked) {
    ASSERT_TRUE(startServer());
    // Replaces the list that prepare stored, so the running local server is no longer an allowed
    // host.
    SettingsKeys::setFirmwareHosts({QStringLiteral("fw.example.com")});
    FirmwareUpgradeFlow flow(nullptr);
    QSignalSpy messages(&flow, &FirmwareUpgradeFlow::message);
    flow.downloadFirmware(server->url("/pkg/fw.bin"), md5Of("x"));
    // The refusal happens within the call: no download is running and the message has already been
    // sent, so no wait is needed.
    EXPECT_FALSE(flow.isDownloading());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().first().toString(), TQModule::firmwareDownloadFailed());
    EXPECT_EQ(server->requests, 0);
}

TEST_F(FirmwareFlow, ARedirectToAnUnlistedHostIsRefused) {
    ASSERT_TRUE(startServer());
    server->reply.body = firmwareImage(200);
    server->movedPath = "/pkg/fw.bin";
    server->movedTo = server->url("/elsewhere/fw.bin", QStringLiteral("127.0.0.1"));
    FirmwareUpgradeFlow flow(nullptr);
    QSignalSpy messages(&flow, &FirmwareUpgradeFlow::message);
    QSignalSpy offers(&flow, &FirmwareUpgradeFlow::upgradeOffered);
    flow.downloadFirmware(server->url("/pkg/fw.bin"), md5Of(server->reply.body));
    ASSERT_TRUE(waitUntil([&] { return !flow.isDownloading(); }));
    EXPECT_EQ(server->requests, 2);
    // The refusal ends like a server error does: no offer, no file, progress at 0 and one message.
    EXPECT_EQ(offers.size(), 0);
    EXPECT_FALSE(QFile::exists(flow.upgradeFile()));
    EXPECT_EQ(flow.progress(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().first().toString(), TQModule::firmwareDownloadFailed());
}

TEST_F(FirmwareFlow, HostListDefaultsToTheDeviceServiceHost) {
    // The list stored by prepare has to go first, or it would be returned in place of the default.
    QvsStringEx::qvsDelete(SettingsKeys::kFirmwareHostsKey);
    // The default is the host of the service address, but only if that address uses https. An http
    // or empty address gives an empty list, with which no download is allowed.
    struct Case {
        const char* service;
        QStringList hosts;
    } cases[] = {
        {"https://svc.example.com/api", {"svc.example.com"}},
        {"http://svc.example.com/api", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        DovServiceSettings::setDeviceServiceAddress(QString::fromLatin1(c.service));
        EXPECT_EQ(SettingsKeys::firmwareHosts(), c.hosts) << c.service;
    }
    // A stored list is returned instead of the default, which is empty after the last row.
    SettingsKeys::setFirmwareHosts({QStringLiteral("fw.example.com")});
    EXPECT_EQ(SettingsKeys::firmwareHosts(), QStringList{"fw.example.com"});
    // cleanup deletes the host list only, so the service address is removed here.
    QvsStringEx::qvsDelete(DovServiceSettings::kDeviceServiceAddressKey);
}

TEST_F(FirmwareFlow, ASecondCheckDuringTheDownloadIsIgnored) {
    ASSERT_TRUE(startServer());
    server->reply.body = firmwareImage(300);
    // Keeps the answer back until release() is called, so that the second check falls into a
    // running download.
    server->reply.hold = true;
    test::TqStatusFixture::set(TqHelper::firmwareVersion, QStringLiteral("1.0.5"));
    announce(106, server->url("/pkg/"), QStringLiteral("fw.bin"), md5Of(server->reply.body));
    FirmwareUpgradeFlow flow(nullptr);
    QSignalSpy messages(&flow, &FirmwareUpgradeFlow::message);
    QSignalSpy offers(&flow, &FirmwareUpgradeFlow::upgradeOffered);
    flow.checkFirmware();
    // Once the request has reached the server, the first download is certainly under way.
    ASSERT_TRUE(waitUntil([&] { return server->requests == 1; }));
    flow.checkFirmware();
    // The one message is from the first check. The second adds none, and the counts below show
    // that it causes neither another request nor another offer.
    EXPECT_EQ(messages.size(), 1);
    server->release();
    ASSERT_TRUE(waitUntil([&] { return !flow.isDownloading(); }));
    EXPECT_EQ(server->requests, 1);
    EXPECT_EQ(offers.size(), 1);
    QFile::remove(flow.upgradeFile());
}

TEST_F(FirmwareFlow, AFailedUpgradeIsShownAndTheRowHidden) {
    DeviceModel model;
    model.initDeviceModel();
    FirmwareUpgradeFlow flow(&model);
    QSignalSpy messages(&flow, &FirmwareUpgradeFlow::message);
    QList<int> progress;
    QObject::connect(&flow, &FirmwareUpgradeFlow::progressChanged, [&](int p) { progress << p; });
    // No engraver was connected and no file downloaded, so confirming the upgrade has to fail.
    flow.confirmUpgrade();
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages.first().first().toString(), TQModule::firmwareUpgradeFailed());
    // Progress rises to 1 as the upgrade starts and falls back to 0 when it fails, while
    // isUpgrading stays true.
    EXPECT_EQ(progress, (QList<int>{1, 0}));
    EXPECT_TRUE(flow.isUpgrading());
}

// The whole road: announcement, download over TLS, digest check, and the upgrade of the
// simulated engraver through the device model.
class FirmwareUpgradeOnSim : public SimFixture, protected FirmwareFlowBase {
protected:
    // The upgrade road neither switches the language nor opens a page.
    struct QuietSettingsHost : SettingsHost {
        void updateLocale(const AppLocale&) override {}
        bool openUrl(const QUrl&) override { return false; }
    };

    // The simulator's set-up runs first and its tear-down last, so the firmware state is set and
    // cleared while that fixture is in place.
    void SetUp() override {
        SimFixture::SetUp();
        prepare();
    }
    void TearDown() override {
        cleanup();
        SimFixture::TearDown();
    }

    QuietSettingsHost settingsHost;
};

TEST_F(FirmwareUpgradeOnSim, DownloadedFirmwareReachesTheEngraver) {
    sim::SimOptions options;
    // Reads as 105, one below the announced 106, so the check will download.
    options.firmwareVersion = "1.0.5";
    // A failing ASSERT inside connectSim leaves only that function; this wrapper makes the test
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(connectSim(options));
    ASSERT_TRUE(startServer());
    const QByteArray image = firmwareImage(10000);
    server->reply.body = image;
    announce(106, server->url("/pkg/"), QStringLiteral("fw-1.0.6.bin"), md5Of(image));

    QWidget window;
    window.resize(1280, 800);
    // The local window owns the page, so the page is gone before the fixture's model and
    // settingsHost, which it was given.
    auto* settings = new Settings(model.get(), nullptr, settingsHost, &window);
    settings->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kx::kWaitLimitMs));
    QTest::mouseClick(settings->findChild<SettingsMenuButton*>(QStringLiteral("firmwareUpgrade")),
                      Qt::LeftButton);
    // The page asked the engraver for its flash data and shows the answer once it comes.
    const auto checkLabel = [&] {
        // Searches again on each call, so no pointer is kept to a label that the page might
        // replace, and takes one that is visible within the page.
        TapLabel* found = nullptr;
        for (TapLabel* label : settings->findChildren<TapLabel*>(QStringLiteral("checkFirmware")))
            if (label->isVisibleTo(settings)) found = label;
        return found;
    };
    // The click has to wait for this text: a check without a reported version only logs an error,
    // as UnreadableVersionsAreLoggedAndShowNothing shows.
    ASSERT_TRUE(waitUntil([&] {
        return checkLabel() &&
               checkLabel()->text() == TQModule::firmwareVersion() + QStringLiteral("：1.0.5");
    }));

    FirmwareUpgradeFlow* flow = settings->firmwareFlow();
    QList<int> progress;
    // Connected before the click, so the list holds the progress of the download followed by that
    // of the upgrade.
    QObject::connect(flow, &FirmwareUpgradeFlow::progressChanged, [&](int p) { progress << p; });
    QTest::mouseClick(checkLabel(), Qt::LeftButton);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (dialog = window.findChild<QWidget*>(QStringLiteral("upgradeDialog"))) != nullptr; }));
    // This 100 is still the download's.
    EXPECT_EQ(flow->progress(), 100);
    auto* question = qobject_cast<IosNormalDialog*>(dialog);
    ASSERT_TRUE(question);
    // The dialog can be found as soon as it exists, which may be before its confirm button can be
    // clicked.
    ASSERT_TRUE(
        waitUntil([&] { return question->confirmButton() && question->confirmButton()->isVisible(); }));
    QTest::mouseClick(question->confirmButton(), Qt::LeftButton);

    // Progress was already 100 after the download and proves nothing alone. The simulator must
    // have the complete image, and isUpgrading ties the figure to the upgrade.
    ASSERT_TRUE(
        waitUntil([&] { return sim->firmwareComplete() && flow->progress() == 100 && flow->isUpgrading(); }));
    EXPECT_EQ(QFileInfo(flow->upgradeFile()).fileName(), QStringLiteral("fw-1.0.6.bin"));
    const auto received = sim->firmwareImage();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(received.data()), qsizetype(received.size())), image);
    EXPECT_EQ(sim->firmwareChecksumErrors(), 0);
    // The upgrade starts its row at 1 and climbs to 100, under the upgrade label.
    const qsizetype start = progress.indexOf(1);
    ASSERT_NE(start, -1);
    // The order is checked from the upgrade's first value onwards, because the drop from the
    // download's 100 to 1 would break it for the whole list.
    EXPECT_TRUE(std::is_sorted(progress.begin() + start, progress.end()));
    EXPECT_EQ(progress.last(), 100);
    bool upgradeLabelShown = false;
    for (QLabel* label : settings->findChildren<QLabel*>())
        upgradeLabelShown |= label->isVisibleTo(settings) && label->text() == TQModule::upgradeProgress();
    EXPECT_TRUE(upgradeLabelShown);
    // The downloaded file stays on disk after the upgrade, so the test removes it.
    QFile::remove(flow->upgradeFile());
}

}  // namespace
}  // namespace kx
