#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kx::test {

inline QByteArray readTestData(const char* name) {
    QFile file(QString::fromUtf8(KX_TEST_DATA_DIR) + QLatin1Char('/') + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace kx::test
