/*
 * Writes one record when a request starts and another when it is answered or fails, linked by an
 * identifier. onRequest() stores the identifier and start time in open_ under the address of the
 * options object; onResponse() and onError() take that entry out again to work out the elapsed
 * time. The match holds only if the answer points to the very object onRequest() saw. open_ is
 * shared by all requests and has no lock, so the hooks must run on one thread.
 */
#include "foundation/net/log_file_interceptor.h"

#include <QDateTime>
#include <QStringList>

#include "foundation/log/l.h"
#include "foundation/log/l_time.h"
#include "foundation/log/write_file_hook.h"
#include "foundation/util/uuid.h"

namespace kx {

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool isSecretHeader(const QString& name) {
    static const QStringList secret = {QStringLiteral("authorization"), QStringLiteral("proxy-authorization"),
                                       QStringLiteral("cookie"), QStringLiteral("set-cookie")};
    return secret.contains(name.toLower());
}

// Calls itself for nested maps and lists: a map with key "a" holding the list 1 and an invalid
// value becomes "{a: [1, null]}". Keys come out sorted, as QVariantMap holds them.
QString variantText(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap) {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            parts << it.key() + QStringLiteral(": ") + variantText(*it);
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QStringList parts;
        for (const QVariant& item : value.toList()) parts << variantText(item);
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    if (!value.isValid()) return QStringLiteral("null");
    return value.toString();
}

QString cut(const QString& text) {
    if (text.size() <= LogFileInterceptor::kMaxLoggedBody) return text;
    qsizetype end = LogFileInterceptor::kMaxLoggedBody;
    // A cut between the halves of a surrogate pair would leave a broken character, so it moves
    // back by one: 5,000 characters normally give 4,096 and "904 more", here 4,095 and "905 more".
    if (text[end - 1].isHighSurrogate()) --end;
    return text.left(end) + QStringLiteral("…(%1 more characters)").arg(text.size() - end);
}

// Differs from responseTypeName() for plain, which the data line shows as "String".
QString bodyTypeName(ResponseType type) {
    switch (type) {
        case ResponseType::json:
            return QStringLiteral("json");
        case ResponseType::stream:
            return QStringLiteral("stream");
        case ResponseType::plain:
            return QStringLiteral("String");
        case ResponseType::bytes:
            return QStringLiteral("bytes");
    }
    return QStringLiteral("json");
}

QString bodyText(const HxcResponse& response) {
    const ResponseType type =
        response.requestOptions ? response.requestOptions->responseType : ResponseType::json;
    if (type == ResponseType::stream) return QStringLiteral("(body not logged)");
    QString text;
    if (type == ResponseType::bytes) {
        // A byte list is written as its numbers; only as many as the cap can show are converted.
        QStringList numbers;
        // At most 2,048 bytes become numbers: with separators even single digits take about three
        // characters each, so that many already pass the 4,096 limit.
        const qsizetype shown =
            std::min<qsizetype>(response.data.size(), LogFileInterceptor::kMaxLoggedBody / 2);
        for (qsizetype i = 0; i < shown; ++i) numbers << QString::number(quint8(response.data[i]));
        text = u'[' + numbers.join(QStringLiteral(", ")) +
               (shown < response.data.size() ? QStringLiteral(", …") : QString()) + u']';
    } else {
        // UTF-8 needs at most three bytes per UTF-16 unit, so 16,384 bytes decode to more than the
        // cap shows, without converting the whole of a huge body.
        text = QString::fromUtf8(response.data.left(LogFileInterceptor::kMaxLoggedBody * 4));
    }
    // Done before cut(), so the limit applies to the text as it will be written.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(u'\n')) text.chop(1);
    return cut(text);
}

}  // namespace

LogFileInterceptor& LogFileInterceptor::instance() {
    static LogFileInterceptor interceptor;
    return interceptor;
}

// Records go through the write-file hook that start-up points at the topic logs; before that they
// are dropped, like every other file-log line.
LogFileInterceptor::LogFileInterceptor()
    : writer_([](const QString& fileName, const QString& folder, const QString& record) {
          // Looked up for each record, so a hook set after this object was built still takes
          // effect.
          if (const WriteFileHook hook = writeFileHook()) hook(fileName, folder, record);
      }) {}

