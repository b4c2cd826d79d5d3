#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// Each record lists its fields once, as a table of X(kind, member, "key", default) rows. The same table
// declares the members and generates the reader and the writer, so key order, kinds and defaults cannot
// drift apart between them.
//
// Reading: a required field must be present with a value of its kind; an optional field reads absent or
// null as no value. Integer fields take any JSON number and keep the integer part; double fields take
// any number; bool and text fields take only their own kind. Unknown keys are ignored. The same rules
// read either decoder's tree: the general one's (ObjectReader) and the fast one's (DomRecord).
// Writing: keys in table order, optional fields without a value are left out. A record is written as
// a tree (toJson) or printed straight into text (printJson), both from the same table, to the same bytes.

namespace kx {

using Json = nlohmann::ordered_json;

namespace BeanField {

// Reads the keys of one record object; see bean_field_io.h, which the readers include.
class ObjectReader;
// Prints the members of one record object into text; see bean_field_io.h.
class ObjectPrinter;
// One value of the fast decoder's tree, and the keys of one record object in it; see bean_dom.h,
// which the readers include.
struct DomValue;
class DomRecord;

struct Int {
    using Type = qint64;
    static Type read(ObjectReader& reader, const char* key);
    static Type read(DomRecord& record, const char* key);
    static void write(Json& object, const char* record, const char* key, Type value);
    static void print(ObjectPrinter& printer, const char* record, const char* key, Type value);
};

struct OptInt {
    using Type = std::optional<qint64>;
    static Type read(ObjectReader& reader, const char* key);
    static Type read(DomRecord& record, const char* key);
    static void write(Json& object, const char* record, const char* key, const Type& value);
    static void print(ObjectPrinter& printer, const char* record, const char* key, const Type& value);
};

// Integer that must arrive as a JSON integer: a fractional number (even 40.0) is refused.
struct OptStrictInt {
    using Type = std::optional<qint64>;
    static Type read(ObjectReader& reader, const char* key);
    static Type read(DomRecord& record, const char* key);
    static void write(Json& object, const char* record, const char* key, const Type& value);
    static void print(ObjectPrinter& printer, const char* record, const char* key, const Type& value);
};

struct Double {
    using Type = double;
    static Type read(ObjectReader& reader, const char* key);
    static Type read(DomRecord& record, const char* key);
    static void write(Json& object, const char* record, const char* key, Type value);
    static void print(ObjectPrinter& printer, const char* record, const char* key, Type value);
};

struct OptDouble {
    using Type = std::optional<double>;
    static Type read(ObjectReader& reader, const char* key);
    static Type read(DomRecord& record, const char* key);
    static void write(Json& object, const char* record, const char* key, const Type& value);
    static void print(ObjectPrinter& printer, const char* record, const char* key, const Type& value);
};

struct Bool {
    using Type = bool;
    static Type read(ObjectReader& reader, const char* key);
    static Type read(DomRecord& record, const char* key);
    static void write(Json& object, const char* record, const char* key, Type value);
    static void print(ObjectPrinter& printer, const char* record, const char* key, Type value);
};

struct OptText {
    using Type = std::optional<QString>;
    static Type read(ObjectReader& reader, const char* key);
    static Type read(DomRecord& record, const char* key);
    static void write(Json& object, const char* record, const char* key, const Type& value);
    static void print(ObjectPrinter& printer, const char* record, const char* key, const Type& value);
};

// A JSON array of nested records; each item must be an object.
template <class Bean>
struct OptBeanList {
    using Type = std::optional<QList<Bean>>;
    static Type read(ObjectReader& reader, const char* key);
    static Type read(DomRecord& record, const char* key);
    static void write(Json& object, const char* record, const char* key, const Type& value);
    static void print(ObjectPrinter& printer, const char* record, const char* key, const Type& value);
};

}  // namespace BeanField
}  // namespace kx

#define KX_BEAN_FIELD_MEMBER(kind, member, key, init) ::kx::BeanField::kind::Type member = init;
#define KX_BEAN_FIELD_READ(kind, member, key, init) bean.member = ::kx::BeanField::kind::read(reader, key);
#define KX_BEAN_FIELD_WRITE(kind, member, key, init) \
    ::kx::BeanField::kind::write(json, kRecordName, key, member);
#define KX_BEAN_FIELD_PRINT(kind, member, key, init) \
    ::kx::BeanField::kind::print(printer, kRecordName, key, member);
