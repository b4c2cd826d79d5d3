// Loads the built shared library the way the application does and calls every export through dlsym.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "image_library/tests/pixels_test_util.h"
#include "image_library/tq_image_handle.h"

namespace {

// An owning copy of one TqReplyMessage, because the pointers in the message die when the posting
// function returns. The -1 defaults match no action or payload code, so a missing reply can't pass
// for TQ_ACTION_SUCCESS, which is 0.
struct Reply {
    int32_t action = -1;
    int32_t kind = -1;
    int64_t integer = 0;
    std::string text;
    std::vector<uint8_t> bytes;
};

// Guards g_replies, which the library's worker threads fill while the test thread waits on
// g_arrived.
std::mutex g_mutex;
std::condition_variable g_arrived;
std::map<int64_t, Reply> g_replies;

// The posting function given to the library. It copies the payload before it takes the lock, so
// worker threads block each other only for the map insertion.
bool postReply(int64_t port, const TqReplyMessage* m) {
    Reply r;
    r.action = m->action;
    r.kind = m->payload_kind;
    r.integer = m->integer;
    if (m->payload_kind == TQ_PAYLOAD_TEXT) {
        r.text.assign(m->text, static_cast<size_t>(m->length));
        // The terminator lies just past the counted bytes: length excludes it, but the interface
        // promises it.
        EXPECT_EQ(m->text[m->length], '\0');
    }
    if (m->payload_kind == TQ_PAYLOAD_BYTES) r.bytes.assign(m->bytes, m->bytes + m->length);
    std::lock_guard lock(g_mutex);
    // Keyed by port, so replies may arrive in any order and tests may await them in any order.
    g_replies[port] = std::move(r);
    g_arrived.notify_all();
    return true;
}

class TqImageHandleAbi : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW resolves every function the library needs at load time, so an unresolved one
        // fails here and not in the middle of a test. RTLD_LOCAL keeps the symbols out of the
        // global scope, so the tests reach them through handle_.
        handle_ = dlopen(TQ_IMAGE_HANDLE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        auto store = sym<void (*)(TqPostMessageFn)>("tq_store_post_message");
        ASSERT_NE(store, nullptr);
        // Must happen before the first wire_* call, since a reply without a registered posting
        // function is dropped and await would time out.
        store(postReply);
    }

    // The cast is unchecked, so Fn has to match the export's real signature. Callers that write
    // decltype(&wire_...) take the type from the header without evaluating the address, so the
    // test needs no link-time reference to the library.
    template <typename Fn>
    static Fn sym(const char* name) {
        return reinterpret_cast<Fn>(dlsym(handle_, name));
    }

    // Hands out 1001, 1002 and so on. A port is not reused, so a late reply can't be taken for
    // that of another call. The counter has no lock because only the test thread asks for ports.
    static int64_t nextPort() {
        static int64_t port = 1000;
        return ++port;
    }

    // Waits for the one reply of a port; the bound only keeps a lost reply from hanging the suite.
    static Reply await(int64_t port) {
        std::unique_lock lock(g_mutex);
        // The predicate looks in the map, so a reply posted before this wait began is found at
        // once. While waiting, the lock is released, which lets postReply store its entry.
        const bool arrived =
            g_arrived.wait_for(lock, std::chrono::minutes(1), [&] { return g_replies.count(port) != 0; });
        EXPECT_TRUE(arrived) << "no reply on port " << port;
        // After a timeout the default Reply goes back, and the caller's own checks then fail on
        // action -1 without touching a missing entry.
        Reply r = arrived ? g_replies[port] : Reply{};
        g_replies.erase(port);
        return r;
    }

    // Builds the record with the library's own allocator, because the operation that receives it
    // also frees it. Each record therefore serves one call, and a test that needs the same pixels
    // again calls list again.
    static wire_uint_8_list* list(const std::vector<uint8_t>& bytes) {
        auto make = sym<wire_uint_8_list* (*)(int32_t)>("new_uint_8_list_0");
        wire_uint_8_list* record = make(static_cast<int32_t>(bytes.size()));
        // An empty vector may have a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (!bytes.empty()) std::memcpy(record->ptr, bytes.data(), bytes.size());
        return record;
    }
    // Copies the characters without a terminator; the record's len marks the end of the text.
    static wire_uint_8_list* text(const std::string& s) {
        return list(std::vector<uint8_t>(s.begin(), s.end()));
    }

    static void* handle_;
};

void* TqImageHandleAbi::handle_ = nullptr;

