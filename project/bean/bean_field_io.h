#pragma once

// The record readers' and writers' side of bean_field.h, with the whole JSON library: only the
// records' .cpp files include it, so the headers of the records stay light.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

#include "project/bean/bean_field.h"
#include "project/bean/bean_json_error.h"

namespace kx {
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

// Prints one record object straight into text, laid out as BeanJson::appendJson lays out the tree
// the writers build: a save prints every record without making a tree of each.
class ObjectPrinter {
public:
    // The object as printed at `depth` inside its container.
    ObjectPrinter(std::string& out, int depth) : out_(out), depth_(depth) {}

    // Starts the next member; what follows in the text is its value, printed at valueDepth().
    std::string& key(const char* key);
    int valueDepth() const { return depth_ + 1; }
    // Closes the object; one without members is "{}".
    void finish();

private:
    std::string& out_;
    int depth_;
    bool empty_ = true;
};

// Appends a key the object does not hold yet (the tables never repeat a key).
void append(Json& object, const char* key, Json value);

template <class Bean>
typename OptBeanList<Bean>::Type OptBeanList<Bean>::read(ObjectReader& reader, const char* key) {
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

template <class Bean>
void OptBeanList<Bean>::write(Json& object, const char*, const char* key, const Type& value) {
    if (!value) return;
    Json array = Json::array();
    for (const Bean& item : *value) array.push_back(item.toJson());
    append(object, key, std::move(array));
}

template <class Bean>
void OptBeanList<Bean>::print(ObjectPrinter& printer, const char*, const char* key, const Type& value) {
    if (!value) return;
    std::string& out = printer.key(key);
    if (value->isEmpty()) {
        out += "[]";
        return;
    }
    const int depth = printer.valueDepth();
    out += "[\n";
    for (qsizetype i = 0; i < value->size(); ++i) {
        out.append(std::size_t(depth + 1) * 2, ' ');
        (*value)[i].printJson(out, depth + 1);
        out += i + 1 < value->size() ? ",\n" : "\n";
    }
    out.append(std::size_t(depth) * 2, ' ');
    out += ']';
}

}  // namespace BeanField
}  // namespace kx
