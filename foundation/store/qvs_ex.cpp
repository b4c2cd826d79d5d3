#include "foundation/store/qvs_ex.h"

#include <QFileInfo>

#include "foundation/store/core_keys.h"
#include "foundation/store/debug_keys.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/num_ex.h"

namespace kx {

void initQvs() {
    QvsBox& box = QvsBox::instance();
    box.open(fileFolder(QString::fromLatin1(QvsBox::kStoreFolder)));
    const QString path = box.path();
    L::i(QStringLiteral("[%1]%1数据库路径:%2 :%3")
             .arg(QString::fromLatin1(QvsBox::kBoxName), path, filesize(QFileInfo(path).size())));
    coreKeys().initDeviceUuid();
}

void QvsStringEx::qvsPutJson(const QString& key, const std::optional<nlohmann::json>& value) {
    DebugKeys::notifyDebugKeyChanged(key, value.value_or(nlohmann::json()));
    if (!value || value->is_null()) {
        qvsDelete(key);
        return;
    }
    QvsBox::instance().put(key, *value);
}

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
    if (stored->is_string()) {
        const std::string text = stored->get<std::string>();
        if (text.empty()) return {};
        list = nlohmann::json::parse(text, nullptr, false);
    }
    QStringList out;
    bool malformed = !list.is_array();
    if (!malformed) {
        for (const auto& item : list) {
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
    if (list.size() + 1 > kHistoryLimit) list.erase(list.begin() + (kHistoryLimit - 1), list.end());
    list.insert(0, value);
    storeList(key, list);
}

void QvsStringEx::qvsDeleteList(const QString& key, const QString& value) {
    QStringList list = qvsGetList(key);
    list.removeOne(value);
    storeList(key, list);
}

nlohmann::ordered_json qvsAll() {
    return QvsBox::instance().all();
}

}  // namespace kx
