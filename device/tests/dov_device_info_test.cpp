/*
 * Runs the device information request from end to end: a simulated engraver is scanned and
 * connected, its firmware version and MAC address become request parameters, and a local TLS
 * server receives the signed request. The request loop is started before the connection exists, so
 * the test also covers its waiting phase. Completion is seen through the HTTP log's record writer,
 * which the test replaces for the duration.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "device/net/dov_http_model.h"
#include "device/net/dov_request.h"
#include "device/net/dov_service_settings.h"
#include "device/tests/sim_fixture.h"
#include "device/tests/tls_test_server.h"
#include "device/tests/tq_status_fixture.h"
#include "foundation/net/log_file_interceptor.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/util/file_folders.h"

using namespace kx;

namespace {

class DeviceInformationLoop : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        // The old folder is saved before the redirect so that TearDown can put it back, and the
        // store is opened only after the redirect.
        previousFolder_ = fileDirectory();
        setFileDirectoryForTesting(dir.path());
        initQvs();
        // A key in the environment would take precedence over the key file and change the
        // signature.
        qunsetenv(DovServiceSettings::kRequestKeyVariable);
        QFile key(dir.filePath(DovServiceSettings::kRequestKeyFileName));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write("0123456789abcdefghij");
        key.close();
        // A key file that group or others can read is refused, and no request would be sent.
        ASSERT_TRUE(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        dov.keyFolder = dir.path();
        // The loop polls until the engraver is connected; a short delay keeps the test quick.
        dov.infoRetryDelay = std::chrono::milliseconds(20);
    }
    void TearDown() override {
        test::TqStatusFixture::set(TqHelper::versionBean, nullptr);
        // The store is closed while the test folder is still the current one.
        QvsBox::instance().close();
        setFileDirectoryForTesting(previousFolder_);
        SimFixture::TearDown();
    }

    DovHttpModel dov;
    QString previousFolder_;
};

TEST_F(DeviceInformationLoop, WaitsForTheEngraverThenReportsItsFirmwareDigits) {
    test::TrustTestCertificate trust;
    test::TlsTestServer server;
    ASSERT_TRUE(server.isListening());
    DovServiceSettings::setDeviceServiceAddress(server.address());
    auto version = std::make_shared<DovVersionBean>();
    version->deviceNo = "N1";
    dov.versionBean = version;

    // The request and its answer each leave one record; the test ends only once both are in, so
    // no request is still open when the program ends.
    int records = 0;
    const LogFileInterceptor::RecordWriter previousWriter = LogFileInterceptor::instance().recordWriter();
    LogFileInterceptor::instance().setRecordWriter(
        [&](const QString&, const QString&, const QString&) { ++records; });

    startSim();
    makeLink();
    dov.doUrlInfo(model.get());  // nothing connected yet: the loop keeps waiting
    const WrapDeviceInfoPtr info = scanOne();
    ASSERT_TRUE(info);
    transport->connectDevice(info, QStringLiteral("test"));

    const bool answered = waitUntil([&] { return records >= 2; });
    LogFileInterceptor::instance().setRecordWriter(previousWriter);
    ASSERT_TRUE(answered);
    // However often the loop polled while waiting, only one request may reach the server.
    ASSERT_EQ(server.targets().size(), 1);
    EXPECT_EQ(TqHelper::firmwareVersion, "1.2.3");
    // The 123 is firmware "1.2.3" with its dots removed. The MAC address is read after the
    // connection, since it comes from the engraver.
    const QString expected =
        DovRequest::requestUrl(server.address(), "0123456789abcdefghij",
                               DovRequest::infoParam(TqHelper::macAddress.value_or(""), 123));
    EXPECT_EQ(server.address().toUtf8() + server.targets().first(), expected.toUtf8());
    // This compares pointers, so the very object set on the model has to be shared, not an equal
    // copy.
    EXPECT_EQ(TqHelper::versionBean, version);
}

}  // namespace
