/*
 * Pins down the binary codec in three ways: values must survive encoding and decoding, the encoded
 * bytes must match a layout written out by hand, and malformed input must be refused. The
 * StandardMessageCodec tests deal with single values, the StandardMethodCodec tests with the calls
 * and answer envelopes built from them. Most tests walk a table of named cases, and the name is
 * put in the trace so that a failure tells which case broke.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/api/standard_message_codec.h"
#include "plugin/api/standard_method_codec.h"

using kx::EncodableList;
using kx::EncodableMap;
using kx::EncodableValue;
using kx::MethodCall;
using kx::MethodEnvelope;
using kx::StandardMessageCodec;
using kx::StandardMethodCodec;

namespace {

// Takes ints so that a list can mix character literals with values such as 0xfe, which a braced
// list of uint8_t could refuse as narrowing. Each value is cut to its low byte.
std::vector<uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

}  // namespace

TEST(StandardMessageCodec, EveryValueKindSurvivesARoundTrip) {
    struct Case {
        const char* name;
        EncodableValue value;
    };
    // The mixed list puts a double at an awkward offset: the list header takes 2 bytes and "x"
    // takes 3, so the double's type byte sits at offset 5 and its value must be padded from 6 to
    // 8. Reader and writer have to agree on that padding.
    const Case cases[] = {
        {"null", EncodableValue()},
        {"true", EncodableValue(true)},
        {"false", EncodableValue(false)},
        {"int32 zero", EncodableValue(int32_t{0})},
        {"int32 min", EncodableValue(INT32_MIN)},
        {"int32 max", EncodableValue(INT32_MAX)},
        {"int64 small", EncodableValue(int64_t{7})},
        {"int64 min", EncodableValue(int64_t{INT64_MIN})},
        {"int64 max", EncodableValue(int64_t{INT64_MAX})},
        {"double", EncodableValue(-3.25)},
        {"double huge", EncodableValue(1.5e300)},
        {"empty text", EncodableValue("")},
        {"utf-8 text", EncodableValue("Windows 激光 ✓")},
        {"text on the 16-bit size", EncodableValue(std::string(254, 'a'))},
        {"text on the 32-bit size", EncodableValue(std::string(70000, 'b'))},
        {"bytes", EncodableValue(std::vector<uint8_t>{0, 1, 254, 255})},
        {"empty bytes", EncodableValue(std::vector<uint8_t>{})},
        {"empty list", EncodableValue(EncodableList{})},
        {"list of mixed kinds with a double after odd bytes",
         EncodableValue(EncodableList{"x", 1.5, EncodableList{true, EncodableValue()}, int64_t{-2}})},
        {"map with mixed keys", EncodableValue(EncodableMap{
                                    {"name", "kx"}, {int32_t{3}, 0.5}, {EncodableValue(), EncodableList{}}})},
        {"long list", EncodableValue(EncodableList(300, EncodableValue(int32_t{9})))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto encoded = StandardMessageCodec::encode(c.value);
        const auto decoded = StandardMessageCodec::decode(encoded);
        ASSERT_TRUE(decoded.has_value());
        // The index names the stored kind, so a 7 written as an int64 must come back as an int64
        // and not as an int32 of the same value.
        EXPECT_EQ(decoded->index(), c.value.index());
        EXPECT_EQ(*decoded, c.value);
    }
}

// A round trip cannot see a layout that is wrong the same way in both directions; these bytes are what
// any other reader of the codec expects.
TEST(StandardMessageCodec, WritesTheStandardLayout) {
    struct Case {
        const char* name;
        EncodableValue value;
        std::vector<uint8_t> expected;
    };
    // Type 7 is text. A size byte of 254 announces a 16-bit size, low byte first, so the length
    // 254 itself is written as 254, 254, 0.
    std::vector<uint8_t> size254 = bytes({7, 254, 254, 0});
    size254.resize(4 + 254, 'a');
    // A size byte of 255 announces a 32-bit size, low byte first: 0, 0, 1, 0 is 65536, the first
    // length that no longer fits 16 bits.
    std::vector<uint8_t> size65536 = bytes({8, 255, 0, 0, 1, 0});
    size65536.resize(6 + 65536, 0);
    // The list header and "a" fill offsets 0 to 4 and the double's type byte 6 sits at offset 5.
    // Two zero bytes then bring the value to offset 8, counted from the start of the message.
    std::vector<uint8_t> alignedDouble = bytes({12, 2, 7, 1, 'a', 6, 0, 0});
    const double half = 0.5;
    alignedDouble.insert(alignedDouble.end(), reinterpret_cast<const uint8_t*>(&half),
                         reinterpret_cast<const uint8_t*>(&half) + sizeof half);

    // The int64 case has a different value in each byte, so a swapped byte order cannot go
    // unnoticed. In the list of booleans, true is 1 and false is 2.
    const Case cases[] = {
        {"null", EncodableValue(), bytes({0})},
        {"booleans", EncodableList{true, false}, bytes({12, 2, 1, 2})},
        {"int32", EncodableValue(int32_t{-2}), bytes({3, 0xfe, 0xff, 0xff, 0xff})},
        {"int64", EncodableValue(int64_t{0x0102030405060708}), bytes({4, 8, 7, 6, 5, 4, 3, 2, 1})},
        {"text", EncodableValue("hi"), bytes({7, 2, 'h', 'i'})},
        {"text of 253 bytes keeps the one-byte size", EncodableValue(std::string(253, 'a')),
         [] {
             // 253 is the largest length that fits the single size byte, since 254 and 255
             // announce the wider forms.
             auto b = bytes({7, 253});
             b.resize(2 + 253, 'a');
             return b;
         }()},
        {"text of 254 bytes takes the 16-bit size", EncodableValue(std::string(254, 'a')), size254},
        {"65536 bytes take the 32-bit size", EncodableValue(std::vector<uint8_t>(65536, 0)), size65536},
        {"double padded to 8 bytes", EncodableList{"a", 0.5}, alignedDouble},
        {"map", EncodableMap{{"k", int32_t{1}}}, bytes({13, 1, 7, 1, 'k', 3, 1, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StandardMessageCodec::encode(c.value), c.expected);
    }
}

TEST(StandardMessageCodec, RejectsMalformedBytesWithoutReadingPastThem) {
    // Nests a list, a double, a text, bytes and a text with a 16-bit size in one map, so the cuts
    // below fall inside sizes, padding and values alike.
    const auto whole = StandardMessageCodec::encode(
        EncodableMap{{"list", EncodableList{1.25, "text", std::vector<uint8_t>{1, 2, 3}}},
                     {int64_t{5}, std::string(300, 'z')}});
    // The map's count promises both entries, so no shorter prefix can be a complete message. Cut 0
    // is the empty message.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        // A copy of exactly the prefix, so a read past it shows up under the sanitizers.
        const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(StandardMessageCodec::decode(prefix).has_value()) << "cut at " << cut;
    }

    struct Case {
        const char* name;
        std::vector<uint8_t> input;
    };
    std::vector<uint8_t> deep;
    // 100000 lists of one element each around a single null. The bytes are well formed, so only a
    // limit on depth can refuse them; a decoder that recursed without one would run out of stack.
    for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {12, 1});
    deep.push_back(0);
    // The sizes lie on purpose: the text claims 2147483647 bytes and has one, the list claims
    // 4294967295 elements and the map 65535 entries with nothing behind them. A decoder has to
    // hold such a count against the bytes that are left before it relies on it. The double lacks
    // most of its padding and its whole value: after the type byte at offset 0 the value would
    // start at offset 8.
    const Case cases[] = {
        {"empty", {}},
        {"unknown type", bytes({99})},
        {"retired large-integer type", bytes({5, 1, '1'})},
        {"trailing bytes", bytes({0, 0})},
        {"text longer than the message", bytes({7, 255, 0xff, 0xff, 0xff, 0x7f, 'a'})},
        {"list count beyond the message", bytes({12, 255, 0xff, 0xff, 0xff, 0xff})},
        {"map count beyond the message", bytes({13, 254, 0xff, 0xff, 0})},
        {"double without its padding", bytes({6, 0, 0})},
        {"lists nested beyond any real message", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(StandardMessageCodec::decode(c.input).has_value());
    }
}

TEST(StandardMethodCodec, MethodCallsSurviveARoundTrip) {
    std::vector<MethodCall> calls;
    calls.emplace_back("getPlatformVersion");
    calls.emplace_back("draw",
                       EncodableMap{{"width", 0.25}, {"points", EncodableList{int32_t{1}, int32_t{2}}}});
    for (const auto& call : calls) {
        SCOPED_TRACE(call.methodName());
        const auto encoded = StandardMethodCodec::encodeMethodCall(call);
        const auto decoded = StandardMethodCodec::decodeMethodCall(encoded.data(), encoded.size());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->methodName(), call.methodName());
        EXPECT_EQ(decoded->arguments(), call.arguments());
    }

    // Encodes to 12, 2, 3, 1, 0, 0, 0, 0. Skipping the two bytes of the list header leaves two
    // values back to back, the shape of a method call, but with a number where the name should be.
    const auto nameless = StandardMessageCodec::encode(EncodableList{int32_t{1}, EncodableValue()});
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(nameless.data() + 2, nameless.size() - 2).has_value());
    // A name with nothing after it. A call without arguments still carries a null in their place,
    // so this must not pass for one.
    const auto withoutArguments = StandardMessageCodec::encode("getPlatformVersion");
    EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(withoutArguments.data(), withoutArguments.size()));
}

TEST(StandardMethodCodec, EnvelopesSurviveARoundTrip) {
    const auto success = StandardMethodCodec::decodeEnvelope(
        StandardMethodCodec::encodeSuccessEnvelope(EncodableList{"Linux 6.1", int32_t{3}}));
    ASSERT_TRUE(success.has_value());
    EXPECT_EQ(success->kind, MethodEnvelope::Kind::Success);
    EXPECT_EQ(success->result, EncodableValue(EncodableList{"Linux 6.1", int32_t{3}}));

    const auto error = StandardMethodCodec::decodeEnvelope(
        StandardMethodCodec::encodeErrorEnvelope("busy", "engraver busy", EncodableMap{{"retry", true}}));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, MethodEnvelope::Kind::Error);
    EXPECT_EQ(error->errorCode, "busy");
    EXPECT_EQ(error->errorMessage, "engraver busy");
    EXPECT_EQ(error->errorDetails, EncodableValue(EncodableMap{{"retry", true}}));

    const auto bare = StandardMethodCodec::encodeErrorEnvelope("busy");
    // Tag 1 for an error, the code as text (type 7, length 4), then a null for the message and a
    // null for the details. The missing message is written as null and reads back as empty text.
    EXPECT_EQ(bare, bytes({1, 7, 4, 'b', 'u', 's', 'y', 0, 0}));
    const auto bareDecoded = StandardMethodCodec::decodeEnvelope(bare);
    ASSERT_TRUE(bareDecoded.has_value());
    EXPECT_EQ(bareDecoded->errorMessage, "");
    EXPECT_TRUE(bareDecoded->errorDetails.isNull());

    // "Not implemented" has no tag of its own; it is the answer of zero bytes.
    const auto notImplemented = StandardMethodCodec::decodeEnvelope(std::vector<uint8_t>{});
    ASSERT_TRUE(notImplemented.has_value());
    EXPECT_EQ(notImplemented->kind, MethodEnvelope::Kind::NotImplemented);
}

TEST(StandardMethodCodec, RejectsMalformedEnvelopes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> input;
    };
    // An envelope is tag 0 and one value, or tag 1 with code, message and details, and must end
    // there. {0, 0, 0} has a null result and one byte too many. In {1, 7, 1, 'e', 1, 0} the
    // message is the boolean true, and in the last case the only 0 is the message, which leaves no
    // details.
    const Case cases[] = {
        {"unknown tag", bytes({2, 0})},
        {"success without a value", bytes({0})},
        {"success with trailing bytes", bytes({0, 0, 0})},
        {"error code not text", bytes({1, 3, 1, 0, 0, 0, 0, 0})},
        {"error message neither text nor null", bytes({1, 7, 1, 'e', 1, 0})},
        {"error without details", bytes({1, 7, 1, 'e', 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(StandardMethodCodec::decodeEnvelope(c.input).has_value());
    }
}
