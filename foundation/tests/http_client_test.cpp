/*
 * Runs the HTTP client against a local test server and checks both what the caller gets and what
 * the log interceptor records. The main fixture swaps the interceptor's record writer for one that
 * collects into a list, so a test can set the request record beside the response or error record
 * and the headers the server saw. The download fixture adds a temporary folder to that. The last
 * fixture keeps the interceptor's own writer and reads the log file it produces. Writer, base URL
 * and time-outs outlive a test, so the main fixture's teardown puts them back.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "foundation/log/l.h"
#include "foundation/log/write_file_hook.h"
#include "foundation/net/http.h"
#include "foundation/net/hxc_exception.h"
#include "foundation/net/hxc_string_ex.h"
#include "foundation/net/log_file_interceptor.h"
#include "foundation/net/r_hxc.h"
#include "foundation/startup/kestrix_core.h"
#include "foundation/tests/http_test_server.h"
#include "foundation/tests/temp_root.h"
#include "foundation/tests/zip_test_util.h"
#include "test_support/wait_until.h"

using namespace kx;
using test::HttpTestServer;

namespace {

// Records are built by position from three strings, so reordering these fields would still compile
// and mix them up.
struct Record {
    QString file;
    QString folder;
    QString text;
};

// The application object must exist before the servers open their sockets.
struct WithApp {
    WithApp() { test::ensureApp(); }
};

// WithApp is a base and not a call in SetUp because bases are built before members: by the time
// SetUp runs, the server member already has its socket open.
class HttpClientTest : public ::testing::Test, private WithApp {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isListening());
        savedWriter = LogFileInterceptor::instance().recordWriter();
        savedBaseUrl = Http::getBaseUrl;
        // The writer holds a pointer to this fixture, so TearDown has to replace it before the
        // fixture goes.
        LogFileInterceptor::instance().setRecordWriter(
            [this](const QString& file, const QString& folder, const QString& text) {
                records.append({file, folder, text});
            });
    }
    void TearDown() override {
        LogFileInterceptor::instance().setRecordWriter(savedWriter);
        Http::getBaseUrl = savedBaseUrl;
        Hxc& client = rHxc().hxc();
        // The tests share one client, and the exact request record checked below prints these
        // limits as 0:00:10.000000. A limit left lowered by one test would break that comparison
        // in another.
        client.connectTimeout = client.sendTimeout = client.receiveTimeout = std::chrono::seconds(10);
    }

    // Waits for the call to end and returns its HxcException, or nothing if it succeeded.
    // waitForFinished rethrows the stored exception; one of another type is not caught here and
    // fails the test. The future is a copy sharing its state with the caller's, so the caller can
    // still read the result afterwards.
    template <class T>
    std::optional<HxcException> failure(QFuture<T> future) {
        (void)waitForFuture(future);
        EXPECT_TRUE(future.isFinished());
        try {
            future.waitForFinished();
        } catch (const HxcException& e) {
            return e;
        }
        return std::nullopt;
    }

    // The identifier a record starts with ("-->" or "<--" and 32 hex digits).
    static QString idOf(const QString& record) {
        // A record that does not start this way gives an empty string. Tests comparing two ids
        // first assert that one is not empty, or two unreadable records would count as a match.
        static const QRegularExpression re(QStringLiteral("^(?:-->|<--)([0-9a-f]{32})"));
        return re.match(record).captured(1);
    }

    HttpTestServer server;
    QList<Record> records;
    LogFileInterceptor::RecordWriter savedWriter;
    std::function<std::optional<QString>()> savedBaseUrl;
};

}  // namespace

TEST_F(HttpClientTest, AnsweredRequestWritesRequestAndResponseRecordsWithOneId) {
    server.route("/hello",
                 {200, {{"Content-Type", "text/plain"}, {"Set-Cookie", "session=abc"}}, "hi\r\nthere\n"});
    // Lower bound for the request-time header; the upper bound is the clock after the answer.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QFuture<QString> text = HxcStringEx::hxcGetString(server.url("/hello"));
    ASSERT_FALSE(failure(text));
    EXPECT_EQ(text.result(), "hi\r\nthere\n");

    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].file, "http.log");
    EXPECT_EQ(records[0].folder, "log");
    const QString id = idOf(records[0].text);
    ASSERT_FALSE(id.isEmpty());

    // The headers the server saw are the ones the record shows.
    ASSERT_EQ(server.received().size(), 1);
    const auto& seen = server.received()[0].headers;
    EXPECT_EQ(seen.value("log-uuid"), id.toLatin1());
    const qint64 requestTime = seen.value("request-time").toLongLong();
    EXPECT_GE(requestTime, before);
    EXPECT_LE(requestTime, QDateTime::currentMSecsSinceEpoch());

    // The first arg call fills the id into both %1 places and the URL into %2 in one pass, and the
    // second puts the time into the remaining %3. Line ends are mixed and compared exactly: the
    // opening lines and the headers title end in \n, the option and header lines in \r\n.
    const QString expectedRequest = QStringLiteral(
                                        "-->%1\n"
                                        "[GET]%2\n"
                                        "responseType:plain\r\n"
                                        "followRedirects:true\r\n"
                                        "persistentConnection:true\r\n"
                                        "connectTimeout:0:00:10.000000\r\n"
                                        "sendTimeout:0:00:10.000000\r\n"
                                        "receiveTimeout:0:00:10.000000\r\n"
                                        "receiveDataWhenStatusError:true\r\n"
                                        "extra:{}\r\n"
                                        "headers↓\n"
                                        " log-uuid:%1\r\n"
                                        " request-time:%3\r\n")
                                        .arg(id, server.url("/hello"))
                                        .arg(requestTime);
    EXPECT_EQ(records[0].text, expectedRequest);

    // "<--" + id + " " + elapsed (possibly "" for under 1 ms), then the response part.
    const QString response = records[1].text;
    const QRegularExpression head(QStringLiteral("^<--%1 (\\d+(d|h|m|s|ms))*\n").arg(id));
    EXPECT_TRUE(head.match(response).hasMatch()) << response.toStdString();
    // The elapsed time differs from run to run, so the first line is only matched by pattern and
    // then cut off; the rest can be compared as plain text.
    const QString part = response.mid(response.indexOf(u'\n') + 1);
    EXPECT_TRUE(part.startsWith(QStringLiteral("[200]%1\nheaders↓\n").arg(server.url("/hello"))))
        << part.toStdString();
    EXPECT_TRUE(part.contains(" content-type:[text/plain]\r\n"));
    // Cookies never reach the log.
    EXPECT_TRUE(part.contains(" set-cookie:[***]\r\n"));
    EXPECT_FALSE(part.contains("abc"));
    // The log turns \r\n into \n and drops the final line break, while the caller above got the
    // body unchanged.
    EXPECT_TRUE(part.endsWith("data(String)↓\nhi\nthere")) << part.toStdString();
}

TEST_F(HttpClientTest, RefusedConnectionWritesRequestAndErrorRecordsAndFailsTheCall) {
    // Nothing listens on this port, so the connection is refused at once and no time-out is
    // involved.
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(HttpTestServer::closedPort());
    std::optional<HxcException> error = failure(HxcStringEx::get(url));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), HxcExceptionType::connectionError);

    ASSERT_EQ(records.size(), 2);
    const QString id = idOf(records[0].text);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(idOf(records[1].text), id);
    const QStringList lines = records[1].text.split(u'\n');
    ASSERT_EQ(lines.size(), 3) << records[1].text.toStdString();  // head, error text, trailing ""
    EXPECT_EQ(lines[1], error->toString());
    EXPECT_TRUE(lines[1].startsWith("HxcException [connection error]: "));
    // No response arrived, so the error record has no response part.
    EXPECT_FALSE(records[1].text.contains("headers↓"));
}

TEST_F(HttpClientTest, StatusErrorFailsTheCallAndLogsTheResponse) {
    // No route is set for this path, and the server answers it with 404 and a short text. The
    // error carries that response along, and its record shows the error line first, then the
    // response part with the body.
    std::optional<HxcException> error = failure(HxcStringEx::hxcGetString(server.url("/missing")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), HxcExceptionType::badResponse);
    ASSERT_TRUE(error->response());
    EXPECT_EQ(error->response()->statusCode, 404);
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(
        records[1].text.contains(QStringLiteral("\nHxcException [bad response]: status code 404\n[404]%1\n")
                                     .arg(server.url("/missing"))))
        << records[1].text.toStdString();
    EXPECT_TRUE(records[1].text.endsWith("not here"));
}

TEST_F(HttpClientTest, SilentServerRunsIntoTheTimeOutAndIsLoggedAsAnError) {
    // The fourth field keeps the server from answering this route.
    server.route("/slow", {200, {}, {}, true});
    // Only this limit is lowered; sending and receiving keep their 10 seconds. The record prints
    // it as hours, minutes and seconds with six decimals, so 200 ms reads 0:00:00.200000.
    rHxc().hxc().connectTimeout = std::chrono::milliseconds(200);
    std::optional<HxcException> error = failure(HxcStringEx::get(server.url("/slow")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), HxcExceptionType::connectionTimeout);
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[0].text.contains("connectTimeout:0:00:00.200000\r\n"));
    EXPECT_TRUE(records[1].text.contains("HxcException [connection timeout]"));
}

TEST_F(HttpClientTest, ChangedBaseUrlAppliesFromTheNextRequest) {
    HttpTestServer other;
    server.route("/api/ping", {200, {}, "first"});
    other.route("/api/ping", {200, {}, "second"});

    // Here base and path both bring a slash, further down neither does; both must reach /api/ping
    // with exactly one.
    Http::getBaseUrl = [&] { return std::optional<QString>(server.url("/api/")); };
    QFuture<QString> one = HxcStringEx::hxcGetString("/ping");
    ASSERT_FALSE(failure(one));
    EXPECT_EQ(one.result(), "first");

    // No client is rebuilt between the calls: the function is asked again for each request, so the
    // new base takes effect at once.
    Http::getBaseUrl = [&] { return std::optional<QString>(other.url("/api")); };
    QFuture<QString> two = HxcStringEx::hxcGetString("ping");
    ASSERT_FALSE(failure(two));
    EXPECT_EQ(two.result(), "second");

    // An absolute URL ignores the base; without a base a relative path is no request at all.
    QFuture<QString> three = HxcStringEx::hxcGetString(server.url("/api/ping"));
    ASSERT_FALSE(failure(three));
    EXPECT_EQ(three.result(), "first");
    Http::getBaseUrl = [] { return std::optional<QString>(); };
    std::optional<HxcException> error = failure(HxcStringEx::hxcGetString("ping"));
    ASSERT_TRUE(error);
    // A request that cannot be sent still leaves a pair of records: the last one opens with the id
    // of the one before it.
    EXPECT_TRUE(records.last().text.startsWith("<--" + idOf(records[records.size() - 2].text)));
}

TEST_F(HttpClientTest, LogKeepsCredentialsOutAndBodiesShort) {
    server.route("/big", {200, {}, QByteArray(20000, 'x')});
    Hxc& client = rHxc().hxc();
    HxcRequestOptions options = client.options(server.url("/big"), ResponseType::plain);
    options.setHeader("Authorization", "Bearer top-secret");
    options.setHeader("Cookie", "id=top-secret");
    options.extra.insert("retry", 2);
    ASSERT_FALSE(failure(client.fetch(options)));
    // The server gets the real value; only the log is masked.
    EXPECT_EQ(server.received()[0].headers.value("authorization"), "Bearer top-secret");

    ASSERT_EQ(records.size(), 2);
    EXPECT_FALSE(records[0].text.contains("top-secret"));
    EXPECT_TRUE(records[0].text.contains(" Authorization:***\r\n"));
    EXPECT_TRUE(records[0].text.contains(" Cookie:***\r\n"));
    EXPECT_TRUE(records[0].text.contains("extra:{retry: 2}\r\n"));
    // 14 is the marker's length in UTF-16 units: 12 for data(String), one for the arrow and one
    // for the line break.
    const QString body = records[1].text.mid(records[1].text.indexOf("data(String)↓\n") + 14);
    EXPECT_TRUE(body.startsWith(QString(LogFileInterceptor::kMaxLoggedBody, u'x')));
    // Up to 39 characters may follow the kept part of the body.
    EXPECT_LT(body.size(), LogFileInterceptor::kMaxLoggedBody + 40);
}

TEST_F(HttpClientTest, FollowedRedirectIsNamedInTheResponseRecord) {
    server.route("/old", {302, {{"Location", server.url("/new").toLatin1()}}, {}});
    server.route("/new", {200, {}, "moved"});
    QFuture<HxcResponse> response = HxcStringEx::get(server.url("/old"), ResponseType::plain);
    ASSERT_FALSE(failure(response));
    EXPECT_TRUE(response.result().isRedirect);
    // Two requests reached the server, but the hop has no records of its own: the pair stands
    // under the address first asked for, with the final status 200 and the new address on the
    // redirect line.
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[1].text.contains(
        QStringLiteral("[200]%1\nredirect:%2\r\n").arg(server.url("/old"), server.url("/new"))))
        << records[1].text.toStdString();
}

namespace {

class HttpDownloadTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(HttpDownloadTest, SuccessWritesTheWholeFileAndReportsProgress) {
    // The different last bytes make a file that was cut short or put together wrongly easy to tell
    // from a whole one.
    const QByteArray firmware = QByteArray(300000, 'f') + "end";
    server.route("/fw.bin", {200, {{"Content-Type", "application/octet-stream"}}, firmware});
    QList<QPair<qint64, qint64>> progress;
    // The folder sub does not exist yet, so the download has to create it.
    const QString target = dir.filePath("sub/fw.bin");
    QFuture<HxcResponse> done =
        HxcStringEx::download(server.url("/fw.bin"), target, [&](qint64 received, qint64 total) {
            progress.append({received, total});
        });
    ASSERT_FALSE(failure(done));
    EXPECT_EQ(test::readFile(target), firmware);
    // Hidden files are listed too, so a temporary file left beside the target would show up here.
    EXPECT_EQ(QDir(dir.filePath("sub")).entryList(QDir::Files | QDir::Hidden), QStringList{"fw.bin"});
    ASSERT_FALSE(progress.isEmpty());
    // The last report has to be the complete one, with received and total both at 300003 bytes.
    EXPECT_EQ(progress.last(), qMakePair(qint64(firmware.size()), qint64(firmware.size())));
    // The body went to the file, never to the log.
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[1].text.endsWith("data(stream)↓\n(body not logged)"));
    // A run of the body's bytes, long enough that a random temporary path never holds it.
    EXPECT_FALSE(records[1].text.contains(QString(64, QLatin1Char('f'))));
}

TEST_F(HttpDownloadTest, FailedDownloadLeavesNoFileAndFailsTheCall) {
    struct Case {
        const char* name;
        QString url;
        bool existing;
    };
    // The rows fail in two ways: a server that answers, with an error body that must not end up in
    // the target, and one that cannot be reached at all.
    const Case cases[] = {
        {"not found", server.url("/nothing.bin"), false},
        {"refused", QStringLiteral("http://127.0.0.1:%1/fw.bin").arg(HttpTestServer::closedPort()), false},
        {"not found over an older file", server.url("/nothing.bin"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so what one leaves behind cannot hide or cause a
        // failure in the next.
        QTemporaryDir folder;
        const QString target = folder.filePath("fw.bin");
        // A download that wrote straight into the target would destroy this content before it knew
        // of the failure.
        if (c.existing) test::writeFile(target, "old");
        std::optional<HxcException> error = failure(HxcStringEx::download(c.url, target));
        EXPECT_TRUE(error);
        // Nothing half-written, no temporary file; an older file stays as it was.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  c.existing ? QStringList{"fw.bin"} : QStringList{});
        if (c.existing) {
            EXPECT_EQ(test::readFile(target), "old");
        }
    }
}

namespace {

// The interceptor's own writer, with start-up's write-file hook pointed at a temporary file folder.
class HttpLogFileTest : public TempRootTest, private WithApp {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_TRUE(server.isListening());
        // Comes after the base SetUp, so that the temporary root is in place when start-up
        // installs the hook that writes below it.
        initKestrixCore();
    }
    void TearDown() override {
        // Both hooks are cleared before the base removes the root, so later log output does not go
        // there.
        setWriteFileHook({});
        L::instance().setOutputHook({});
        TempRootTest::TearDown();
    }
    HttpTestServer server;
};

}  // namespace

TEST_F(HttpLogFileTest, RecordsLandInHttpLogAsTimeStampedEntries) {
    server.route("/v", {200, {}, "1.2.3"});
    QFuture<QString> text = HxcStringEx::hxcGetString(server.url("/v"));
    (void)waitForFuture(text);
    ASSERT_EQ(text.result(), "1.2.3");
    // The file is read as soon as the call has ended, so both records must have been written by
    // then.
    const QString log = QString::fromUtf8(test::readFile(QDir(root()).filePath("log/http.log")));
    // Multiline mode lets ^ match at every line start. A record spans many lines but only its
    // first has the time stamp and arrow, so two matches mean two entries.
    static const QRegularExpression entry(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (-->|<--))"),
        QRegularExpression::MultilineOption);
    EXPECT_EQ(log.count(entry), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[200]%1\n").arg(server.url("/v"))));
    // The record's text ends with the body itself; the closing line break is added when the entry
    // is written to the file.
    EXPECT_TRUE(log.endsWith("data(String)↓\n1.2.3\n"));
}
