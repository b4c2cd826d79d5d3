#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "project/bean/bean_json_error.h"

// Each record lists its fields once, as a table of X(kind, member, "key", default) rows. The same table
// declares the members and generates the reader and the writer, so key order, kinds and defaults cannot
// drift apart between them.
//
// Reading: a required field must be present with a value of its kind; an optional field reads absent or
// null as no value. Integer fields take any JSON number and keep the integer part; double fields take
// any number; bool and text fields take only their own kind. Unknown keys are ignored.
// Writing: keys in table order, optional fields without a value are left out.

namespace kx {

using Json = nlohmann::ordered_json;

namespace BeanField {

// Throws unless json is an object; every reader starts with it.
void requireObject(const Json& json, const char* record);

// Looks keys up in one record object. Records are normally read in the order they were written, so
// the key after the last one found is tried first and the search falls back to an index of the keys,
// built on the first miss.
class ObjectReader {
public:
    ObjectReader(const Json& object, const char* record);

    // The value under key, or nullptr when the key is absent.
    const Json* find(const char* key);
    const char* record() const { return record_; }

private:
    const Json::object_t::Container& object_;
    const char* record_;
    std::size_t next_ = 0;
    std::unordered_map<std::string_view, std::size_t> index_;
};

// Appends a key the object does not hold yet (the tables never repeat a key).
void append(Json& object, const char* key, Json value);

struct Int {
    using Type = qint64;
    static Type read(ObjectReader& reader, const char* key);
    static void write(Json& object, const char* record, const char* key, Type value);
};

struct OptInt {
    using Type = std::optional<qint64>;
    static Type read(ObjectReader& reader, const char* key);
    static void write(Json& object, const char* record, const char* key, const Type& value);
};

// Integer that must arrive as a JSON integer: a fractional number (even 40.0) is refused.
struct OptStrictInt {
    using Type = std::optional<qint64>;
    static Type read(ObjectReader& reader, const char* key);
    static void write(Json& object, const char* record, const char* key, const Type& value);
};

struct Double {
    using Type = double;
    static Type read(ObjectReader& reader, const char* key);
    static void write(Json& object, const char* record, const char* key, Type value);
};

struct OptDouble {
    using Type = std::optional<double>;
    static Type read(ObjectReader& reader, const char* key);
    static void write(Json& object, const char* record, const char* key, const Type& value);
};

struct Bool {
    using Type = bool;
    static Type read(ObjectReader& reader, const char* key);
    static void write(Json& object, const char* record, const char* key, Type value);
};

struct OptText {
    using Type = std::optional<QString>;
    static Type read(ObjectReader& reader, const char* key);
    static void write(Json& object, const char* record, const char* key, const Type& value);
};

// A JSON array of nested records; each item must be an object.
template <class Bean>
struct OptBeanList {
    using Type = std::optional<QList<Bean>>;

    static Type read(ObjectReader& reader, const char* key) {
        const Json* value = reader.find(key);
        if (value == nullptr || value->is_null()) return std::nullopt;
        if (!value->is_array()) {
            throw BeanJsonError(BeanJsonError::Reason::WrongKind, reader.record(), key,
                                std::string("expected a list, found ") + value->type_name());
        }
        QList<Bean> list;
        list.reserve(static_cast<qsizetype>(value->size()));
        for (std::size_t i = 0; i < value->size(); ++i) {
            try {
                list.append(Bean::fromJson((*value)[i]));
            } catch (const BeanJsonError& error) {
                throw error.inItem(key, i);
            }
        }
        return list;
    }

    static void write(Json& object, const char*, const char* key, const Type& value) {
        if (!value) return;
        Json array = Json::array();
        for (const Bean& item : *value) array.push_back(item.toJson());
        append(object, key, std::move(array));
    }
};

}  // namespace BeanField
}  // namespace kx

#define KX_BEAN_FIELD_MEMBER(kind, member, key, init) ::kx::BeanField::kind::Type member = init;
#define KX_BEAN_FIELD_READ(kind, member, key, init) bean.member = ::kx::BeanField::kind::read(reader, key);
#define KX_BEAN_FIELD_WRITE(kind, member, key, init) \
    ::kx::BeanField::kind::write(json, kRecordName, key, member);
