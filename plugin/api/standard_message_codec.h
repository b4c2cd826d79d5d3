#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "plugin/api/encodable_value.h"

namespace kx {

// The value encoding shared by the application and its plug-ins: a type byte, then the value in the host's
// byte order (little-endian); lengths are compact (one byte below 254, else 254 and 16 bits or 255 and
// 32 bits) and doubles sit on an 8-byte boundary of the whole message.
class StandardMessageCodec {
public:
    enum Type : uint8_t {
        kNull = 0,
        kTrue = 1,
        kFalse = 2,
        kInt32 = 3,
        kInt64 = 4,
        kFloat64 = 6,
        kString = 7,
        kUint8List = 8,
        kList = 12,
        kMap = 13,
    };

    static std::vector<uint8_t> encode(const EncodableValue& value);
    // Nothing when the bytes are not exactly one well-formed value.
    static std::optional<EncodableValue> decode(const uint8_t* data, size_t size);
    static std::optional<EncodableValue> decode(const std::vector<uint8_t>& bytes) {
        return decode(bytes.data(), bytes.size());
    }

    // Building blocks for the method codec, which writes several values into one message.
    static void writeValue(std::vector<uint8_t>& out, const EncodableValue& value);
    class Reader {
    public:
        Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
        std::optional<EncodableValue> readValue();
        bool atEnd() const { return m_pos == m_size; }
        bool readByte(uint8_t& byte);

    private:
        std::optional<EncodableValue> readValue(int depth);
        bool readSize(size_t& size);
        bool readBytes(void* out, size_t count);
        bool align(size_t alignment);

        const uint8_t* m_data;
        size_t m_size;
        size_t m_pos = 0;
    };
};

}  // namespace kx
