#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kx {

inline constexpr int kHistoryLimit = 10;

// Opens the application's box "QvsBox" in the folder "qvs" of the file folder and stores the
// device uuid on the first start. Throws QvsOpenError when the box cannot be opened.
void initQvs();

// Typed access to the application's box by key. The JSON library stays out of this header, which
// most screens include: qvsPut and qvsGet are compiled once, in qvs_ex.cpp, for the kinds of value
// the box holds (QString, bool, int, qint64, double, QStringList, nlohmann::json; qvsPut also
// std::nullopt).
namespace QvsStringEx {

// Absent value deletes the key. A failed write is logged at level 5; it never throws.
void qvsPutJson(const QString& key, const std::optional<nlohmann::json>& value);

template <class T>
void qvsPut(const QString& key, const T& value);

// The stored value as T, or the default when the key is absent, the entry is unreadable or holds
// another kind of value (the last two are logged).
template <class T>
std::optional<T> qvsGet(const QString& key);

template <class T>
T qvsGet(const QString& key, const T& defaultValue) {
    return qvsGet<T>(key).value_or(defaultValue);
}

inline QString qvsGet(const QString& key, const char* defaultValue) {
    return qvsGet<QString>(key).value_or(QString::fromUtf8(defaultValue));
}

bool qvsHaveKey(const QString& key);
void qvsDelete(const QString& key);

// The list of texts stored as compact JSON text under the key; empty when absent, empty or
// malformed.
QStringList qvsGetList(const QString& key);
// Moves the value to the front, dropping an equal entry and keeping at most 10 entries.
void qvsPutList(const QString& key, const QString& value);
// Removes the first entry equal to the value.
void qvsDeleteList(const QString& key, const QString& value);

}  // namespace QvsStringEx

using QvsStringEx::qvsDelete;
using QvsStringEx::qvsDeleteList;
using QvsStringEx::qvsGet;
using QvsStringEx::qvsGetList;
using QvsStringEx::qvsHaveKey;
using QvsStringEx::qvsPut;
using QvsStringEx::qvsPutList;

// Every pair of the box in key order, for the shared diagnostics.
nlohmann::ordered_json qvsAll();

}  // namespace kx
