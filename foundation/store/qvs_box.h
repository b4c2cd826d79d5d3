#pragma once

#include <sqlite3.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>

namespace kx {

// Thrown when the store's file cannot be opened or is not a store.
class QvsOpenError : public std::runtime_error {
public:
    explicit QvsOpenError(const std::string& what, bool damaged = false)
        : std::runtime_error(what), damaged_(damaged) {}

    // The file is there and readable but is no store or a corrupt one. Never set when the file
    // could not be opened or was busy or locked: another running copy of the program holds it then.
    bool damaged() const { return damaged_; }

private:
    bool damaged_;
};

// One named box of the key-value store: a SQLite file with one table of key -> JSON-encoded value,
// so booleans, numbers, texts, lists and maps come back as the kind they went in. Every put is its
// own committed transaction. Safe to use from several threads.
class QvsBox {
public:
    static constexpr const char* kStoreFolder = "qvs";
    static constexpr const char* kBoxName = "QvsBox";

    // The application's single box.
    static QvsBox& instance();

    QvsBox() = default;
    ~QvsBox();
    QvsBox(const QvsBox&) = delete;
    QvsBox& operator=(const QvsBox&) = delete;

    // Opens (creating when missing) the file "<lower-case box name>.qvs" in the folder; throws
    // QvsOpenError when the folder is unwritable or the file is not a store.
    void open(const QString& folder, const QString& boxName = QString::fromLatin1(kBoxName));
    // The box's file in the folder; the store keeps its log beside it as "-wal" and "-shm".
    static QString filePath(const QString& folder, const QString& boxName = QString::fromLatin1(kBoxName));
    void close();
    bool isOpen() const;
    QString path() const;
    QString folder() const;

    // Nothing when absent, or when the stored text is not JSON or nests deeper than kMaxJsonDepth
    // (logged).
    std::optional<nlohmann::json> get(const QString& key) const;
    // False, logged at level 5, when the write fails or the box is not open.
    bool put(const QString& key, const nlohmann::json& value);
    bool remove(const QString& key);
    bool contains(const QString& key) const;
    // In key order.
    QStringList keys() const;
    // Every readable pair in key order; corrupt entries and those nested too deep are left out.
    nlohmann::ordered_json all() const;

    // Test seam: called before each put with its key; false makes the put fail as on a full disk,
    // with nothing written, while reads go on. Set while no put runs.
    std::function<bool(const QString& key)> beforePut;

private:
    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    QString path_;
    QString folder_;
};

}  // namespace kx
