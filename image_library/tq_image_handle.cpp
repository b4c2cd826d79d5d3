// The C exports: convert the arguments on the calling thread, queue the operation, return at once.
// No exception leaves this file; a call that cannot even be queued replies its failure directly.
#include "image_library/tq_image_handle.h"

#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "image_library/core/call_handler.h"
#include "image_library/core/outline_tracer.h"
#include "image_library/core/pixel_gcode_converter.h"
#include "image_library/core/raster_ops.h"

namespace {

// The bytes come from calloc in new_uint_8_list_0, so they must go back through free and not
// delete.
struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// The bytes of a record, owned by the operation that received them. Taking a record over cannot
// fail, so its memory is released whatever happens to the call afterwards.
class OwnedBytes {
public:
    // Frees the record itself at once and keeps only its bytes, so the host's pointer is dead
    // after this. A null record leaves the object empty.
    explicit OwnedBytes(wire_uint_8_list* record) noexcept {
        if (!record) return;
        data_.reset(record->ptr);
        // A negative len counts as 0; cast directly to size_t, -1 would become a huge length.
        size_ = record->len > 0 ? static_cast<size_t>(record->len) : 0;
        std::free(record);
    }
    // A record whose ptr is null yields an empty span whatever its len says.
    std::span<const uint8_t> bytes() const { return {data_.get(), data_ ? size_ : 0}; }
    std::span<uint8_t> mutableBytes() { return {data_.get(), data_ ? size_ : 0}; }

private:
    std::unique_ptr<uint8_t, FreeDeleter> data_;
    size_t size_ = 0;
};

// OwnedBytes can only be moved, so the shared pointer is what makes a lambda that captures it
// copyable. It also gives the lambda non-const access to the bytes, although its own captures are
// const. If make_shared can't allocate, nothing has been moved yet and the caller's object still
// frees the bytes.
std::shared_ptr<OwnedBytes> share(OwnedBytes& bytes) {
    return std::make_shared<OwnedBytes>(std::move(bytes));
}

// Calls make on the calling thread, inside the try, so a failed allocation or argument conversion
// becomes a failure reply on the same port. Errors thrown later, while the operation runs, are not
// seen here but are handled by the call handler.
template <typename Make>
void dispatch(int64_t port, Make&& make) noexcept {
    try {
        tq::submitOperation(port, make());
    } catch (const std::exception& e) {
        // Posting the failure may throw as well, and an exception leaving a noexcept function
        // would end the process.
        try {
            tq::postFailure(port, e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            tq::postFailure(port, "tq_image_handle: the call could not be queued");
        } catch (...) {
        }
    }
}

}  // namespace

extern "C" {

// Has to come before the first wire_* call. Null removes the posting function, after which results
// are dropped.
void tq_store_post_message(TqPostMessageFn post) {
    tq::storePostMessage(post);
}

// Returns a record with zeroed bytes for the host to fill, or null for a negative length or when
// memory runs out.
wire_uint_8_list* new_uint_8_list_0(int32_t len) {
    if (len < 0) return nullptr;
    auto* record = static_cast<wire_uint_8_list*>(std::malloc(sizeof(wire_uint_8_list)));
    if (!record) return nullptr;
    // A zero length still allocates one byte, because calloc may answer null for zero bytes and
    // that would look like a failure. len stays 0, so the extra byte is never exposed.
    record->ptr = static_cast<uint8_t*>(std::calloc(len > 0 ? static_cast<size_t>(len) : 1, 1));
    if (!record->ptr) {
        std::free(record);
        return nullptr;
    }
    record->len = len;
    return record;
}

void wire_hello_world(int64_t port_) {
    dispatch(port_,
             [] { return tq::Operation([] { return tq::OperationResult(std::string("你好, tq image")); }); });
}

void wire_add_int(int64_t port_, uint32_t a, uint32_t b) {
    // Captures by value, since the operation may run after this function has returned. The sum
    // wraps at 2^32.
    dispatch(port_, [=] { return tq::Operation([=] { return tq::OperationResult(uint32_t(a + b)); }); });
}

void wire_bitmapDither(int64_t port_, wire_uint_8_list* pixels, uint32_t width, uint32_t height,
                       float contrast, float brightness, bool invert, int32_t alpha_min,
                       float contrast_base) {
    // Taken over before dispatch, here and in the other pixel exports, so the bytes are freed even
    // if the call is never queued.
    OwnedBytes px(pixels);
    // The outer lambda may capture by reference because dispatch calls it before returning. The
    // inner one outlives this frame, so it copies the numbers and takes the pixels over through
    // share.
    dispatch(port_, [&] {
        return tq::Operation([=, px = share(px)] {
            // The handed-over pixels are ours: dither them where they are and reply from there.
            return tq::OperationResult(std::span<const uint8_t>(tq::bitmapDitherInPlace(
                px->mutableBytes(), width, height, contrast, brightness, invert, alpha_min, contrast_base)));
        });
    });
}

void wire_bitmapPrint(int64_t port_, wire_uint_8_list* pixels, uint32_t width, uint32_t height, int32_t level,
                      int32_t alpha_min, float edge_base) {
    OwnedBytes px(pixels);
    dispatch(port_, [&] {
        // Works from the read-only view, unlike wire_bitmapDither, so the input pixels are not the
        // place where the result is built.
        return tq::Operation([=, px = share(px)] {
            return tq::OperationResult(
                tq::bitmapPrint(px->bytes(), width, height, level, alpha_min, edge_base));
        });
    });
}

void wire_bitmapRelief(int64_t port_, wire_uint_8_list* pixels, uint32_t width, uint32_t height,
                       int32_t strength, float threshold, bool invert) {
    OwnedBytes px(pixels);
    // Arguments are passed on unchecked; if bitmapRelief throws on a worker thread, the host gets
    // a failure reply with the exception's text.
    dispatch(port_, [&] {
        return tq::Operation([=, px = share(px)] {
            return tq::OperationResult(
                tq::bitmapRelief(px->bytes(), width, height, strength, threshold, invert));
        });
    });
}

// The reply starts with the trimmed size as two 4-byte big-endian numbers, followed by the pixels.
// A 0 x 0 picture gives just 8 zero bytes.
void wire_bitmapTrimEdge(int64_t port_, wire_uint_8_list* pixels, uint32_t width, uint32_t height) {
    OwnedBytes px(pixels);
    dispatch(port_, [&] {
        return tq::Operation([=, px = share(px)] {
            return tq::OperationResult(tq::bitmapTrimEdge(px->bytes(), width, height));
        });
    });
}

void wire_bitmapMagicWand(int64_t port_, wire_uint_8_list* pixels, uint32_t width, uint32_t height,
                          int32_t seed, int32_t tolerance) {
    OwnedBytes px(pixels);
    dispatch(port_, [&] {
        // The shared pointer lives in the operation, so the pixels last until the operation itself
        // is destroyed.
        return tq::Operation([=, px = share(px)] {
            return tq::OperationResult(tq::bitmapMagicWand(px->bytes(), width, height, seed, tolerance));
        });
    });
}

void wire_bitmapOutline(int64_t port_, wire_uint_8_list* pixels, int32_t x_offset, int32_t y_base,
                        uint32_t width, uint32_t height, int32_t span, bool outer_only) {
    OwnedBytes px(pixels);
    dispatch(port_, [&] {
        return tq::Operation([=, px = share(px)] {
            return tq::OperationResult(
                tq::bitmapOutline(px->bytes(), x_offset, y_base, width, height, span, outer_only));
        });
    });
}

void wire_imagePixel2GCode(int64_t port_, wire_uint_8_list* pixels, int32_t left, int32_t top, uint32_t width,
                           uint32_t height, int32_t power, int32_t speed, bool roller, float resolution,
                           float height_mm, wire_uint_8_list* output_path) {
    OwnedBytes px(pixels);
    // Both records are owned before anything can throw, so a failure while decoding the path
    // releases the pixels too.
    OwnedBytes pathBytes(output_path);
    dispatch(port_, [&] {
        // Decoded to a separate string here because pathBytes is freed when this function returns,
        // while the operation needs the path later. Invalid UTF-8 becomes U+FFFD and is not
        // rejected, so the file name may differ from the bytes sent.
        const std::string path = tq::decodeUtf8Lossy(pathBytes.bytes());
        // Filled by position: neighbours such as left and top, or power and speed, share a type,
        // so swapping two would still compile.
        const tq::PixelGcodeParams params{left,  top,    width,      height,   power,
                                          speed, roller, resolution, height_mm};
        return tq::Operation([=, px = share(px)] {
            return tq::OperationResult(tq::imagePixel2GCode(px->bytes(), params, path));
        });
    });
}

// Frees the text, the bytes and then the record, so all three must come from malloc or be null.
// The pointers are read from the record, which is why it goes last.
void free_WireSyncReturn(WireSyncReturn value) {
    if (!value) return;
    std::free(const_cast<char*>(value->text));
    std::free(const_cast<uint8_t*>(value->bytes));
    std::free(value);
}

// Lent buffers would come from malloc whatever their element type, so one release serves them all.
static void freeLentBuffer(void* ptr) {
    std::free(ptr);
}

// The length is unused in all of these exports, since free needs only the pointer; it is there for
// the signature the host calls.
void free_zero_copy_buffer_u8(uint8_t* ptr, uintptr_t) {
    freeLentBuffer(ptr);
}
void free_zero_copy_buffer_i8(int8_t* ptr, uintptr_t) {
    freeLentBuffer(ptr);
}
void free_zero_copy_buffer_u16(uint16_t* ptr, uintptr_t) {
    freeLentBuffer(ptr);
}
void free_zero_copy_buffer_i16(int16_t* ptr, uintptr_t) {
    freeLentBuffer(ptr);
}
void free_zero_copy_buffer_u32(uint32_t* ptr, uintptr_t) {
    freeLentBuffer(ptr);
}
void free_zero_copy_buffer_i32(int32_t* ptr, uintptr_t) {
    freeLentBuffer(ptr);
}
void free_zero_copy_buffer_f32(float* ptr, uintptr_t) {
    freeLentBuffer(ptr);
}
void free_zero_copy_buffer_u64(uint64_t* ptr, uintptr_t) {
    freeLentBuffer(ptr);
}
void free_zero_copy_buffer_i64(int64_t* ptr, uintptr_t) {
    freeLentBuffer(ptr);
}
// Null is accepted here and in the other variants, because std::free ignores it.
void free_zero_copy_buffer_f64(double* ptr, uintptr_t) {
    freeLentBuffer(ptr);
}

}  // extern "C"
