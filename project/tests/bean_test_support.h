#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "project/bean/bean_json_error.h"

namespace kx::test {

inline QByteArray readTestData(const char* name) {
    QFile file(QString::fromUtf8(KX_TEST_DATA_DIR) + QLatin1Char('/') + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Calls read and reports the error it raised, failing the test when it raised none.
template <class Read>
BeanJsonError expectBeanError(Read read) {
    try {
        read();
    } catch (const BeanJsonError& error) {
        return error;
    }
    ADD_FAILURE() << "no BeanJsonError raised";
    return BeanJsonError(BeanJsonError::Reason::Malformed, "", "", "none");
}

}  // namespace kx::test
