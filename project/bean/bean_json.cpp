#include "project/bean/bean_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/startup/program_end.h"

namespace kx::BeanJson {

namespace {

using Reason = BeanJsonError::Reason;

// Builds the ordered tree from the decoder's events. The library's own builder looks every new key
// up by a scan of the object so far, which makes one object with many keys quadratic; a file can hold
// any number of keys, so duplicates are found through a hash instead. As with the library, a repeated
// key keeps its first place and its last value.
class OrderedTreeBuilder {
public:
    OrderedTreeBuilder(Json& root, const char* record) : root_(root), record_(record) {}

    bool null() { return put(Json(nullptr)) != nullptr; }
    bool boolean(bool value) { return put(Json(value)) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)) != nullptr; }
    bool number_float(Json::number_float_t value, const std::string&) { return put(Json(value)) != nullptr; }
    bool string(std::string& value) { return put(Json(std::move(value))) != nullptr; }
    bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))) != nullptr; }

    bool start_object(std::size_t) {
        if (tooDeep()) return false;
        frames_.push_back({put(Json::object()), {}, {}});
        return true;
    }
    bool key(std::string& key) {
        frames_.back().pendingKey = std::move(key);
        return true;
    }
    bool end_object() {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        if (tooDeep()) return false;
        frames_.push_back({put(Json::array()), {}, {}});
        return true;
    }
    bool end_array() {
        frames_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string& lastToken, const nlohmann::detail::exception& error) {
        // A number beyond a double (1e400, or an integer of hundreds of digits) is not a syntax error;
        // name the key that holds it so the damaged field can be found.
        if (error.id == 406) {
            std::string token = lastToken.substr(0, 40);
            if (token.size() < lastToken.size()) token += "...";
            std::string where;
            std::string key;
            locate(where, key);
            BeanJsonError outOfRange(Reason::OutOfRange, record_, key, "number out of range: " + token);
            error_ = where.empty() ? outOfRange : outOfRange.inField(where);
        } else {
            error_ =
                BeanJsonError(Reason::Malformed, record_, "", std::string("not valid JSON: ") + error.what());
        }
        return false;
    }

    const std::optional<BeanJsonError>& error() const { return error_; }

private:
    // No file of ours nests more than a few levels, and each level costs the tree a few hundred
    // bytes: a file of nothing but brackets would take gigabytes before its end was found. The fast
    // decoder refuses the same depth, so both read a text alike.
    bool tooDeep() {
        if (frames_.size() < kMaxJsonDepth) return false;
        error_ = BeanJsonError(Reason::Malformed, record_, "",
                               "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        return true;
    }

    struct Frame {
        Json* value;
        std::unordered_map<std::string, std::size_t> keyIndex;
        std::string pendingKey;
    };

    Json* put(Json&& value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& frame = frames_.back();
        if (frame.value->is_array()) {
            auto& items = frame.value->get_ref<Json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        auto& entries = static_cast<Json::object_t::Container&>(frame.value->get_ref<Json::object_t&>());
        const auto [slot, added] = frame.keyIndex.try_emplace(frame.pendingKey, entries.size());
        if (!added) {
            entries[slot->second].second = std::move(value);
            return &entries[slot->second].second;
        }
        entries.emplace_back(frame.pendingKey, std::move(value));
        return &entries.back().second;
    }

    // The path of the value being read when the decoder failed: the containers above it, and the key
    // it was to be stored under.
    void locate(std::string& where, std::string& key) const {
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame& frame = frames_[i];
            const bool innermost = i + 1 == frames_.size();
            if (frame.value->is_array()) {
                const std::size_t size = frame.value->size();
                where += "[" + std::to_string(innermost ? size : size - 1) + "]";
            } else if (innermost) {
                key = frame.pendingKey;
            } else {
                if (!where.empty()) where += ".";
                where += frame.pendingKey;
            }
        }
    }

    Json& root_;
    const char* record_;
    std::vector<Frame> frames_;
    std::optional<BeanJsonError> error_;
};

// The layout of the JSON library's own printer (so files written before keep their bytes), except for
// doubles, which it sometimes prints with more digits than needed.
class Printer {
public:
    explicit Printer(std::string& out) : out_(out) {}

