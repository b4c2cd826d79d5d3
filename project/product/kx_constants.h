#pragma once

#include <QLocale>
#include <QString>

namespace kx {

struct KXConstants {
    // The localised name of an element kind ("Others" for kinds without one).
    static QString getDataTypeName(const QLocale& locale, qint64 mtype);
    // The message key of an element kind, for the texts module.
    static QString getDataTypeKey(qint64 mtype);
};

}  // namespace kx
