// The C interface of tq_image_handle. The host loads the library at run time, registers one posting
// function, then calls the wire_* exports; each returns at once and posts exactly one reply later.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32)
#define TQ_EXPORT __declspec(dllexport)
#else
#define TQ_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Byte list or UTF-8 text handed into the library. Made by new_uint_8_list_0, filled by the host and
// passed to exactly one operation, which takes ownership of the record and its bytes.
typedef struct wire_uint_8_list {
    uint8_t* ptr;
    int32_t len;
} wire_uint_8_list;

enum {
    TQ_ACTION_SUCCESS = 0,
    TQ_ACTION_ERROR = 1,
    TQ_ACTION_END = 2,
    TQ_ACTION_FAILURE = 3,
};

enum {
    TQ_PAYLOAD_NONE = 0,
    TQ_PAYLOAD_INTEGER = 1,
    TQ_PAYLOAD_TEXT = 2,
    TQ_PAYLOAD_BYTES = 3,
};

// One reply. Everything it points to belongs to the library and lives only until the posting
// function returns, so the host copies what it keeps.
typedef struct TqReplyMessage {
    int32_t action;        // TQ_ACTION_*
    int32_t payload_kind;  // TQ_PAYLOAD_*
    int64_t integer;       // TQ_PAYLOAD_INTEGER
    const char* text;      // TQ_PAYLOAD_TEXT: UTF-8, NUL-terminated, `length` bytes without the NUL
    const uint8_t* bytes;  // TQ_PAYLOAD_BYTES
    int64_t length;        // byte count of text or bytes
} TqReplyMessage;

// Posts a reply to a port; answers whether the port took it. Called on the library's worker threads.
typedef bool (*TqPostMessageFn)(int64_t port, const TqReplyMessage* message);

// Result record of a synchronous call; no operation of this library makes one.
typedef TqReplyMessage* WireSyncReturn;

TQ_EXPORT void tq_store_post_message(TqPostMessageFn post);

TQ_EXPORT wire_uint_8_list* new_uint_8_list_0(int32_t len);

TQ_EXPORT void wire_hello_world(int64_t port_);
TQ_EXPORT void wire_add_int(int64_t port_, uint32_t a, uint32_t b);
TQ_EXPORT void wire_bitmapDither(int64_t port_, wire_uint_8_list* pixels, uint32_t width, uint32_t height,
                                 float contrast, float brightness, bool invert, int32_t alpha_min,
                                 float contrast_base);
TQ_EXPORT void wire_bitmapPrint(int64_t port_, wire_uint_8_list* pixels, uint32_t width, uint32_t height,
                                int32_t level, int32_t alpha_min, float edge_base);
TQ_EXPORT void wire_bitmapRelief(int64_t port_, wire_uint_8_list* pixels, uint32_t width, uint32_t height,
                                 int32_t strength, float threshold, bool invert);
TQ_EXPORT void wire_bitmapTrimEdge(int64_t port_, wire_uint_8_list* pixels, uint32_t width, uint32_t height);
TQ_EXPORT void wire_bitmapMagicWand(int64_t port_, wire_uint_8_list* pixels, uint32_t width, uint32_t height,
                                    int32_t seed, int32_t tolerance);
TQ_EXPORT void wire_bitmapOutline(int64_t port_, wire_uint_8_list* pixels, int32_t x_offset, int32_t y_base,
                                  uint32_t width, uint32_t height, int32_t span, bool outer_only);
TQ_EXPORT void wire_imagePixel2GCode(int64_t port_, wire_uint_8_list* pixels, int32_t left, int32_t top,
                                     uint32_t width, uint32_t height, int32_t power, int32_t speed,
                                     bool roller, float resolution, float height_mm,
                                     wire_uint_8_list* output_path);

TQ_EXPORT void free_WireSyncReturn(WireSyncReturn value);
TQ_EXPORT void free_zero_copy_buffer_u8(uint8_t* ptr, uintptr_t len);
TQ_EXPORT void free_zero_copy_buffer_i8(int8_t* ptr, uintptr_t len);
TQ_EXPORT void free_zero_copy_buffer_u16(uint16_t* ptr, uintptr_t len);
TQ_EXPORT void free_zero_copy_buffer_i16(int16_t* ptr, uintptr_t len);
TQ_EXPORT void free_zero_copy_buffer_u32(uint32_t* ptr, uintptr_t len);
TQ_EXPORT void free_zero_copy_buffer_i32(int32_t* ptr, uintptr_t len);
TQ_EXPORT void free_zero_copy_buffer_f32(float* ptr, uintptr_t len);
TQ_EXPORT void free_zero_copy_buffer_u64(uint64_t* ptr, uintptr_t len);
TQ_EXPORT void free_zero_copy_buffer_i64(int64_t* ptr, uintptr_t len);
TQ_EXPORT void free_zero_copy_buffer_f64(double* ptr, uintptr_t len);

#ifdef __cplusplus
}
#endif