TEST_F(TqImageHandleAbi, OnlyTheCInterfaceIsExported) {
    const char* names[] = {"tq_store_post_message",     "new_uint_8_list_0",
                           "wire_hello_world",          "wire_add_int",
                           "wire_bitmapDither",         "wire_bitmapPrint",
                           "wire_bitmapRelief",         "wire_bitmapTrimEdge",
                           "wire_bitmapMagicWand",      "wire_bitmapOutline",
                           "wire_imagePixel2GCode",     "free_WireSyncReturn",
                           "free_zero_copy_buffer_u8",  "free_zero_copy_buffer_i8",
                           "free_zero_copy_buffer_u16", "free_zero_copy_buffer_i16",
                           "free_zero_copy_buffer_u32", "free_zero_copy_buffer_i32",
                           "free_zero_copy_buffer_f32", "free_zero_copy_buffer_u64",
                           "free_zero_copy_buffer_i64", "free_zero_copy_buffer_f64"};
    for (const char* name : names) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    // A mangled C++ name must not resolve, as only the extern "C" functions are meant to be
    // visible. Mangling encodes the parameter types, so this string has to follow any change to
    // that signature.
    EXPECT_EQ(dlsym(handle_, "_ZN2tq12bitmapDitherESt4spanIKhLm18446744073709551615EEjjffbif"), nullptr);
}

TEST_F(TqImageHandleAbi, SmokeCallsReplyTheirValues) {
    auto hello = sym<void (*)(int64_t)>("wire_hello_world");
    auto add = sym<void (*)(int64_t, uint32_t, uint32_t)>("wire_add_int");
    // All four calls are queued before the first await, so they may overlap on the worker threads
    // and are told apart by port alone.
    const int64_t h1 = nextPort(), h2 = nextPort(), a1 = nextPort(), a2 = nextPort();
    hello(h1);
    hello(h2);
    add(a1, 10, 20);
    // Unsigned addition wraps: 4294967295 + 1 is 2^32, which leaves 0 in 32 bits.
    add(a2, 4294967295u, 1);
    const Reply r1 = await(h1), r2 = await(h2), s1 = await(a1), s2 = await(a2);
    EXPECT_EQ(r1.action, TQ_ACTION_SUCCESS);
    EXPECT_EQ(r1.kind, TQ_PAYLOAD_TEXT);
    // Two Chinese characters of three UTF-8 bytes each plus ten ASCII characters make 16 bytes.
    EXPECT_EQ(r1.text.size(), 16u);
    EXPECT_EQ(r1.text.rfind("\xE4\xBD\xA0\xE5\xA5\xBD", 0), 0u);  // starts with the greeting
    EXPECT_EQ(r1.text, r2.text);
    EXPECT_EQ(s1.kind, TQ_PAYLOAD_INTEGER);
    EXPECT_EQ(s1.integer, 30);
    EXPECT_EQ(s2.integer, 0);
}

TEST_F(TqImageHandleAbi, EveryOperationRepliesThroughThePort) {
    // The marked block covers columns 1 to 3 and rows 1 to 3 of a 5 x 5 picture, which fixes the
    // trim size and outline corners expected below.
    const auto square = pictureFromRows({".....", ".###.", ".###.", ".###.", "....."});
    const int64_t dither = nextPort(), print = nextPort(), relief = nextPort(), trim = nextPort(),
                  wand = nextPort(), outline = nextPort(), gcode = nextPort();
    sym<decltype(&wire_bitmapDither)>("wire_bitmapDither")(dither, list(square), 5, 5, 0, 0, false, 8, 1.0f);
    sym<decltype(&wire_bitmapPrint)>("wire_bitmapPrint")(print, list(square), 5, 5, 128, 128, 16.0f);
    sym<decltype(&wire_bitmapRelief)>("wire_bitmapRelief")(relief, list(square), 5, 5, 1, 128.0f, false);
    sym<decltype(&wire_bitmapTrimEdge)>("wire_bitmapTrimEdge")(trim, list(square), 5, 5);
    sym<decltype(&wire_bitmapMagicWand)>("wire_bitmapMagicWand")(wand, list(square), 5, 5, 0, 0);
    sym<decltype(&wire_bitmapOutline)>("wire_bitmapOutline")(outline, list(square), 0, 1000, 5, 5, 0, false);
    const auto dir = testFolder("abi_gcode");
    const auto file = dir / "out.nc";
    sym<decltype(&wire_imagePixel2GCode)>("wire_imagePixel2GCode")(gcode, list(pictureFromRows({"###"})), 0,
                                                                   0, 3, 1, 1000, 200600, false, 10.0f,
                                                                   100.0f, text(file.string()));

    // These four answer with as many bytes as they were given; trim, outline and gcode have other
    // reply shapes and are checked separately.
    for (int64_t port : {dither, print, relief, wand}) {
        const Reply r = await(port);
        EXPECT_EQ(r.action, TQ_ACTION_SUCCESS) << port << ": " << r.text;
        EXPECT_EQ(r.kind, TQ_PAYLOAD_BYTES);
        EXPECT_EQ(r.bytes.size(), square.size());
    }
    const Reply t = await(trim);
    // An 8-byte header precedes the 3 x 3 cropped pixels of 4 bytes each, 44 bytes in all. This is
    // an ASSERT because the next check reads the first 8 bytes and must not run on a shorter
    // reply.
    ASSERT_EQ(t.bytes.size(), 8u + 3 * 3 * 4);
    // The header is two 4-byte big-endian numbers, both 3 here.
    EXPECT_EQ(std::vector<uint8_t>(t.bytes.begin(), t.bytes.begin() + 8),
              (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 3}));
    // The corners fit x = column / 10 and y = (1000 - row) / 10, where 1000 is the y_base
    // argument: row 1 gives 99.9 and row 3 gives 99.7.
    EXPECT_EQ(await(outline).text, "M0.1,99.9L0.1,99.7L0.3,99.7L0.3,99.9");
    const Reply g = await(gcode);
    EXPECT_EQ(g.action, TQ_ACTION_SUCCESS) << g.text;
    EXPECT_EQ(g.integer, 32);
    // The file is opened only after the reply was awaited, because a worker thread writes it.
    std::ifstream in(file);
    std::stringstream content;
    content << in.rdbuf();
    // Three pixels at resolution 10 run from X0.00 to X0.20, and only the two ends of the run are
    // expected as moves.
    EXPECT_EQ(content.str(), "M10010 E1\nG0X0Y0F600\nG0X0.00Y100.00S0\nG1X0.00S1000\nX0.20S1000\n");
}

