#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace kx {

// One entry of a message table: a fixed text, or a pattern whose {0}, {1}, ... take arguments.
class Message {
public:
    Message() = default;
    explicit Message(QString pattern);

    int argumentCount() const { return argumentCount_; }
    const QString& pattern() const { return pattern_; }
    // Arguments that are missing read as empty text, so a caller that forgets one still gets a
    // text instead of an error.
    QString evaluate(const QStringList& args = {}) const;

    bool operator==(const Message& other) const { return pattern_ == other.pattern_; }

private:
    QString pattern_;
    int argumentCount_ = 0;
};

// Key to message, in ascending key order.
using MessageMap = QMap<QString, Message>;

// One locale's table.
struct MessageLookup {
    QString localeName;
    MessageMap messages;
};

// One row of a text class's table file: key, Chinese text, English text (null where the key has
// no English text, so it falls back to Chinese).
struct MessageRow {
    const char* key;
    const char* zh;
    const char* en;
};

// Both languages' tables are built from the same rows, so the two can never disagree on keys.
MessageLookup zhMessagesFromRows(const MessageRow* rows, int count);
MessageLookup enMessagesFromRows(const MessageRow* rows, int count);

}  // namespace kx
