#pragma once

#include <QString>

class QWidget;

namespace kx {

struct KXConstants {
    // The name of an element kind in the context's language ("Others" for kinds without one).
    static QString getDataTypeName(const QWidget* context, qint64 mtype);
    // The message key of an element kind, for the texts module.
    static QString getDataTypeKey(qint64 mtype);
};

}  // namespace kx
