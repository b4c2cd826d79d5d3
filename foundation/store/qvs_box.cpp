/*
 * Keeps key-value pairs in one SQLite table, each value as JSON text. open() prepares a connection
 * and publishes it in db_ only when every step has succeeded; the data methods take the mutex,
 * treat a null db_ as a closed box and run one prepared statement each. Values read pass through
 * parseValue(), so a damaged entry costs its own key and not the whole box. The mutex is not
 * recursive, so no method may call another locking one while holding it.
 */
#include "foundation/store/qvs_box.h"

#include <QDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "foundation/log/l.h"
#include "foundation/util/json_depth.h"

namespace kx {

namespace {

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// Returns an empty handle when the SQL does not compile, so callers test the handle instead of an
// error code. The deleter finalizes the statement at the end of its scope, which has to come
// before the connection closes: sqlite3_close() refuses while statements are pending.
Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) stmt = nullptr;
    return Statement(stmt, sqlite3_finalize);
}

void bindText(sqlite3_stmt* stmt, int index, const QByteArray& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because callers pass temporaries such
    // as key.toUtf8() that are gone before sqlite3_step() runs.
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* stmt, int column) {
    // The text is fetched before its byte count, since the fetch may convert the value and the
    // count has to fit the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

std::optional<nlohmann::json> parseValue(const QString& key, const QByteArray& text) {
    // Every copy and print of a value goes down it a call a level: one nested past the limit would
    // end the program at each use of its key.
    if (JsonDepth::tooDeep(std::string_view(text.constData(), std::size_t(text.size())))) {
        L::w(QStringLiteral("[QvsBox]value of %1 nested deeper than %2 levels ignored")
                 .arg(key, QString::number(kMaxJsonDepth)));
        return std::nullopt;
    }
    // The last argument turns exceptions off: bad JSON gives a discarded value, tested below,
    // instead of a throw through the callers.
    nlohmann::json value =
        nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (value.is_discarded()) {
        L::w(QStringLiteral("[QvsBox]unreadable value of %1 ignored").arg(key));
        return std::nullopt;
    }
    return value;
}

}  // namespace

QvsBox& QvsBox::instance() {
    static QvsBox box;
    return box;
}

QvsBox::~QvsBox() {
    close();
}

