/*
 * Builds the message tables from static rows and fills numbered placeholders. The constructor
 * works out how many arguments a pattern needs, so evaluate() can return a fixed text at once and
 * callers can check their argument count first.
 */
#include "ui_kit/l10n/message.h"

#include <QRegularExpression>

namespace kx {

namespace {
const QRegularExpression& placeholder() {
    // Matches one digit only, so {0} to {9} are placeholders and "{10}" stays plain text.
    static const QRegularExpression re(QStringLiteral("\\{(\\d)\\}"));
    return re;
}
}  // namespace

Message::Message(QString pattern) : pattern_(std::move(pattern)) {
    // Most texts take no argument; the tables are read at start-up, before the first frame.
    if (!pattern_.contains(QLatin1Char('{'))) return;
    // The count is the highest index plus one: "{2}" alone needs three arguments.
    auto it = placeholder().globalMatch(pattern_);
    while (it.hasNext()) argumentCount_ = std::max(argumentCount_, it.next().captured(1).toInt() + 1);
}

QString Message::evaluate(const QStringList& args) const {
    if (argumentCount_ == 0) return pattern_;
    QString out;
    qsizetype last = 0;
    // Scans the pattern, not the output, so an argument that itself contains "{1}" is left as it
    // is.
    auto it = placeholder().globalMatch(pattern_);
    while (it.hasNext()) {
        const auto m = it.next();
        out += pattern_.mid(last, m.capturedStart() - last);
        out += args.value(m.captured(1).toInt());
        last = m.capturedEnd();
    }
    out += pattern_.mid(last);
    return out;
}

MessageLookup zhMessagesFromRows(const MessageRow* rows, int count) {
    MessageLookup table{QStringLiteral("zh"), {}};
    for (int i = 0; i < count; ++i)
        table.messages.insert(QString::fromLatin1(rows[i].key), Message(QString::fromUtf8(rows[i].zh)));
    return table;
}

MessageLookup enMessagesFromRows(const MessageRow* rows, int count) {
    MessageLookup table{QStringLiteral("en"), {}};
    // A row without English is skipped, since a stored empty text would be found and shown instead
    // of the default.
    for (int i = 0; i < count; ++i)
        if (rows[i].en)
            table.messages.insert(QString::fromLatin1(rows[i].key), Message(QString::fromUtf8(rows[i].en)));
    return table;
}

}  // namespace kx
