/*
 * Converts QString and QStringList by way of UTF-8 std::string, the form in which the JSON library
 * keeps its texts.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

// Lets Qt texts go into and come out of JSON values directly.
namespace nlohmann {

template <>
struct adl_serializer<QString> {
    static void to_json(json& j, const QString& value) { j = value.toStdString(); }
    static void from_json(const json& j, QString& value) {
        value = QString::fromStdString(j.get<std::string>());
    }
};

template <>
struct adl_serializer<QStringList> {
    static void to_json(json& j, const QStringList& value) {
        // Starting from an array makes an empty list come out as [] instead of null.
        j = json::array();
        for (const QString& item : value) j.push_back(item.toStdString());
    }
    static void from_json(const json& j, QStringList& value) {
        value.clear();
        // An item that is no string throws type_error, with the items before it already in value.
        for (const auto& item : j) value << QString::fromStdString(item.get<std::string>());
    }
};

}  // namespace nlohmann
