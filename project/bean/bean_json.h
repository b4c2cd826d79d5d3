#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/startup/program_end.h"
#include "foundation/util/json_depth.h"
#include "project/bean/bean_field_io.h"

namespace kx::BeanJson {

// Decodes JSON text; malformed text throws BeanJsonError (Malformed) naming the record it was meant for,
// and so does text nested deeper than kMaxJsonDepth arrays and objects.
inline constexpr std::size_t kMaxJsonDepth = kx::kMaxJsonDepth;
Json parse(const QByteArray& utf8, const char* record);
Json parse(const QString& text, const char* record);

// Test seam: the texts decoded on the calling thread by either decoder, how many of them by the
// general one (parse), how many came as UTF-16, made UTF-8 again for it, and how many the fast one
// had to copy, for want of room after their end.
struct ParseCounts {
    quint64 texts = 0;
    quint64 general = 0;
    quint64 fromUtf16 = 0;
    quint64 copied = 0;
};
ParseCounts& parseCounts();

// The project files' layout: two spaces per level, UTF-8 kept as is, no trailing line feed.
QString toJsonString(const Json& json);
QByteArray toJsonBytes(const Json& json);
// The same layout a piece at a time, for texts too large to build as one tree: `json` as it is printed
// at `depth` inside its container, and a string's characters as they are printed between its quotes.
// The string must be valid UTF-8 as a whole (as printed text is), but may be cut anywhere into pieces.
void appendJson(std::string& out, const Json& json, int depth);
void appendStringBody(std::string& out, std::string_view text);
// The leaves of that layout, for records printed straight into text without a tree of them (see
// BeanField::ObjectPrinter): a string with its quotes, an integer, a finite double.
void appendQuoted(std::string& out, std::string_view utf8);
void appendInteger(std::string& out, qint64 value);
void appendDouble(std::string& out, double value);

template <class Bean>
Bean fromJsonText(const QString& text) {
    return Bean::fromJson(parse(text, Bean::kRecordName));
}

template <class Bean>
QString toJsonText(const Bean& bean) {
    return toJsonString(bean.toJson());
}

// A list of records kept as JSON text (a project's layers and elements): the text must hold an array
// whose items are all records. Errors name the project field that holds the text and the failing
// item's index ("data[17]"). The text is a QString or UTF-8 in a QByteArray.
template <class Bean, class Text = QString>
QList<Bean> listFromJsonText(const Text& text) {
    const char* field = Bean::kProjectListKey;
    Json json;
    try {
        json = parse(text, Bean::kRecordName);
    } catch (const BeanJsonError& error) {
        throw error.inField(field);
    }
    if (!json.is_array()) {
        throw BeanJsonError(BeanJsonError::Reason::NotAnObject, Bean::kRecordName, "",
                            std::string("expected a list, found ") + json.type_name())
            .inField(field);
    }
    QList<Bean> list;
    list.reserve(static_cast<qsizetype>(json.size()));
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (i % 1024 == 0) ProgramEnd::checkStop();
        try {
            list.append(Bean::fromJson(json[i]));
        } catch (const BeanJsonError& error) {
            throw error.inItem(field, i);
        }
    }
    return list;
}

// The list as UTF-8, printed a record at a time: a project of many elements never holds the tree of
// them all. `take` receives the text in pieces, each ending at a record's end once it passes
// `pieceSize` bytes, and the rest at the end.
template <class Bean, class Take>
void printList(const QList<Bean>& list, std::size_t pieceSize, Take&& take) {
    if (list.isEmpty()) {
        take(std::string("[]"));
        return;
    }
    std::string out = "[\n";
    for (qsizetype i = 0; i < list.size(); ++i) {
        out += "  ";
        list[i].printJson(out, 1);
        out += i + 1 < list.size() ? ",\n" : "\n";
        if (out.size() >= pieceSize) take(std::exchange(out, std::string()));
    }
    out += ']';
    take(std::move(out));
}

template <class Bean>
QString listToJsonText(const QList<Bean>& list) {
    std::string text;
    printList(list, SIZE_MAX, [&text](std::string&& piece) { text += piece; });
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kx::BeanJson
