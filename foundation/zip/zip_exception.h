#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace kx {

// Failure of writing or reading a zip archive; the message names the archive or entry and the cause.
// A QException so that it crosses QtConcurrent workers with its type intact.
class ZipException : public QException {
public:
    explicit ZipException(const QString& message) : message_(message), what_(message.toUtf8()) {}
    const char* what() const noexcept override { return what_.constData(); }
    QString message() const { return message_; }
    void raise() const override { throw *this; }
    ZipException* clone() const override { return new ZipException(*this); }

private:
    QString message_;
    QByteArray what_;
};

}  // namespace kx
