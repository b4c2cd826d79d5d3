/*
 * Moves single record fields between C++ values and JSON. Reading has two routes: ObjectReader
 * over the general tree, which reports a bad value as a BeanJsonError with record and key, and
 * DomRecord over the fast tree, which only throws DomRefused. Writing also has two: append()
 * builds a tree, and ObjectPrinter puts the text straight into a buffer. Each field kind is a thin
 * layer over the shared conversions, so a rule changed in a to... helper must be changed in its
 * dom... counterpart as well, or the two routes read the same file differently.
 */
#include "project/bean/bean_field.h"

#include <QStringDecoder>
#include <cmath>
#include <limits>
#include <string>

#include "project/bean/bean_dom.h"
#include "project/bean/bean_field_io.h"
#include "project/bean/bean_json.h"

namespace kx::BeanField {

namespace {

using Reason = BeanJsonError::Reason;

// Being noreturn, it can stand as the last statement of a function that must return a value, as in
// toInt().
[[noreturn]] void wrongKind(const char* record, const char* key, const char* expected, const Json& found) {
    throw BeanJsonError(Reason::WrongKind, record, key,
                        std::string("expected ") + expected + ", found " + found.type_name());
}

// Checks only that the key is there. An explicit null is passed on, and the conversion then
// reports it as the wrong kind rather than as missing.
const Json& required(ObjectReader& reader, const char* key) {
    const Json* value = reader.find(key);
    if (value == nullptr)
        throw BeanJsonError(Reason::MissingKey, reader.record(), key, "required key is missing");
    return *value;
}

// Any JSON number, integer part kept. Numbers beyond 64 bits are refused rather than wrapped.
qint64 toInt(const Json& value, const char* record, const char* key) {
    // Must come first: the library counts unsigned numbers as integers too, and reading
    // 9223372036854775808 directly as a qint64 would wrap it to the negative minimum.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            throw BeanJsonError(Reason::OutOfRange, record, key, "integer out of range");
        }
        return static_cast<qint64>(unsignedValue);
    }
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        constexpr double kLimit = 9223372036854775808.0;
        // A float of exactly -2^63 also stands for integers below the minimum (they round to it), so
        // it is refused like its mirror image 2^63; the minimum itself arrives as a JSON integer.
        if (!std::isfinite(number) || number >= kLimit || number <= -kLimit) {
            throw BeanJsonError(Reason::OutOfRange, record, key, "number out of integer range");
        }
        // Cuts towards zero, so 2.7 gives 2 and -2.7 gives -2. The range check above is what keeps
        // this cast defined.
        return static_cast<qint64>(std::trunc(number));
    }
    wrongKind(record, key, "a number", value);
}

// Refuses 3.0, which toInt() would read as 3. The check lets unsigned numbers through, and toInt()
// still catches those above the largest qint64.
qint64 toStrictInt(const Json& value, const char* record, const char* key) {
    if (!value.is_number_integer()) wrongKind(record, key, "an integer", value);
    return toInt(value, record, key);
}

// Integers are welcome too: 5 reads as 5.0. Beyond 2^53 they may be rounded to the nearest double.
double toDouble(const Json& value, const char* record, const char* key) {
    if (!value.is_number()) wrongKind(record, key, "a number", value);
    return value.get<double>();
}

bool toBool(const Json& value, const char* record, const char* key) {
    if (!value.is_boolean()) wrongKind(record, key, "true or false", value);
    return value.get<bool>();
}

QString toText(const Json& value, const char* record, const char* key) {
    if (!value.is_string()) wrongKind(record, key, "a text", value);
    // The plain UTF-8 conversions drop a leading byte-order mark, which would change the user's text
    // on every save; the decoded JSON string is valid UTF-8, so every byte has its character.
    const std::string& bytes = value.get_ref<const std::string&>();
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// JSON has no NaN or infinity; writing them as null would make the saved project unreadable.
double encodable(double value, const char* record, const char* key) {
    if (!std::isfinite(value)) {
        throw BeanJsonError(Reason::NotEncodable, record, key, "number is not finite");
    }
    return value;
}

}  // namespace