    void print(const Json& value, int depth) {
        switch (value.type()) {
            case Json::value_t::object: {
                const auto& entries =
                    static_cast<const Json::object_t::Container&>(value.get_ref<const Json::object_t&>());
                if (entries.empty()) {
                    out_ += "{}";
                    return;
                }
                out_ += "{\n";
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    indent(depth + 1);
                    quoted(entries[i].first);
                    out_ += ": ";
                    print(entries[i].second, depth + 1);
                    out_ += i + 1 < entries.size() ? ",\n" : "\n";
                }
                indent(depth);
                out_ += '}';
                return;
            }
            case Json::value_t::array: {
                const auto& items = value.get_ref<const Json::array_t&>();
                if (items.empty()) {
                    out_ += "[]";
                    return;
                }
                out_ += "[\n";
                for (std::size_t i = 0; i < items.size(); ++i) {
                    indent(depth + 1);
                    print(items[i], depth + 1);
                    out_ += i + 1 < items.size() ? ",\n" : "\n";
                }
                indent(depth);
                out_ += ']';
                return;
            }
            case Json::value_t::number_float:
                shortestDouble(value.get<double>());
                return;
            case Json::value_t::string:
                quoted(value.get_ref<const std::string&>());
                return;
            default:
                // Null, booleans, integers: nothing to improve on the library's own text.
                out_ += value.dump();
                return;
        }
    }

private:
    void indent(int depth) { out_.append(static_cast<std::size_t>(depth) * 2, ' '); }

    void quoted(const std::string& text) { out_ += Json(text).dump(); }

    // The library's digits always read back, but are sometimes longer than needed (-3848.4016752
    // came out as -3848.4016752000002). The shortest digits are used only when they are shorter, so a
    // number the library already wrote shortest keeps its text, last digit included, in older files.
    void shortestDouble(double value) {
        const std::string library = Json(value).dump();
        const std::string shortest = shortestText(value);
        out_ += shortest.size() < library.size() ? shortest : library;
    }

    // The fewest digits that read back to the same double, laid out as the library lays out its own:
    // plain decimals from 1e-4 up to 1e15 with at least one digit after the point, exponent form
    // outside that.
    static std::string shortestText(double value) {
        std::string out;
        if (!std::isfinite(value)) return "null";
        if (std::signbit(value)) {
            out += '-';
            value = -value;
        }
        if (value == 0) return out + "0.0";
        std::array<char, 32> text{};
        const auto result =
            std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific);
        const std::string_view scientific(text.data(), static_cast<std::size_t>(result.ptr - text.data()));
        const std::size_t e = scientific.find('e');
        std::string digits(scientific.substr(0, e));
        if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
        const int exponent = std::stoi(std::string(scientific.substr(e + 1)));

        const int k = static_cast<int>(digits.size());
        const int n = exponent + 1;  // where the point goes, counted from the first digit
        constexpr int kMinExp = -4;
        constexpr int kMaxExp = 15;
        if (k <= n && n <= kMaxExp) {
            out += digits;
            out.append(static_cast<std::size_t>(n - k), '0');
            out += ".0";
        } else if (0 < n && n <= kMaxExp) {
            out.append(digits, 0, static_cast<std::size_t>(n));
            out += '.';
            out.append(digits, static_cast<std::size_t>(n));
        } else if (kMinExp < n && n <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-n), '0');
            out += digits;
        } else {
            out += digits[0];
            if (k > 1) {
                out += '.';
                out.append(digits, 1);
            }
            const int shown = n - 1;
            out += shown < 0 ? "e-" : "e+";
            const int magnitude = std::abs(shown);
            if (magnitude < 10) out += '0';
            out += std::to_string(magnitude);
        }
        return out;
    }

    std::string& out_;
};

// The text's bytes as the decoder takes them, one at a time, asking every 64 KB whether the
// program's end was raised: a project's records are one string of hundreds of MB, and its decode
// must stop within moments, not at its end.
class StoppableBytes {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    explicit StoppableBytes(const char* at) : at_(at) {}
    reference operator*() const { return *at_; }
    StoppableBytes& operator++() {
        ++at_;
        if ((reinterpret_cast<std::uintptr_t>(at_) & kCheckMask) == 0) ProgramEnd::checkStop();
        return *this;
    }
    StoppableBytes operator++(int) {
        StoppableBytes was = *this;
        ++*this;
        return was;
    }
    bool operator==(const StoppableBytes& other) const { return at_ == other.at_; }
    bool operator!=(const StoppableBytes& other) const { return at_ != other.at_; }

private:
    static constexpr std::uintptr_t kCheckMask = (std::uintptr_t(1) << 16) - 1;
    const char* at_;
};

}  // namespace

ParseCounts& parseCounts() {
    thread_local ParseCounts counts;
    return counts;
}

Json parse(const QByteArray& utf8, const char* record) {
    ++parseCounts().texts;
    ++parseCounts().general;
    Json root;
    OrderedTreeBuilder builder(root, record);
    try {
        if (!Json::sax_parse(StoppableBytes(utf8.constData()), StoppableBytes(utf8.constData() + utf8.size()),
                             &builder)) {
            if (builder.error()) throw *builder.error();
            throw BeanJsonError(Reason::Malformed, record, "", "not valid JSON");
        }
    } catch (const nlohmann::json::exception& error) {
        // The decoder reports through the builder; this only keeps any other complaint of the library
        // inside the reader's own error.
        throw BeanJsonError(Reason::Malformed, record, "", std::string("not valid JSON: ") + error.what());
    }
    return root;
}