QString LogFileInterceptor::requestRecord(const HxcRequestOptions& options, const QString& id) {
    QString record;
    record += QStringLiteral("-->") + id + u'\n';
    record += u'[' + options.method + u']' + options.uri().toString() + u'\n';
    record +=
        QStringLiteral("responseType:") + responseTypeName(options.responseType) + QStringLiteral("\r\n");
    record += QStringLiteral("followRedirects:") + boolText(options.followRedirects) + QStringLiteral("\r\n");
    record += QStringLiteral("persistentConnection:") + boolText(options.persistentConnection) +
              QStringLiteral("\r\n");
    record +=
        QStringLiteral("connectTimeout:") + durationText(options.connectTimeout) + QStringLiteral("\r\n");
    record += QStringLiteral("sendTimeout:") + durationText(options.sendTimeout) + QStringLiteral("\r\n");
    record +=
        QStringLiteral("receiveTimeout:") + durationText(options.receiveTimeout) + QStringLiteral("\r\n");
    record += QStringLiteral("receiveDataWhenStatusError:") + boolText(options.receiveDataWhenStatusError) +
              QStringLiteral("\r\n");
    record += QStringLiteral("extra:") + variantText(options.extra) + QStringLiteral("\r\n");
    record += QStringLiteral("headers↓\n");
    for (const auto& [name, value] : options.headers) {
        record += u' ' + name + u':' + (isSecretHeader(name) ? QStringLiteral("***") : value) +
                  QStringLiteral("\r\n");
    }
    return record;
}

QString LogFileInterceptor::responsePart(const HxcResponse& response) {
    QString part;
    // The requested address, not the final one, heads the part so that it matches the request
    // record; a redirect's target gets its own line.
    const QUrl requestUri = response.requestOptions ? response.requestOptions->uri() : response.realUri;
    part += u'[' + QString::number(response.statusCode) + u']' + requestUri.toString() + u'\n';
    if (response.isRedirect)
        part += QStringLiteral("redirect:") + response.realUri.toString() + QStringLiteral("\r\n");
    part += QStringLiteral("headers↓\n");
    for (const auto& [name, values] : response.headers) {
        const QString shown =
            isSecretHeader(name) ? QStringLiteral("***") : values.join(QStringLiteral(", "));
        part += u' ' + name + QStringLiteral(":[") + shown + QStringLiteral("]\r\n");
    }
    const ResponseType type =
        response.requestOptions ? response.requestOptions->responseType : ResponseType::json;
    part += QStringLiteral("data(") + bodyTypeName(type) + QStringLiteral(")↓\n");
    part += bodyText(response);
    return part;
}

void LogFileInterceptor::onRequest(HxcRequestOptions& options) {
    if (!enabled) return;
    const QString id = uuid();
    // Both headers go in before the record is made, so the log shows them; setHeader() replaces
    // older values if the options already carry them.
    options.setHeader(QStringLiteral("log-uuid"), id);
    options.setHeader(QStringLiteral("request-time"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    // Elapsed time needs a monotonic start, as the wall clock used for "request-time" can be
    // changed while the request runs.
    open_.insert(&options, {id, LTime::monotonicNow()});
    print(requestRecord(options, id));
}

void LogFileInterceptor::onResponse(const HxcResponse& response) {
    // The entry is taken out before the enabled check; otherwise turning the log off during a
    // request would leave it in open_, where a later object at the same address could match it.
    std::optional<QPair<QString, qint64>> opened = take(response.requestOptions.get());
    if (!enabled) return;
    // Without an entry, as when logging was off at the start, the line reads "<-- --".
    QString record = QStringLiteral("<--") + (opened ? opened->first : QString()) + u' ' +
                     (opened ? LTime::diffTime(opened->second) : QStringLiteral("--")) + u'\n';
    print(record + responsePart(response));
}

void LogFileInterceptor::onError(const HxcException& error) {
    std::optional<QPair<QString, qint64>> opened = take(error.requestOptions().get());
    if (!enabled) return;
    QString record;
    if (opened) {
        record = QStringLiteral("<--") + opened->first + u' ' + LTime::diffTime(opened->second) + u'\n';
    } else {
        // With no stored identifier, the URL tells which request failed.
        record = QStringLiteral("<--") +
                 (error.requestOptions() ? error.requestOptions()->uri().toString() : QString()) + u'\n';
    }
    record += error.toString() + u'\n';
    if (error.response()) record += responsePart(*error.response());
    print(record);
}

std::optional<QPair<QString, qint64>> LogFileInterceptor::take(const HxcRequestOptions* options) {
    auto it = open_.find(options);
    if (it == open_.end()) return std::nullopt;
    // Copied before erase(), which destroys the element. A null pointer never gets this far, since
    // onRequest() stores only addresses of real objects.
    QPair<QString, qint64> value = *it;
    open_.erase(it);
    return value;
}

void LogFileInterceptor::print(const QString& record) {
    // An empty writer set through setRecordWriter() turns off the file record but not the L::d()
    // line.
    if (writer_) writer_(QStringLiteral("http.log"), QStringLiteral("log"), record);
    L::d(record);
}

}  // namespace kx