// The library throws its own type error here when the value is not an object; requireObject() is
// the check that reports this as a BeanJsonError.
ObjectReader::ObjectReader(const Json& object, const char* record)
    : object_(object.get_ref<const Json::object_t&>()), record_(record) {}

// Tries the entry after the last one found, so a record read in file order needs no lookup. With
// the keys a, b, c in the file and b asked first, a does not match, the index finds b at 1 and
// next_ becomes 2, so c then matches at once. An absent key leaves next_ where it was, and the
// fields after it still match directly.
const Json* ObjectReader::find(const char* key) {
    const std::size_t size = object_.size();
    if (next_ < size && object_[next_].first == key) return &object_[next_++].second;
    // Out of order or absent: a scan per key would make a record with many unknown keys quadratic.
    if (index_.empty()) {
        index_.reserve(size);
        // try_emplace keeps the first position should a key occur twice.
        for (std::size_t i = 0; i < size; ++i) index_.try_emplace(object_[i].first, i);
    }
    const auto found = index_.find(std::string_view(key));
    if (found == index_.end()) return nullptr;
    next_ = found->second + 1;
    return &object_[found->second].second;
}

// Adds to the underlying vector directly, since the ordered map's own insertion searches all
// entries for the key each time. Nothing checks for duplicates here, so a key must be appended
// only once per object.
void append(Json& object, const char* key, Json value) {
    auto& entries = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    entries.emplace_back(key, std::move(value));
}

// Writes all that precedes a value and returns the buffer, to which the caller must append exactly
// one value before asking for the next key. The opening brace comes with the first key, so an
// object whose optional fields are all unset prints none. At depth 0 keys are indented by two
// spaces, at depth 1 by four.
std::string& ObjectPrinter::key(const char* key) {
    out_ += empty_ ? "{\n" : ",\n";
    empty_ = false;
    out_.append(std::size_t(depth_ + 1) * 2, ' ');
    BeanJson::appendQuoted(out_, key);
    out_ += ": ";
    return out_;
}

// Call once, after the last field. An object without keys has written nothing yet and becomes
// "{}"; otherwise the closing brace goes on its own line, one level further out than the keys.
void ObjectPrinter::finish() {
    if (empty_) {
        out_ += "{}";
        return;
    }
    out_ += '\n';
    out_.append(std::size_t(depth_) * 2, ' ');
    out_ += '}';
}

void requireObject(const Json& json, const char* record) {
    if (!json.is_object()) {
        // The key stays empty because the fault lies with the whole record and not with one of its
        // fields.
        throw BeanJsonError(Reason::NotAnObject, record, "",
                            std::string("expected an object, found ") + json.type_name());
    }
}

// A number with a fraction is accepted and cut, so 3.7 in the file is read as 3.
qint64 Int::read(ObjectReader& reader, const char* key) {
    return toInt(required(reader, key), reader.record(), key);
}

// The record name is unused, as an integer can always be written; the parameter keeps the
// signature the same as that of the kinds that can fail.
void Int::write(Json& object, const char*, const char* key, Type value) {
    append(object, key, value);
}

void Int::print(ObjectPrinter& printer, const char*, const char* key, Type value) {
    BeanJson::appendInteger(printer.key(key), value);
}

