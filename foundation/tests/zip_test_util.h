#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QTest>
#include <exception>

#include "test_support/test_app.h"
#include "test_support/wait_until.h"

namespace kx::test {

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the event loop until the future is done (at most 20 s) and answers whether it failed.
template <class T>
bool waitFailed(QFuture<T> future) {
    (void)waitForFuture(future);
    if (!future.isFinished()) return true;
    try {
        future.waitForFinished();
        return false;
    } catch (...) {
        return true;
    }
}

// The message of the exception a failed future holds, "" when it did not fail.
template <class T>
QString failureText(QFuture<T> future) {
    (void)waitForFuture(future);
    try {
        future.waitForFinished();
        return {};
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

}  // namespace kx::test
