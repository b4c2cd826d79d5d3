#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <functional>

#include "foundation/net/hxc_interceptor.h"

namespace kx {

// Tags every request with "log-uuid" and "request-time" and writes each request, response and
// error as one multi-line record to "http.log". Bodies are cut to `kMaxLoggedBody` characters, a
// download's body is never logged and credentials in headers are masked, so the log can be shared.
class LogFileInterceptor : public HxcInterceptor {
public:
    static constexpr qsizetype kMaxLoggedBody = 4096;

    static LogFileInterceptor& instance();

    bool enabled = true;

    void onRequest(HxcRequestOptions& options) override;
    void onResponse(const HxcResponse& response) override;
    void onError(const HxcException& error) override;

    // Where the records go: (file name, folder name, record). It must not block; a failure to
    // write stays with the writer and never reaches the request.
    using RecordWriter =
        std::function<void(const QString& fileName, const QString& folder, const QString& record)>;
    void setRecordWriter(RecordWriter writer) { writer_ = std::move(writer); }
    const RecordWriter& recordWriter() const { return writer_; }

    // The record parts, also used by tests to check the format.
    static QString requestRecord(const HxcRequestOptions& options, const QString& id);
    static QString responsePart(const HxcResponse& response);

private:
    LogFileInterceptor();
    void print(const QString& record);
    // The identifier and monotonic start time of a request still waiting for its answer.
    std::optional<QPair<QString, qint64>> take(const HxcRequestOptions* options);

    QHash<const HxcRequestOptions*, QPair<QString, qint64>> open_;
    RecordWriter writer_;
};

}  // namespace kx