// Absent and null mean the same. An unset value is written by leaving the key out, so a null in a
// file is gone after the next save.
std::optional<qint64> OptInt::read(ObjectReader& reader, const char* key) {
    const Json* value = reader.find(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return toInt(*value, reader.record(), key);
}

void OptInt::write(Json& object, const char*, const char* key, const Type& value) {
    if (value) append(object, key, *value);
}

void OptInt::print(ObjectPrinter& printer, const char*, const char* key, const Type& value) {
    if (value) BeanJson::appendInteger(printer.key(key), *value);
}

// Differs from OptInt only in refusing numbers written as floating point, even whole ones such as
// 3.0.
std::optional<qint64> OptStrictInt::read(ObjectReader& reader, const char* key) {
    const Json* value = reader.find(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return toStrictInt(*value, reader.record(), key);
}

void OptStrictInt::write(Json& object, const char*, const char* key, const Type& value) {
    if (value) append(object, key, *value);
}

void OptStrictInt::print(ObjectPrinter& printer, const char*, const char* key, const Type& value) {
    if (value) BeanJson::appendInteger(printer.key(key), *value);
}

double Double::read(ObjectReader& reader, const char* key) {
    return toDouble(required(reader, key), reader.record(), key);
}

void Double::write(Json& object, const char* record, const char* key, Type value) {
    // The value is checked before append() runs, so a NaN or an infinity throws without leaving a
    // half-made entry in the object.
    append(object, key, encodable(value, record, key));
}

void Double::print(ObjectPrinter& printer, const char* record, const char* key, Type value) {
    // Has to come before printer.key(): once the key is in the buffer, an exception would leave it
    // there without a value. The returned number is the same one, so it is not needed.
    encodable(value, record, key);
    BeanJson::appendDouble(printer.key(key), value);
}

std::optional<double> OptDouble::read(ObjectReader& reader, const char* key) {
    const Json* value = reader.find(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return toDouble(*value, reader.record(), key);
}

void OptDouble::write(Json& object, const char* record, const char* key, const Type& value) {
    if (value) append(object, key, encodable(*value, record, key));
}

void OptDouble::print(ObjectPrinter& printer, const char* record, const char* key, const Type& value) {
    if (!value) return;
    // Checked ahead of the key for the same reason as in Double::print().
    encodable(*value, record, key);
    BeanJson::appendDouble(printer.key(key), *value);
}

bool Bool::read(ObjectReader& reader, const char* key) {
    return toBool(required(reader, key), reader.record(), key);
}

void Bool::write(Json& object, const char*, const char* key, Type value) {
    append(object, key, value);
}

void Bool::print(ObjectPrinter& printer, const char*, const char* key, Type value) {
    printer.key(key) += value ? "true" : "false";
}

std::optional<QString> OptText::read(ObjectReader& reader, const char* key) {
    const Json* value = reader.find(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return toText(*value, reader.record(), key);
}

// Unset text leaves the key out, whereas empty text is written as "", so the two stay distinct
// when read back.
void OptText::write(Json& object, const char*, const char* key, const Type& value) {
    if (value) append(object, key, value->toStdString());
}

void OptText::print(ObjectPrinter& printer, const char*, const char* key, const Type& value) {
    if (!value) return;
    // The same conversion as the tree's: a lone surrogate becomes what toStdString makes of it.
    const QByteArray utf8 = value->toUtf8();
    BeanJson::appendQuoted(printer.key(key), std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// As toInt from the fast tree: its integers are 64-bit (beyond that the decoder refuses the text),
// so only a double needs the range check.
qint64 domInt(const element& value) {
    // Each unchecked getter runs only under the type that the switch has just established.
    switch (value.type()) {
        case element_type::INT64:
            return value.get_int64().value_unsafe();
        case element_type::UINT64:
            // Above the largest qint64: the general reader's OutOfRange.
            throw DomRefused();
        case element_type::DOUBLE: {
            const double number = value.get_double().value_unsafe();
            constexpr double kLimit = 9223372036854775808.0;
            // The same limits as in toInt(), -2^63 included. A looser check here would take a
            // number that the general reader reports as out of range.
            if (!std::isfinite(number) || number >= kLimit || number <= -kLimit) throw DomRefused();
            return static_cast<qint64>(std::trunc(number));
        }
        default:
            throw DomRefused();
    }
}

double domDouble(const element& value) {
    switch (value.type()) {
        case element_type::INT64:
            return double(value.get_int64().value_unsafe());
        case element_type::UINT64:
            return double(value.get_uint64().value_unsafe());
        case element_type::DOUBLE:
            return value.get_double().value_unsafe();
        default:
            throw DomRefused();
    }
}

// The view points into the parser's own storage. domTextOf() copies the characters out, so the
// QString does not depend on the parsed document.
QString domText(const element& value) {
    std::string_view bytes;
    if (value.get_string().get(bytes) != simdjson::SUCCESS) throw DomRefused();
    return domTextOf(bytes);
}

// Like required(), it lets an explicit null through; the conversion that follows refuses it.
const element& domRequired(DomRecord& record, const char* key) {
    const element* value = record.find(key);
    if (value == nullptr) throw DomRefused();
    return *value;
}

// An optional field's value; nullptr for absent or null.
const element* domOptional(DomRecord& record, const char* key) {
    const element* value = record.find(key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

}  // namespace

// The three bytes looked for are the UTF-8 form of the byte-order mark. Only text that starts with
// them needs the decoder, and all other text takes the shorter way.
QString domTextOf(std::string_view bytes) {
    const auto size = static_cast<qsizetype>(bytes.size());
    // As toText: a leading byte-order mark is the user's character, which fromUtf8 would drop.
    if (!bytes.starts_with("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.data(), size);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(bytes.data(), size));
}

// Sorts the values into table positions. With the table a, b, c and the file order a, c, b: a
// matches at 0, c is not the expected b and is looked up at 2, and b comes when the expected
// position is past the end, so it is looked up at 1. The key table is held by reference and must
// outlive the record.
DomRecord::DomRecord(const DomValue& value, const DomKeys& keys) : keys_(keys) {
    simdjson::dom::object object;
    if (value.element.get_object().get(object) != simdjson::SUCCESS) throw DomRefused();
    std::size_t expected = 0;
    for (const simdjson::dom::key_value_pair field : object) {
        std::size_t at = expected;
        if (at >= keys.size() || keys.key(at) != field.key) {
            at = keys.find(field.key);
            // An unknown key is skipped without moving the expected position, so the next known
            // key can still match directly.
            if (at == keys.size()) continue;
        }
        // A repeated key lands on the same position and overwrites the earlier value. The position
        // stays inside the array because a key table cannot be larger than kMaxKeys.
        values_[at] = field.value;
        present_.set(at);
        expected = at + 1;
    }
}

// Goes by position alone, unlike ObjectReader::find(): each call takes the next table position,
// and the key is compared only in builds with assertions. Every field must therefore be asked for
// exactly once and in table order, absent ones too; leaving one out would hand every later field
// its neighbour's value. The pointer leads into this record and is valid only as long as the
// record is.
const element* DomRecord::find(const char* key) {
    const std::size_t at = next_++;
    Q_ASSERT(at < keys_.size() && keys_.key(at) == key);
    Q_UNUSED(key);
    return present_.test(at) ? &values_[at] : nullptr;
}

qint64 Int::read(DomRecord& record, const char* key) {
    return domInt(domRequired(record, key));
}

std::optional<qint64> OptInt::read(DomRecord& record, const char* key) {
    const element* value = domOptional(record, key);
    if (!value) return std::nullopt;
    return domInt(*value);
}

std::optional<qint64> OptStrictInt::read(DomRecord& record, const char* key) {
    const element* value = domOptional(record, key);
    if (!value) return std::nullopt;
    // Turns away doubles such as 3.0, as toStrictInt() does, and also the unsigned type, which
    // stands for integers above the largest qint64.
    if (value->type() != element_type::INT64) throw DomRefused();
    return value->get_int64().value_unsafe();
}

double Double::read(DomRecord& record, const char* key) {
    return domDouble(domRequired(record, key));
}

std::optional<double> OptDouble::read(DomRecord& record, const char* key) {
    const element* value = domOptional(record, key);
    if (!value) return std::nullopt;
    return domDouble(*value);
}

bool Bool::read(DomRecord& record, const char* key) {
    bool flag = false;
    // An explicit null is no boolean, so a required flag set to null is refused here as well.
    if (domRequired(record, key).get_bool().get(flag) != simdjson::SUCCESS) throw DomRefused();
    return flag;
}

std::optional<QString> OptText::read(DomRecord& record, const char* key) {
    const element* value = domOptional(record, key);
    if (!value) return std::nullopt;
    return domText(*value);
}

}  // namespace kx::BeanField
