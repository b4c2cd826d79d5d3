/*
 * Runs HTTP exchanges on Qt's network manager and reports each through a QFuture. fetch(), get()
 * and download() all lead to start(), which keeps the state in one shared Exchange, sends the
 * request and then works from the reply's signals: the headers decide whether a file is opened,
 * chunks go to that file or to the body, and the finished handler picks one outcome. Timeouts and
 * file failures only leave a mark in the Exchange and abort the reply; the finished handler turns
 * that mark into an exception.
 */
#include "foundation/net/hxc.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSaveFile>
#include <QTimer>
#include <memory>

#include "foundation/net/hxc_exception.h"
#include "foundation/util/file_ex.h"

namespace kx {

namespace {

// The stage an exchange is in, which selects both the time limit in force and the exception type
// when it runs out.
enum class Phase { connecting, sending, receiving };

// Everything one exchange needs until its reply has finished.
struct Exchange {
    // Shared with the response and the exceptions, so they can still refer to the request after
    // the exchange is gone.
    std::shared_ptr<HxcRequestOptions> options;
    QPromise<HxcResponse> promise;
    // A copy of the client's list, so later changes to that list do not touch a running exchange.
    // The pointers are not owned: an interceptor must outlive the exchanges it was listed for.
    QList<HxcInterceptor*> interceptors;
    Hxc::ProgressCallback progress;
    QString savePath;
    // Created once a download has received a 2xx status. While it is null, data goes to the body
    // or is dropped.
    std::unique_ptr<QSaveFile> file;
    // Non-empty once opening or writing the file has failed.
    QString fileError;
    QByteArray body;
    Phase phase = Phase::connecting;
    bool timedOut = false;
    bool redirected = false;
};

// Redirects and 304 count as failures here too, as only 200 to 299 pass.
bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

HxcResponse makeResponse(const Exchange& exchange, QNetworkReply* reply) {
    HxcResponse response;
    response.requestOptions = exchange.options;
    // Becomes 0 when no HTTP response arrived; the finished handler relies on that to tell a bad
    // status from a failed connection.
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.realUri = reply->url();
    response.isRedirect = exchange.redirected;
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        // Qt joins repeated headers; Set-Cookie lines stay apart on separate lines.
        response.headers.append(
            {QString::fromLatin1(name).toLower(), QString::fromLatin1(value).split(u'\n')});
    }
    response.data = exchange.body;
    return response;
}

// Interceptors hear of the error before the promise finishes, so they run ahead of the caller's
// continuation. Call one of the two finish functions once per exchange, as each closes the
// promise.
void finishWithError(Exchange& exchange, const HxcException& error) {
    for (HxcInterceptor* interceptor : exchange.interceptors) interceptor->onError(error);
    exchange.promise.setException(error);
    exchange.promise.finish();
}

void finishWithResponse(Exchange& exchange, const HxcResponse& response) {
    for (HxcInterceptor* interceptor : exchange.interceptors) interceptor->onResponse(response);
    exchange.promise.addResult(response);
    exchange.promise.finish();
}

// An empty value means the phase has no limit. Keep the phases in step with timeoutType(), since
// the timeout error takes its type from there and its duration from here.
std::optional<std::chrono::milliseconds> limitFor(const HxcRequestOptions& options, Phase phase) {
    switch (phase) {
        case Phase::connecting:
            return options.connectTimeout;
        case Phase::sending:
            return options.sendTimeout;
        case Phase::receiving:
            break;
    }
    return options.receiveTimeout;
}

HxcExceptionType timeoutType(Phase phase) {
    switch (phase) {
        case Phase::connecting:
            return HxcExceptionType::connectionTimeout;
        case Phase::sending:
            return HxcExceptionType::sendTimeout;
        case Phase::receiving:
            break;
    }
    return HxcExceptionType::receiveTimeout;
}

}  // namespace

