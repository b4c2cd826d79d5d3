/*
 * Tests the device service client in layers: building and signing request URLs, reading the
 * service's answer, deciding whether a package is newer, and finally the whole version request
 * against a local TLS server. In the full run DovHttpModel takes its key from the environment or a
 * key file, sends the request, stores the answer in versionBean and triggers the update service.
 * The fixture replaces that service with a recorder and sets its delays to zero. Log output is
 * captured both to detect completion and to check that the key does not appear in it.
 */
#include "device/net/dov_http_model.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "device/net/dov_request.h"
#include "device/net/dov_service_settings.h"
#include "device/net/dov_update_dialog.h"
#include "device/tests/store_fixture.h"
#include "device/tests/tls_test_server.h"
#include "foundation/log/l.h"
#include "foundation/net/log_file_interceptor.h"
#include "test_support/wait_until.h"

using namespace kx;

namespace {

// The fixed signatures in these tests were made with this key, so changing it invalidates them.
constexpr char kTestKey[] = "0123456789abcdefghij";

// The parameter JSON is encoded as UTF-8 and then Base64, and it is the Base64 text, not the JSON,
// that is signed. The signature is written as 40 lowercase hex digits.
TEST(DovRequest, VersionParameterAndSignatureForAFixedKey) {
    const QString param = DovRequest::versionParam("00:00:00:00:00:00");
    EXPECT_EQ(param, R"({"vendorId":"7001","deviceTypeId":"2004","customerId":"2001",)"
                     R"("wirelessMac":"00:00:00:00:00:00","softVersion":"1.0.1"})");
    const QString base64 = QString::fromLatin1(param.toUtf8().toBase64());
    EXPECT_EQ(DovRequest::hmacSHA1Encrypt(base64, kTestKey), "a183bd0d4a59478527a027a99a99cfaaf9716e63");
    // The address already ends in a slash, and the path must not gain a second one.
    EXPECT_EQ(DovRequest::requestUrl("https://dev.test/", kTestKey, param),
              "https://dev.test/DovDevice/goDeviceInfo?key=a183bd0d4a59478527a027a99a99cfaaf9716e63&param=" +
                  base64);
}

TEST(DovRequest, InformationParameterCarriesTheFirmwareDigits) {
    // The version goes in as the number 123 but is sent as a string. This request also carries a
    // different deviceTypeId from the version request.
    EXPECT_EQ(DovRequest::infoParam("A0:B1:C2:D3:E4:F5", 123),
              R"({"vendorId":"7001","deviceTypeId":"2008","customerId":"2001",)"
              R"("wirelessMac":"A0:B1:C2:D3:E4:F5","softVersion":"123"})");
    // A quote in a value from the engraver's reply stays inside its string.
    EXPECT_TRUE(DovRequest::infoParam("A0\"B1", 1).contains(R"("wirelessMac":"A0\"B1")"));

    // Dots are dropped and the rest is read as one decimal number: "0.9.1" becomes "091" and then
    // 91. If nothing remains, as for "...", or if a letter or space is left over, there is no
    // version at all rather than zero.
    const struct {
        std::optional<QString> firmware;
        std::optional<qint64> expected;
    } cases[] = {
        {"1.2.3", 123},
        {"0.9.1", 91},
        {"10", 10},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"...", std::nullopt},
        {"1.2a", std::nullopt},
        {"V1.2", std::nullopt},
        {" 1.2", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DovRequest::softVersion(c.firmware), c.expected)
            << c.firmware.value_or("none").toStdString();
    }
}

TEST(DovRequest, OnlyHttpsAddressesCarryRequests) {
    const struct {
        const char* address;
        bool expected;
    } cases[] = {
        {"https://dev.test", true},
        {"https://dev.test:8443/", true},
        {"http://dev.test", false},
        {"HTTP://dev.test", false},
        {"ftp://dev.test", false},
        {"https://", false},
        {"", false},
        {"dev.test", false},
        {"https://u:p@dev.test", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DovRequest::isHttpsAddress(c.address), c.expected) << c.address;
}

// Without a pkgversion the applist key is left out altogether, which reads as an empty list.
DovVersionBean versionWith(std::optional<int> pkgversion) {
    nlohmann::json json = {{"deleteFlag", "0"}, {"code", 200}};
    if (pkgversion) {
        // The explicit array keeps the single package wrapped in a list; an applist that is an
        // object is rejected by fromJson.
        json["applist"] = nlohmann::json::array({{{"pkgid", 1},
                                                  {"isPublish", true},
                                                  {"pkgtype", 2},
                                                  {"pkgversion", *pkgversion},
                                                  {"pkgsize", 3}}});
    }
    return DovVersionBean::fromJson(json);
}

// Only a strictly greater package version counts as newer. A build that is not a number compares
// as 0, so "abc" is older than 1 but not older than 0, and an answer without packages is never
// newer.
TEST(DovUpdateDialog, NewerBuildTable) {
    const struct {
        const char* build;
        std::optional<int> remote;
        bool newer;
    } cases[] = {
        {"15", 16, true},  {"16", 16, false}, {"17", 16, false},           {"abc", 1, true},
        {"abc", 0, false}, {"", 1, true},     {"15", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The -1 only stands for a missing package in the failure message; the comparison does not
        // use it.
        EXPECT_EQ(DovUpdateDialog::isNewer(c.build, versionWith(c.remote)), c.newer)
            << c.build << " vs " << c.remote.value_or(-1);
    }
}

// The service sends deleteFlag as a string holding a number, so "3" is read as 3, while code and
// the package numbers are plain JSON numbers. A null msg is accepted and leaves the member unset.
TEST(DovVersionBean, ReadsTheServiceFormat) {
    const DovVersionBean bean = DovVersionBean::fromJson(nlohmann::json::parse(
        R"({"deleteFlag":"3","msg":null,"code":0,"deviceNo":"N1","applist":[{"pkgid":1,"isPublish":false,)"
        R"("pkgtype":1,"pkgversion":16,"pkgsize":9,"storeFileName":"f.bin","pkgurl":"https://x/","pkgmd5":"ab"}]})"));
    EXPECT_EQ(bean.deleteFlag, 3);
    EXPECT_FALSE(bean.msg);
    EXPECT_EQ(bean.deviceNo, "N1");
    ASSERT_EQ(bean.applist.size(), 1);
    EXPECT_EQ(bean.applist[0].pkgversion, 16);
    EXPECT_EQ(bean.applist[0].storeFileName, "f.bin");
    EXPECT_EQ(bean.applist[0].pkgurl, "https://x/");
    EXPECT_EQ(bean.applist[0].pkgmd5, "ab");
    EXPECT_TRUE(versionWith(std::nullopt).applist.isEmpty());

    // All of these are valid JSON, so the exception comes from fromJson. In order: code missing,
    // deleteFlag as a number, deleteFlag not numeric, applist not an array, pkgversion missing,
    // isPublish as a number, and a top level that is not an object.
    for (
        const char* broken : {
            R"({"deleteFlag":"0"})",
            R"({"deleteFlag":0,"code":0})",
            R"({"deleteFlag":"x","code":0})",
            R"({"deleteFlag":"0","code":0,"applist":{}})",
            R"({"deleteFlag":"0","code":0,"applist":[{"pkgid":1,"isPublish":true,"pkgtype":1,"pkgsize":1}]})",
            R"({"deleteFlag":"0","code":0,"applist":[{"pkgid":1,"isPublish":1,"pkgtype":1,"pkgversion":1,"pkgsize":1}]})",
            R"([])",
        }) {
        EXPECT_THROW(DovVersionBean::fromJson(nlohmann::json::parse(broken)), DovFormatException) << broken;
    }
}

// Writes each call with its argument into one list, so a test can compare both the values and the
// order of the calls.
class RecordingUpdateService : public UpdateService {
public:
    QStringList calls;
    void setFeedURL(const QString& url) override { calls << "feed " + url; }
    void setScheduledCheckInterval(int seconds) override { calls << "interval " + QString::number(seconds); }
    void checkForUpdates() override { calls << "check"; }
};

// Everything the logger and the HTTP log write while the test runs.
class LogCapture {
public:
    // The current hook and writer are saved in the initializer list, before the body replaces
    // them.
    LogCapture()
        : previousHook_(L::instance().outputHook()),
          previousWriter_(LogFileInterceptor::instance().recordWriter()) {
        // Both callbacks hold this object's address, so it must stay in place until the destructor
        // has put the old ones back.
        L::instance().setOutputHook([this](const QString& line) { text += line + '\n'; });
        LogFileInterceptor::instance().setRecordWriter(
            [this](const QString&, const QString&, const QString& record) { text += record + '\n'; });
    }
    ~LogCapture() {
        L::instance().setOutputHook(previousHook_);
        LogFileInterceptor::instance().setRecordWriter(previousWriter_);
    }
    QString text;

private:
    L::OutputHook previousHook_;
    LogFileInterceptor::RecordWriter previousWriter_;
};

class DovHttpModelTest : public test::StoreFixture {
protected:
    // The base fixture goes first because configFolder() is built from its folder. The folder has
    // to be created here, since QFile does not create missing directories when it opens a file.
    void SetUp() override {
        StoreFixture::SetUp();
        qunsetenv(DovServiceSettings::kRequestKeyVariable);
        ASSERT_TRUE(QDir().mkpath(configFolder()));
        model.keyFolder = configFolder();
        // The dialog receives a pointer to a member of this fixture, so TearDown must clear it
        // before the fixture is destroyed.
        DovUpdateDialog::setUpdateService(&updates);
        DovUpdateDialog::feedDelay = std::chrono::milliseconds(0);
        DovUpdateDialog::checkDelay = std::chrono::milliseconds(0);
    }
    void TearDown() override {
        DovUpdateDialog::setUpdateService(nullptr);
        // The delays are static and outlive this fixture, so later tests in the same program would
        // otherwise run with zero.
        DovUpdateDialog::feedDelay = std::chrono::milliseconds(1000);
        DovUpdateDialog::checkDelay = std::chrono::milliseconds(2000);
        StoreFixture::TearDown();
    }

    QString configFolder() const { return QDir(folder()).filePath("config"); }

    // The permissions are set last, after the content is written and the file closed, and they are
    // the part that the tests vary.
    void writeKeyFile(const QByteArray& key, QFileDevice::Permissions permissions) {
        QFile file(QDir(configFolder()).filePath(DovServiceSettings::kRequestKeyFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(key + "\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(permissions));
    }

    static constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    DovHttpModel model;
    RecordingUpdateService updates;
};

// The steps build on each other, changing one condition at a time, so each result has a single
// cause. The key file written for the first success stays valid for all later steps.
TEST_F(DovHttpModelTest, RequestNeedsAKeyOnlyItsOwnerCanReadAndAnHttpsAddress) {
    DovServiceSettings::setDeviceServiceAddress("https://dev.test");
    EXPECT_FALSE(model.getUrlVer()) << "no key anywhere";

    writeKeyFile(kTestKey, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_FALSE(model.getUrlVer()) << "a key file others can read is refused";

    writeKeyFile(kTestKey, kOwnerOnly);
    EXPECT_TRUE(model.getUrlVer());
    EXPECT_TRUE(model.canRequest());

    // The key is still readable at this point, so the scheme alone causes the refusal.
    DovServiceSettings::setDeviceServiceAddress("http://dev.test");
    EXPECT_FALSE(model.getUrlVer()) << "plain http";
    EXPECT_FALSE(model.canRequest());

    DovServiceSettings::setDeviceServiceAddress("https://dev.test");
    // A valid key file exists as well, so this shows that the environment wins. Once the variable
    // is removed, the same call signs with the file's key again and gives a different URL.
    qputenv(DovServiceSettings::kRequestKeyVariable, "abcdefghij0123456789");
    const QString fromEnvironment = model.getUrlVer().value_or(QString());
    qunsetenv(DovServiceSettings::kRequestKeyVariable);
    EXPECT_NE(fromEnvironment, model.getUrlVer().value_or(QString())) << "the environment's key signs";
    // The key stays out of the store, whose dump goes into the shared diagnostics.
    EXPECT_FALSE(QString::fromStdString(qvsAll().dump()).contains(kTestKey));
}

TEST_F(DovHttpModelTest, VersionRequestKeepsItsBase64OnTheWireAndStartsTheUpdateService) {
    test::TrustTestCertificate trust;
    test::TlsTestServer server;
    ASSERT_TRUE(server.isListening());
    // The package version of 100000 makes the package newer than any build number below it, which
    // is what lets the update check start.
    server.setBody(R"({"deleteFlag":"0","msg":"ok","code":0,"deviceNo":"N1","applist":[{"pkgid":1,)"
                   R"("isPublish":true,"pkgtype":1,"pkgversion":100000,"pkgsize":1}]})");
    writeKeyFile(kTestKey, kOwnerOnly);
    DovServiceSettings::setDeviceServiceAddress(server.address());
    DovServiceSettings::setUpdateServiceAddress("https://updates.test");
    // A MAC setting whose parameter's Base64 holds "+", "/" and the padding "=".
    qvsPut(DovServiceSettings::kWirelessMacKey, QStringLiteral("????~?"));

    LogCapture logs;
    QObject context;
    // The request runs asynchronously, so the context and the log capture have to live until the
    // wait below is over.
    model.doUrlVer(&context);
    // The check is the last of the three update calls, so once it is recorded the feed and the
    // interval are in the list too.
    ASSERT_TRUE(waitUntil([&] { return updates.calls.contains("check"); })) << logs.text.toStdString();

    // The MAC value falls across the three-byte groups so that a quote and two question marks give
    // "Ij8/", and two question marks and a tilde give "Pz9+". Percent-encoding "+", "/" or "="
    // would make the target differ from this text.
    const QByteArray base64 =
        "eyJ2ZW5kb3JJZCI6IjcwMDEiLCJkZXZpY2VUeXBlSWQiOiIyMDA0IiwiY3VzdG9tZXJJZCI6IjIwMDEiLCJ3aXJlbGVzc01hYyI6"
        "Ij8/"
        "Pz9+PyIsInNvZnRWZXJzaW9uIjoiMS4wLjEifQ==";
    ASSERT_EQ(server.targets().size(), 1);
    EXPECT_EQ(server.targets()[0],
              "/DovDevice/goDeviceInfo?key=bae0f91d385c39a33f15ad5438c45fc4b45a182a&param=" + base64);
    ASSERT_TRUE(model.versionBean);
    EXPECT_EQ(model.versionBean->deviceNo, "N1");
    // The feed address has to be set before the check that uses it, and the list comparison fixes
    // that order.
    EXPECT_EQ(updates.calls, QStringList({"feed https://updates.test/DovOta/base/700120012001/appcast.xml",
                                          "interval 3600", "check"}));
    EXPECT_TRUE(logs.text.contains("dovhttp flag:0, msg:ok, deviceNo:N1, applist:1"));
    // The captured text includes the HTTP records of the signed request, so this covers the
    // request log as well as the logger.
    EXPECT_FALSE(logs.text.contains(kTestKey));
}

TEST_F(DovHttpModelTest, RequestToAnUntrustedServerFailsQuietly) {
    // No TrustTestCertificate is created here, so the handshake fails before any HTTP data is
    // sent.
    test::TlsTestServer server;  // its certificate is not trusted here
    // This answer would start an update check if it were accepted, which gives the empty call list
    // below its meaning.
    server.setBody(
        R"({"deleteFlag":"0","code":0,"applist":[{"pkgid":1,"isPublish":true,"pkgtype":1,"pkgversion":100000,"pkgsize":1}]})");
    writeKeyFile(kTestKey, kOwnerOnly);
    DovServiceSettings::setDeviceServiceAddress(server.address());
    DovServiceSettings::setUpdateServiceAddress("https://updates.test");

    LogCapture logs;
    QObject context;
    model.doUrlVer(&context);
    // A failed request changes neither the model nor the update service, so the log is the only
    // sign that it has ended. The wording of TLS errors varies, hence the two alternatives.
    ASSERT_TRUE(waitUntil([&] { return logs.text.contains("SSL") || logs.text.contains("certificate"); }))
        << logs.text.toStdString();
    // An empty target list shows that the signed URL never reached the server, not merely that its
    // answer was ignored.
    EXPECT_TRUE(server.targets().isEmpty());
    EXPECT_FALSE(model.versionBean);
    EXPECT_TRUE(updates.calls.isEmpty());
}

}  // namespace
