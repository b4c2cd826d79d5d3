/*
 * Gives typed access to the application's single box on top of QvsBox. qvsPut() and the list
 * functions write through qvsPutJson(), which tells the debug callbacks first and then puts or
 * deletes; qvsGet() converts the stored JSON and turns a mismatch into an absent value. Lists are
 * read, changed in memory and written back as separate steps, so two threads must not change one
 * list at once. initQvs() comes first, since on a closed box reads find nothing and puts fail.
 */
#include "foundation/store/qvs_ex.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "foundation/file_log/log_ex.h"
#include "foundation/log/l.h"
#include "foundation/store/core_keys.h"
#include "foundation/store/debug_keys.h"
#include "foundation/store/qvs_box.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/json_depth.h"
#include "foundation/util/num_ex.h"
#include "foundation/util/qt_json.h"

namespace kx {

namespace {

// Moves the box's file with its log files to one new name beside them, so the damaged content
// stays for a look and a fresh box can take its place. Throws when any of them stays: a fresh box
// next to the old log would read that log back.
QString setDamagedBoxAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    // Two moves within one second share a stamp; the later one then gets "-2", "-3" and so on.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    // Each file keeps its suffix behind the new name, so the moved log still belongs to the moved
    // file by SQLite's naming rule.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix)) {
            throw QvsOpenError(QStringLiteral("cannot move the damaged store file %1 aside")
                                   .arg(path + suffix)
                                   .toStdString());
        }
    }
    return aside;
}

}  // namespace

void initQvs() {
    QvsBox& box = QvsBox::instance();
    const QString folder = fileFolder(QString::fromLatin1(QvsBox::kStoreFolder));
    try {
        box.open(folder);
    } catch (const QvsOpenError& e) {
        // The box holds only preferences: a damaged one must not keep the program from starting.
        if (!e.damaged()) throw;
        // The failed open() has closed its connection before throwing, so no handle of this box
        // holds the files during the rename.
        const QString aside = setDamagedBoxAside(QvsBox::filePath(folder));
        LogEx::writeToErrorLog(
            QStringLiteral("[%1]damaged store moved aside to %2, starting with the defaults: %3")
                .arg(QString::fromLatin1(QvsBox::kBoxName), aside, QString::fromUtf8(e.what())));
        // A second failure is not caught here and reaches the caller of initQvs().
        box.open(folder);
    }
    const QString path = box.path();
    // One arg() call with several texts fills both %1 places and does not rescan what it inserted,
    // so a percent sign in the path stays as it is.
    L::i(QStringLiteral("[%1]%1数据库路径:%2 :%3")
             .arg(QString::fromLatin1(QvsBox::kBoxName), path, filesize(QFileInfo(path).size())));
    // Needs the open box, as it looks for the key and may write it.
    coreKeys().initDeviceUuid();
}

void QvsStringEx::qvsPutJson(const QString& key, const std::optional<nlohmann::json>& value) {
    // Sent before the write and whatever its outcome, so a callback may see a value that is not
    // stored in the end. A deletion made this way arrives as JSON null.
    DebugKeys::notifyDebugKeyChanged(key, value.value_or(nlohmann::json()));
    if (!value || value->is_null()) {
        qvsDelete(key);
        return;
    }
    QvsBox::instance().put(key, *value);
}

template <class T>
void QvsStringEx::qvsPut(const QString& key, const T& value) {
    if constexpr (std::is_same_v<T, std::nullopt_t>) {
        qvsPutJson(key, std::nullopt);
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        qvsPutJson(key, value);
    } else {
        qvsPutJson(key, nlohmann::json(value));
    }
}

template <class T>
std::optional<T> QvsStringEx::qvsGet(const QString& key) {
    const auto value = QvsBox::instance().get(key);
    if (!value) return std::nullopt;
    // Only a kind that cannot be converted throws, such as text read as a number. Numbers convert
    // among themselves: a stored 2.7 read as int gives 2 with no warning.
    try {
        return value->get<T>();
    } catch (const nlohmann::json::exception& e) {
        L::w(QStringLiteral("[QvsBox]%1 holds another kind of value: %2")
                 .arg(key, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// The templates are defined only in this file, so each kind of value needs its instantiation here;
// a missing one shows up as a link error at the caller.
#define KX_QVS_KIND(T)                                                        \
    template void QvsStringEx::qvsPut<T>(const QString& key, const T& value); \
    template std::optional<T> QvsStringEx::qvsGet<T>(const QString& key);
KX_QVS_KIND(QString)
KX_QVS_KIND(bool)
KX_QVS_KIND(int)
KX_QVS_KIND(qint64)
KX_QVS_KIND(double)
KX_QVS_KIND(QStringList)
KX_QVS_KIND(nlohmann::json)
#undef KX_QVS_KIND
template void QvsStringEx::qvsPut<std::nullopt_t>(const QString& key, const std::nullopt_t& value);

bool QvsStringEx::qvsHaveKey(const QString& key) {
    return QvsBox::instance().contains(key);
}

void QvsStringEx::qvsDelete(const QString& key) {
    QvsBox::instance().remove(key);
}

QStringList QvsStringEx::qvsGetList(const QString& key) {
    const auto stored = QvsBox::instance().get(key);
    if (!stored || stored->is_null()) return {};
    nlohmann::json list = *stored;
    // storeList() writes a string that holds JSON text, but a real JSON array under the key is
    // accepted as well.
    if (stored->is_string()) {
        const std::string text = stored->get<std::string>();
        if (text.empty()) return {};
        // To the box this value was one flat string, so its own depth check did not see the
        // nesting inside.
        if (JsonDepth::tooDeep(text)) {
            L::w(QStringLiteral("[QvsBox]%1 nested deeper than %2 levels; read as empty")
                     .arg(key, QString::number(kMaxJsonDepth)));
            return {};
        }
        list = nlohmann::json::parse(text, nullptr, false);
    }
    QStringList out;
    // Text that did not parse is a discarded value, which is no array and so counts as malformed
    // too.
    bool malformed = !list.is_array();
    if (!malformed) {
        for (const auto& item : list) {
            // One entry of another kind voids the whole list: ["a",1] reads as empty, not as "a".
            if (!item.is_string()) {
                malformed = true;
                break;
            }
            out << QString::fromStdString(item.get<std::string>());
        }
    }
    if (malformed) {
        L::w(QStringLiteral("[QvsBox]%1 holds no list of texts; read as empty").arg(key));
        return {};
    }
    return out;
}

namespace {

void storeList(const QString& key, const QStringList& list) {
    qvsPut(key, QString::fromStdString(nlohmann::json(list).dump()));
}

}  // namespace

void QvsStringEx::qvsPutList(const QString& key, const QString& value) {
    QStringList list = qvsGetList(key);
    list.removeOne(value);
    // Makes room before the insert: with 10 other entries, 10 + 1 exceeds 10, index 9 onwards goes
    // and the insert brings the list back to 10. An equal entry has already been removed, so
    // entering a text again in a full list drops no other.
    if (list.size() + 1 > kHistoryLimit) list.erase(list.begin() + (kHistoryLimit - 1), list.end());
    list.insert(0, value);
    storeList(key, list);
}

void QvsStringEx::qvsDeleteList(const QString& key, const QString& value) {
    QStringList list = qvsGetList(key);
    list.removeOne(value);
    // Written even when nothing matched; removing the last entry stores "[]" and keeps the key.
    storeList(key, list);
}

nlohmann::ordered_json qvsAll() {
    return QvsBox::instance().all();
}

}  // namespace kx
