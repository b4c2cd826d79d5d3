/*
 * Gathers text in one buffer; stringBuilder lends a fresh builder to the callback and returns what
 * it collected.
 */
#include "foundation/util/string_builder.h"

#include <QStringList>

namespace kx {

StringBuilder& StringBuilder::append(const QString& text, const std::optional<QString>& second,
                                     const std::optional<QString>& third) {
    buffer_ += text;
    if (second) buffer_ += *second;
    if (third) buffer_ += *third;
    return *this;
}

void StringBuilder::appendAll(const QString& text) {
    // The split keeps empty pieces, so "a\n" gives "a" and "", and the line break at the end
    // survives.
    const QStringList pieces = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        buffer_ += pieces[i];
        if (i + 1 < pieces.size()) buffer_ += QLatin1Char('\n');
    }
}

QString stringBuilder(const std::function<void(StringBuilder&)>& action) {
    StringBuilder builder;
    action(builder);
    return builder.toString();
}

}  // namespace kx
