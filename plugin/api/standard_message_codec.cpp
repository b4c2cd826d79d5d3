/*
 * Turns values into bytes and back. Writing appends to one growing buffer and recurses into lists
 * and maps; reading moves a cursor over the caller's bytes, which must outlive the reader, and
 * checks each length against what is left. A failed read yields nothing and passes up through all
 * enclosing levels, so no partial value is returned. Alignment counts from the start of the buffer
 * on both sides, so a value has to be read at the same offset it was written at.
 */
#include "plugin/api/standard_message_codec.h"

#include <cstring>
#include <type_traits>

namespace kx {

namespace {

// Deep enough for any real message, shallow enough that malformed bytes cannot exhaust the stack.
constexpr int kMaxDepth = 512;

// Copies the value's memory as it stands, which is why the type must be trivially copyable and why
// the bytes have the machine's own order.
template <typename T>
void writeRaw(std::vector<uint8_t>& out, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void writeSize(std::vector<uint8_t>& out, size_t size) {
    // The values 254 and 255 are markers, so one byte holds at most 253. A size of 254 becomes
    // 254, 0xFE, 0x00, and 65536 becomes 255, 0x00, 0x00, 0x01, 0x00.
    if (size < 254) {
        out.push_back(static_cast<uint8_t>(size));
    } else if (size <= 0xffff) {
        out.push_back(254);
        writeRaw(out, static_cast<uint16_t>(size));
    } else {
        out.push_back(255);
        writeRaw(out, static_cast<uint32_t>(size));
    }
}

// The buffer must already hold all that precedes the value in the message. A lone double has its
// type byte at 0, zeros at 1 to 7 and its value at 8, 16 bytes in all.
void writeAlignment(std::vector<uint8_t>& out, size_t alignment) {
    while (out.size() % alignment != 0) out.push_back(0);
}

}  // namespace

std::vector<uint8_t> StandardMessageCodec::encode(const EncodableValue& value) {
    std::vector<uint8_t> out;
    writeValue(out, value);
    return out;
}

std::optional<EncodableValue> StandardMessageCodec::decode(const uint8_t* data, size_t size) {
    Reader reader(data, size);
    auto value = reader.readValue();
    // Bytes left over after a complete value make the whole input invalid.
    if (!value || !reader.atEnd()) return std::nullopt;
    return value;
}

void StandardMessageCodec::writeValue(std::vector<uint8_t>& out, const EncodableValue& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.push_back(kNull);
            } else if constexpr (std::is_same_v<T, bool>) {
                // The type byte itself carries the truth value, so nothing follows it.
                out.push_back(v ? kTrue : kFalse);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                out.push_back(kInt32);
                writeRaw(out, v);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                out.push_back(kInt64);
                writeRaw(out, v);
            } else if constexpr (std::is_same_v<T, double>) {
                out.push_back(kFloat64);
                writeAlignment(out, 8);
                writeRaw(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                out.push_back(kString);
                writeSize(out, v.size());
                out.insert(out.end(), v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
                out.push_back(kUint8List);
                writeSize(out, v.size());
                out.insert(out.end(), v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                out.push_back(kList);
                writeSize(out, v.size());
                for (const auto& item : v) writeValue(out, item);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                out.push_back(kMap);
                writeSize(out, v.size());
                // Entries go out in the map's key order, not in the order they were inserted.
                for (const auto& [key, item] : v) {
                    writeValue(out, key);
                    writeValue(out, item);
                }
            }
        },
        value.variant());
}

bool StandardMessageCodec::Reader::readByte(uint8_t& byte) {
    return readBytes(&byte, 1);
}

bool StandardMessageCodec::Reader::readBytes(void* out, size_t count) {
    // The cursor never passes m_size, so the subtraction cannot wrap, whereas m_pos + count could
    // overflow. On failure the cursor stays where it was.
    if (count > m_size - m_pos) return false;
    // memcpy must not be given a null pointer even for zero bytes.
    if (count != 0) std::memcpy(out, m_data + m_pos, count);
    m_pos += count;
    return true;
}

bool StandardMessageCodec::Reader::readSize(size_t& size) {
    uint8_t first = 0;
    if (!readByte(first)) return false;
    if (first < 254) {
        size = first;
    } else if (first == 254) {
        uint16_t value = 0;
        if (!readBytes(&value, sizeof value)) return false;
        size = value;
    } else {
        uint32_t value = 0;
        if (!readBytes(&value, sizeof value)) return false;
        size = value;
    }
    return true;
}

bool StandardMessageCodec::Reader::align(size_t alignment) {
    // At position 1 this gives 7. At position 8 the inner part gives 8, which the outer remainder
    // turns into 0.
    const size_t padding = (alignment - m_pos % alignment) % alignment;
    if (padding > m_size - m_pos) return false;
    m_pos += padding;
    return true;
}

std::optional<EncodableValue> StandardMessageCodec::Reader::readValue() {
    return readValue(0);
}

std::optional<EncodableValue> StandardMessageCodec::Reader::readValue(int depth) {
    // The outermost value is at depth 0, so a value inside 512 containers is still read and one
    // level deeper is refused.
    if (depth > kMaxDepth) return std::nullopt;
    uint8_t type = 0;
    if (!readByte(type)) return std::nullopt;
    switch (type) {
        case kNull:
            return EncodableValue();
        case kTrue:
            return EncodableValue(true);
        case kFalse:
            return EncodableValue(false);
        case kInt32: {
            int32_t v = 0;
            if (!readBytes(&v, sizeof v)) return std::nullopt;
            return EncodableValue(v);
        }
        case kInt64: {
            int64_t v = 0;
            if (!readBytes(&v, sizeof v)) return std::nullopt;
            return EncodableValue(v);
        }
        case kFloat64: {
            double v = 0;
            // The padding lies between the type byte and the value; its bytes are skipped without
            // being looked at.
            if (!align(8) || !readBytes(&v, sizeof v)) return std::nullopt;
            return EncodableValue(v);
        }
        case kString:
        case kUint8List: {
            size_t size = 0;
            // Checked against what is left before allocating, so a bogus length cannot ask for gigabytes.
            if (!readSize(size) || size > m_size - m_pos) return std::nullopt;
            // Taken before the cursor moves on, as both branches below copy from here.
            const auto* begin = m_data + m_pos;
            m_pos += size;
            if (type == kString) return EncodableValue(std::string(begin, begin + size));
            return EncodableValue(std::vector<uint8_t>(begin, begin + size));
        }
        case kList: {
            size_t count = 0;
            // Every item takes at least its type byte.
            if (!readSize(count) || count > m_size - m_pos) return std::nullopt;
            EncodableList list;
            // The check above keeps this reservation to at most one element per remaining byte.
            list.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                auto item = readValue(depth + 1);
                if (!item) return std::nullopt;
                list.push_back(std::move(*item));
            }
            return EncodableValue(std::move(list));
        }
        case kMap: {
            size_t count = 0;
            // An entry takes at least two bytes, one for the key and one for the value. With 5
            // bytes left, a count of 3 is refused. Dividing the remainder avoids doubling the
            // count, which could overflow where size_t has 32 bits.
            if (!readSize(count) || count > (m_size - m_pos) / 2) return std::nullopt;
            EncodableMap map;
            for (size_t i = 0; i < count; ++i) {
                auto key = readValue(depth + 1);
                if (!key) return std::nullopt;
                auto item = readValue(depth + 1);
                if (!item) return std::nullopt;
                // When a key occurs twice, the later entry wins, so the map may end up smaller
                // than count.
                map.insert_or_assign(std::move(*key), std::move(*item));
            }
            return EncodableValue(std::move(map));
        }
        // An unknown type has no known length, so there is no way to skip it and go on.
        default:
            return std::nullopt;
    }
}

}  // namespace kx