TEST_F(TqImageHandleAbi, BadArgumentsFailThatCallOnly) {
    auto dither = sym<decltype(&wire_bitmapDither)>("wire_bitmapDither");
    auto trimEdge = sym<decltype(&wire_bitmapTrimEdge)>("wire_bitmapTrimEdge");
    auto gcode = sym<decltype(&wire_imagePixel2GCode)>("wire_imagePixel2GCode");
    auto makeList = sym<wire_uint_8_list* (*)(int32_t)>("new_uint_8_list_0");

    EXPECT_EQ(makeList(-1), nullptr);

    const int64_t shortPort = nextPort(), nullPort = nextPort(), emptyPort = nextPort(),
                  pathPort = nextPort();
    // 2 x 2 pixels of 4 bytes need 16 bytes, so 15 is the closest length that is too short.
    dither(shortPort, list(std::vector<uint8_t>(15, 255)), 2, 2, 0, 0, false, 8, 1.0f);
    // A null record is treated as zero bytes, which can't cover a 1 x 1 picture, so this fails by
    // reply and doesn't crash.
    trimEdge(nullPort, nullptr, 1, 1);
    // Zero length is valid, unlike -1 above: a 0 x 0 picture succeeds, and its reply is the 8-byte
    // header with both sizes 0.
    trimEdge(emptyPort, makeList(0), 0, 0);
    // The single pixel satisfies 1 x 1, so what fails is creating the file in a folder that
    // doesn't exist.
    gcode(pathPort, list({0, 0, 0, 255}), 0, 0, 1, 1, 1000, 600, false, 10.0f, 100.0f,
          text("/nonexistent-folder/out.nc"));

    const Reply s = await(shortPort);
    EXPECT_EQ(s.action, TQ_ACTION_FAILURE);
    EXPECT_NE(s.text.find("shorter than 2 x 2 x 4"), std::string::npos) << s.text;
    EXPECT_EQ(await(nullPort).action, TQ_ACTION_FAILURE);
    const Reply e = await(emptyPort);
    EXPECT_EQ(e.action, TQ_ACTION_SUCCESS);
    EXPECT_EQ(e.bytes, std::vector<uint8_t>(8, 0));
    const Reply p = await(pathPort);
    EXPECT_EQ(p.action, TQ_ACTION_FAILURE);
    // Only the start of the message is compared, which leaves the rest free to vary.
    EXPECT_EQ(p.text.rfind("Output file can't be created!! ", 0), 0u) << p.text;

    // The pool still runs calls after the failures.
    const int64_t after = nextPort();
    sym<void (*)(int64_t, uint32_t, uint32_t)>("wire_add_int")(after, 1, 2);
    EXPECT_EQ(await(after).integer, 3);
}

// Passes null to every release export; reaching the end of the test without a crash is the whole
// check.
TEST_F(TqImageHandleAbi, ReleaseExportsAcceptNothingToRelease) {
    sym<decltype(&free_WireSyncReturn)>("free_WireSyncReturn")(nullptr);
    sym<decltype(&free_zero_copy_buffer_u8)>("free_zero_copy_buffer_u8")(nullptr, 0);
    sym<decltype(&free_zero_copy_buffer_i8)>("free_zero_copy_buffer_i8")(nullptr, 0);
    sym<decltype(&free_zero_copy_buffer_u16)>("free_zero_copy_buffer_u16")(nullptr, 0);
    sym<decltype(&free_zero_copy_buffer_i16)>("free_zero_copy_buffer_i16")(nullptr, 0);
    sym<decltype(&free_zero_copy_buffer_u32)>("free_zero_copy_buffer_u32")(nullptr, 0);
    sym<decltype(&free_zero_copy_buffer_i32)>("free_zero_copy_buffer_i32")(nullptr, 0);
    sym<decltype(&free_zero_copy_buffer_f32)>("free_zero_copy_buffer_f32")(nullptr, 0);
    sym<decltype(&free_zero_copy_buffer_u64)>("free_zero_copy_buffer_u64")(nullptr, 0);
    sym<decltype(&free_zero_copy_buffer_i64)>("free_zero_copy_buffer_i64")(nullptr, 0);
    sym<decltype(&free_zero_copy_buffer_f64)>("free_zero_copy_buffer_f64")(nullptr, 0);
}

}  // namespace
