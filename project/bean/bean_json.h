#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "project/bean/bean_field_io.h"

namespace kx::BeanJson {

// Decodes JSON text; malformed text throws BeanJsonError (Malformed) naming the record it was meant for.
Json parse(const QByteArray& utf8, const char* record);
Json parse(const QString& text, const char* record);

// The project files' layout: two spaces per level, UTF-8 kept as is, no trailing line feed.
QString toJsonString(const Json& json);
QByteArray toJsonBytes(const Json& json);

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
// item's index ("data[17]").
template <class Bean>
QList<Bean> listFromJsonText(const QString& text) {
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
        try {
            list.append(Bean::fromJson(json[i]));
        } catch (const BeanJsonError& error) {
            throw error.inItem(field, i);
        }
    }
    return list;
}

template <class Bean>
QString listToJsonText(const QList<Bean>& list) {
    Json json = Json::array();
    for (const Bean& bean : list) json.push_back(bean.toJson());
    return toJsonString(json);
}

}  // namespace kx::BeanJson