void QvsBox::open(const QString& folder, const QString& boxName) {
    std::lock_guard lock(mutex_);
    // A second open() replaces the connection. The old one goes first, so a failure below leaves
    // the box closed, with path_ and folder_ still naming the earlier store.
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
    if (!QDir().mkpath(folder)) {
        throw QvsOpenError(QStringLiteral("cannot create the store folder %1").arg(folder).toStdString());
    }
    const QString path = filePath(folder, boxName);
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(path.toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    char* error = nullptr;
    if (opened == SQLITE_OK) {
        // Waits up to 2000 ms for another connection's lock before reporting busy. Set before the
        // statements below, which may already need that lock.
        sqlite3_busy_timeout(db, 2000);
        // The log is part of the store and is read back at the next open; folding it into the file
        // when the program ends would make every exit wait for disk flushes.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    // A write-ahead log whose commits wait for no disk flush: a put costs one write on the UI thread
    // instead of four flushes. A put that returned survives the program's end or crash and the file
    // stays whole; only the machine losing power may take back the last puts.
    const int prepared =
        opened != SQLITE_OK
            ? opened
            : sqlite3_exec(
                  db,
                  "PRAGMA synchronous=NORMAL; PRAGMA journal_mode=WAL;"
                  "CREATE TABLE IF NOT EXISTS qvs (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
                  nullptr, nullptr, &error);
    if (prepared != SQLITE_OK) {
        // A failed sqlite3_open_v2() skips sqlite3_exec(), so error is still null and the reason
        // lies in the handle, which has to be closed even after a failed open.
        const QString why = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_free(error);
        sqlite3_close(db);
        // The low byte of an extended result code is its primary code: SQLITE_CORRUPT_INDEX, 779,
        // gives 11, SQLITE_CORRUPT.
        const int primary = prepared & 0xFF;
        throw QvsOpenError(QStringLiteral("cannot open the store %1: %2").arg(path, why).toStdString(),
                           primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT);
    }
    db_ = db;
    path_ = path;
    folder_ = folder;
}

QString QvsBox::filePath(const QString& folder, const QString& boxName) {
    // The default name "QvsBox" gives "qvsbox.qvs"; names that differ only in case share one file.
    return QDir(folder).filePath(boxName.toLower() + QStringLiteral(".qvs"));
}

void QvsBox::close() {
    std::lock_guard lock(mutex_);
    if (db_) sqlite3_close(db_);
    // Makes a second close(), such as the destructor's after an explicit one, do nothing.
    db_ = nullptr;
}

bool QvsBox::isOpen() const {
    std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

QString QvsBox::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

QString QvsBox::folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

std::optional<nlohmann::json> QvsBox::get(const QString& key) const {
    std::lock_guard lock(mutex_);
    if (!db_) return std::nullopt;
    Statement stmt = prepare(db_, "SELECT value FROM qvs WHERE key = ?1");
    if (!stmt) return std::nullopt;
    bindText(stmt.get(), 1, key.toUtf8());
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    return parseValue(key, QByteArray(text, sqlite3_column_bytes(stmt.get(), 0)));
}

bool QvsBox::put(const QString& key, const nlohmann::json& value) {
    std::lock_guard lock(mutex_);
    QString why = QStringLiteral("the store is not open");
    // The hook runs with the mutex held, so it must not call back into this box.
    if (db_ && beforePut && !beforePut(key)) {
        why = QString::fromUtf8(sqlite3_errstr(SQLITE_FULL));
    } else if (db_) {
        // The key is the primary key, so an existing row is replaced within the same statement.
        Statement stmt = prepare(db_, "INSERT OR REPLACE INTO qvs (key, value) VALUES (?1, ?2)");
        if (stmt) {
            bindText(stmt.get(), 1, key.toUtf8());
            // Invalid UTF-8 inside a string becomes the replacement character instead of making
            // dump() throw.
            bindText(stmt.get(), 2,
                     QByteArray::fromStdString(
                         value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
            if (sqlite3_step(stmt.get()) == SQLITE_DONE) return true;
        }
        why = QString::fromUtf8(sqlite3_errmsg(db_));
    }
    L::e(QStringLiteral("[QvsBox]put of %1 failed: %2").arg(key, why));
    return false;
}

bool QvsBox::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    Statement stmt = prepare(db_, "DELETE FROM qvs WHERE key = ?1");
    if (!stmt) return false;
    bindText(stmt.get(), 1, key.toUtf8());
    // Deleting an absent key also ends in SQLITE_DONE: true means the statement ran, not that a
    // row went.
    if (sqlite3_step(stmt.get()) == SQLITE_DONE) return true;
    L::e(QStringLiteral("[QvsBox]delete of %1 failed: %2").arg(key, QString::fromUtf8(sqlite3_errmsg(db_))));
    return false;
}

bool QvsBox::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    // Looks for the row without parsing its value, so an unreadable entry counts as present here
    // although get() returns nothing for it.
    Statement stmt = prepare(db_, "SELECT 1 FROM qvs WHERE key = ?1");
    if (!stmt) return false;
    bindText(stmt.get(), 1, key.toUtf8());
    return sqlite3_step(stmt.get()) == SQLITE_ROW;
}

QStringList QvsBox::keys() const {
    std::lock_guard lock(mutex_);
    QStringList out;
    if (!db_) return out;
    Statement stmt = prepare(db_, "SELECT key FROM qvs ORDER BY key");
    while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) out << columnText(stmt.get(), 0);
    return out;
}

nlohmann::ordered_json QvsBox::all() const {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (!db_) return out;
    Statement stmt = prepare(db_, "SELECT key, value FROM qvs ORDER BY key");
    while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) {
        const QString key = columnText(stmt.get(), 0);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1));
        if (auto value = parseValue(key, QByteArray(text, sqlite3_column_bytes(stmt.get(), 1)))) {
            // Goes through text to change the JSON type. The outer order is that of the SELECT;
            // objects inside a value come out with sorted keys, because nlohmann::json has already
            // sorted them.
            out[key.toStdString()] = nlohmann::ordered_json::parse(value->dump());
        }
    }
    return out;
}

}  // namespace kx