Hxc::Hxc(QObject* parent) : QObject(parent) {
    manager_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// Copies the client's current settings, so changing them later leaves options already made as they
// were.
HxcRequestOptions Hxc::options(const QString& path, ResponseType responseType) const {
    HxcRequestOptions options;
    options.path = path;
    options.baseUrl = baseUrl;
    options.responseType = responseType;
    options.connectTimeout = connectTimeout;
    options.sendTimeout = sendTimeout;
    options.receiveTimeout = receiveTimeout;
    return options;
}

QFuture<HxcResponse> Hxc::fetch(HxcRequestOptions options) {
    return start(std::move(options), {}, {});
}

QFuture<HxcResponse> Hxc::get(const QString& path, ResponseType responseType) {
    return fetch(options(path, responseType));
}

// A non-empty savePath is what makes start() write to a file; with an empty one the data is
// collected in the response body.
QFuture<HxcResponse> Hxc::download(const QString& path, const QString& savePath,
                                   ProgressCallback onReceiveProgress) {
    return start(options(path, ResponseType::stream), savePath, std::move(onReceiveProgress));
}

QFuture<HxcResponse> Hxc::start(HxcRequestOptions requestOptions, const QString& savePath,
                                ProgressCallback progress) {
    auto exchange = std::make_shared<Exchange>();
    exchange->options = std::make_shared<HxcRequestOptions>(std::move(requestOptions));
    exchange->interceptors = interceptors;
    exchange->progress = std::move(progress);
    exchange->savePath = savePath;
    QFuture<HxcResponse> future = exchange->promise.future();
    // Started before the first possible failure, so even an unusable URL is reported through the
    // future and not to the caller directly.
    exchange->promise.start();

    for (HxcInterceptor* interceptor : exchange->interceptors) interceptor->onRequest(*exchange->options);
    // Read only after onRequest has run, so the URL, headers and method come from the options as
    // the interceptors left them.
    const HxcRequestOptions& options = *exchange->options;

    const QUrl uri = options.uri();
    // Relative results and other schemes such as file: stop here, before anything is sent.
    // Interceptors then see onRequest followed by onError.
    if (!uri.isValid() || (uri.scheme() != u"http" && uri.scheme() != u"https") || uri.host().isEmpty()) {
        finishWithError(*exchange,
                        HxcException(HxcExceptionType::unknown,
                                     QStringLiteral("not an http(s) URL: \"%1\"").arg(uri.toString()),
                                     exchange->options));
        return future;
    }

    QNetworkRequest request(uri);
    for (const auto& [name, value] : options.headers) request.setRawHeader(name.toUtf8(), value.toUtf8());
    // Set on the request, this overrides the manager's policy. When redirects are not followed, a
    // 302 reaches the finished handler as a status outside 2xx and ends as badResponse.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         options.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                 : QNetworkRequest::ManualRedirectPolicy);
    if (!options.persistentConnection) request.setRawHeader("Connection", "close");

    QNetworkReply* reply = manager_.sendCustomRequest(request, options.method.toUtf8());
    // A child of the reply, so it is destroyed together with it.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    // Enters a phase and restarts the countdown. Since every chunk calls this, the receive limit
    // bounds the silence between chunks and not the whole transfer: with 5 s, chunks at 0, 4 and 8
    // s keep the request alive. A missing, zero or negative limit stops the timer, so the previous
    // phase's limit cannot fire.
    const auto arm = [exchange, timer](Phase phase) {
        exchange->phase = phase;
        if (std::optional<std::chrono::milliseconds> value = limitFor(*exchange->options, phase);
            value && value->count() > 0) {
            timer->start(*value);
        } else {
            timer->stop();
        }
    };
    // This limit stays in force until upload progress or response headers are reported.
    arm(Phase::connecting);
    QObject::connect(timer, &QTimer::timeout, reply, [exchange, reply] {
        // Marked before abort(), because abort() makes the reply emit finished, and that handler
        // needs the mark to tell a timeout from another cancelled request.
        exchange->timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [arm](qint64 sent, qint64) {
        if (sent > 0) arm(Phase::sending);
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [exchange](const QUrl&) { exchange->redirected = true; });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange, reply, arm] {
        arm(Phase::receiving);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Error pages must not end up in the target file, so only a 2xx status opens it. The check
        // on file keeps a repeated signal from replacing one that already holds data.
        if (exchange->savePath.isEmpty() || exchange->file || !isSuccess(status)) return;
        // QSaveFile does not create missing directories. A failure here shows up when open()
        // fails.
        QDir().mkpath(QFileInfo(exchange->savePath).absolutePath());
        exchange->file = std::make_unique<QSaveFile>(exchange->savePath);
        if (!exchange->file->open(QIODevice::WriteOnly)) {
            exchange->fileError = exchange->file->errorString();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange, reply, arm] {
        arm(Phase::receiving);
        const QByteArray chunk = reply->readAll();
        if (exchange->file) {
            // A short write, on a full disk for example, ends the transfer at once instead of
            // reading on for a file that cannot be completed.
            if (exchange->file->write(chunk) != chunk.size()) {
                exchange->fileError = exchange->file->errorString();
                reply->abort();
            }
        } else if (exchange->savePath.isEmpty() || exchange->options->receiveDataWhenStatusError) {
            exchange->body.append(chunk);
        }
    });
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [exchange, reply](qint64 received, qint64) {
            if (!exchange->progress) return;
            bool known = false;
            const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            // Reports -1 as the total when the server sent no usable Content-Length; callers must
            // not divide by it unchecked.
            exchange->progress(received, known ? total : -1);
        });
    QObject::connect(reply, &QNetworkReply::finished, reply, [exchange, reply, timer] {
        // The reply lives on until the event loop deletes it, so its timer has to be stopped here.
        timer->stop();
        reply->deleteLater();
        // Picks up data that no readyRead handler has taken, so the end of the body is not lost.
        // It follows the same routing as there.
        if (reply->bytesAvailable() > 0) {
            const QByteArray rest = reply->readAll();
            if (exchange->file) {
                exchange->file->write(rest);
            } else if (exchange->savePath.isEmpty() || exchange->options->receiveDataWhenStatusError) {
                exchange->body.append(rest);
            }
        }
        const HxcResponse response = makeResponse(*exchange, reply);
        const QNetworkReply::NetworkError error = reply->error();
        const std::shared_ptr<const HxcRequestOptions> options = exchange->options;
        // An uncommitted save file removes its temporary file; the target stays untouched.
        if (exchange->timedOut) {
            exchange->file.reset();
            const Phase phase = exchange->phase;
            const std::optional<std::chrono::milliseconds> value = limitFor(*options, phase);
            finishWithError(
                *exchange,
                HxcException(
                    timeoutType(phase),
                    QStringLiteral("no progress within %1, the request was aborted").arg(durationText(value)),
                    options));
            return;
        }
        if (!exchange->fileError.isEmpty()) {
            exchange->file.reset();
            finishWithError(
                *exchange,
                HxcException(
                    HxcExceptionType::unknown,
                    QStringLiteral("cannot save %1: %2").arg(exchange->savePath, exchange->fileError),
                    options));
            return;
        }
        // Tested before the network error, because Qt reports statuses such as 404 as errors as
        // well. This way the caller gets badResponse together with the status, headers and any
        // body kept.
        if (response.statusCode > 0 && !isSuccess(response.statusCode)) {
            exchange->file.reset();
            finishWithError(*exchange, HxcException(HxcExceptionType::badResponse,
                                                    QStringLiteral("status code %1").arg(response.statusCode),
                                                    options, response));
            return;
        }
        // Also reached when a 2xx transfer breaks off midway; the partial file is then discarded.
        if (error != QNetworkReply::NoError) {
            exchange->file.reset();
            const bool tls = error == QNetworkReply::SslHandshakeFailedError;
            finishWithError(*exchange, HxcException(tls ? HxcExceptionType::badCertificate
                                                        : HxcExceptionType::connectionError,
                                                    reply->errorString(), options));
            return;
        }
        if (exchange->file) {
            // The response goes out only after commitChecked() succeeds, so a caller who receives
            // it can expect the file in place.
            if (QString cause; !FileEx::commitChecked(*exchange->file, &cause)) {
                exchange->file.reset();
                finishWithError(
                    *exchange,
                    HxcException(HxcExceptionType::unknown,
                                 QStringLiteral("cannot save %1: %2").arg(exchange->savePath, cause),
                                 options));
                return;
            }
            exchange->file.reset();
        } else if (!exchange->savePath.isEmpty()) {
            // A 2xx answer without a body still leaves a (empty) file, as the caller asked for one.
            QSaveFile empty(exchange->savePath);
            QString cause;
            bool saved = empty.open(QIODevice::WriteOnly);
            if (!saved) {
                cause = empty.errorString();
            } else {
                saved = FileEx::commitChecked(empty, &cause);
            }
            if (!saved) {
                finishWithError(
                    *exchange,
                    HxcException(HxcExceptionType::unknown,
                                 QStringLiteral("cannot save %1: %2").arg(exchange->savePath, cause),
                                 options));
                return;
            }
        }
        // Reached once the status, the connection and any file have all passed. For a saved
        // download the data is in the file and the response's own body is empty.
        finishWithResponse(*exchange, response);
    });
    return future;
}

}  // namespace kx