Json parse(const QString& text, const char* record) {
    ++parseCounts().fromUtf16;
    return parse(text.toUtf8(), record);
}

QByteArray toJsonBytes(const Json& json) {
    std::string text;
    Printer(text).print(json, 0);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void appendJson(std::string& out, const Json& json, int depth) {
    Printer(out).print(json, depth);
}

namespace {

// How many bytes each byte grows by when escaped: quotes, backslashes and the control characters,
// the only bytes the library's printer escapes in a string it keeps in UTF-8.
constexpr std::array<unsigned char, 256> kEscapeGrowth = [] {
    std::array<unsigned char, 256> growth{};
    for (int byte = 0; byte < 0x20; ++byte) growth[std::size_t(byte)] = 5;  // \u00XX
    for (const char shortForm : {'"', '\\', '\b', '\t', '\n', '\f', '\r'})
        growth[static_cast<unsigned char>(shortForm)] = 1;
    return growth;
}();

}  // namespace

void appendStringBody(std::string& out, std::string_view text) {
    // Sized first and filled in place: a project's records escape a quote every few bytes, and
    // appending piece by piece would cost more than the copying itself.
    std::size_t growth = 0;
    for (const char c : text) growth += kEscapeGrowth[static_cast<unsigned char>(c)];
    if (growth == 0) {
        out.append(text);
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    const std::size_t at = out.size();
    out.resize(at + text.size() + growth);
    char* to = out.data() + at;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (kEscapeGrowth[byte] == 0) continue;
        std::memcpy(to, text.data() + from, i - from);
        to += i - from;
        from = i + 1;
        *to++ = '\\';
        switch (byte) {
            case '"':
                *to++ = '"';
                break;
            case '\\':
                *to++ = '\\';
                break;
            case '\b':
                *to++ = 'b';
                break;
            case '\t':
                *to++ = 't';
                break;
            case '\n':
                *to++ = 'n';
                break;
            case '\f':
                *to++ = 'f';
                break;
            case '\r':
                *to++ = 'r';
                break;
            default:
                *to++ = 'u';
                *to++ = '0';
                *to++ = '0';
                *to++ = hex[byte >> 4];
                *to++ = hex[byte & 0xF];
                break;
        }
    }
    std::memcpy(to, text.data() + from, text.size() - from);
}

void appendQuoted(std::string& out, std::string_view utf8) {
    out += '"';
    appendStringBody(out, utf8);
    out += '"';
}

void appendInteger(std::string& out, qint64 value) {
    std::array<char, 24> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr);
}

void appendDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // A whole number below the library's exponent form (most of a record's numbers: its defaults,
    // thresholds and counts) has one text by either rule, its digits and ".0": below 2^53 no other
    // digits of that length read back to it.
    if (std::abs(value) < 1e15 && value == std::trunc(value)) {
        if (std::signbit(value)) out += '-';
        appendInteger(out, qint64(std::abs(value)));
        out += ".0";
        return;
    }
    // The same rule as the tree's printer (shortestDouble) without a value, a printer or a string per
    // number: a save prints millions of them. The library's text comes from its own conversion, the
    // fewest digits are laid out by its own layout.
    std::array<char, 64> library{};
    const char* libraryEnd =
        nlohmann::detail::to_chars(library.data(), library.data() + library.size(), value);
    const auto librarySize = static_cast<std::size_t>(libraryEnd - library.data());
    if (value == 0) {
        out.append(library.data(), librarySize);
        return;
    }
    std::array<char, 64> shortest{};
    char* digits = shortest.data();
    if (std::signbit(value)) *digits++ = '-';
    std::array<char, 32> scientific{};
    const char* scientificEnd = std::to_chars(scientific.data(), scientific.data() + scientific.size(),
                                              std::abs(value), std::chars_format::scientific)
                                    .ptr;
    const char* e = std::find(static_cast<const char*>(scientific.data()), scientificEnd, 'e');
    int count = 0;
    digits[count++] = scientific[0];
    for (const char* digit = scientific.data() + 2; digit < e; ++digit) digits[count++] = *digit;
    const char* exponentText = e + 1;
    if (*exponentText == '+') ++exponentText;
    int exponent = 0;
    std::from_chars(exponentText, scientificEnd, exponent);
    const char* shortestEnd = nlohmann::detail::dtoa_impl::format_buffer(
        digits, count, exponent - (count - 1), -4, std::numeric_limits<double>::digits10);
    const auto shortestSize = static_cast<std::size_t>(shortestEnd - shortest.data());
    if (shortestSize < librarySize)
        out.append(shortest.data(), shortestSize);
    else
        out.append(library.data(), librarySize);
}

QString toJsonString(const Json& json) {
    return QString::fromUtf8(toJsonBytes(json));
}

}  // namespace kx::BeanJson
