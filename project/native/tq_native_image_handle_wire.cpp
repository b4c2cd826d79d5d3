/*
 * Turns export names into typed function pointers of the opened library. Each accessor pairs one
 * name with one slot and hands both to resolve, which searches only while the slot is empty; the
 * caller then makes the call itself, outside the lock.
 */
#include "project/native/tq_native_image_handle_wire.h"

#include "project/native/tq_native_image_handle.h"

namespace kx {

TqNativeImageHandleWire::TqNativeImageHandleWire(Lookup lookup) : lookup_(std::move(lookup)) {}

// The name and the slot must belong to the same export: the slot's type alone decides the cast, so
// a wrong pair would call a function through the wrong signature.
template <typename Fn>
Fn TqNativeImageHandleWire::resolve(const char* name, Fn& slot) {
    // Held during the lookup too, so two threads cannot fill a slot at once; a lookup that called
    // back into this table would deadlock.
    std::lock_guard lock(mutex_);
    if (!slot) {
        const QFunctionPointer found = lookup_ ? lookup_(name) : nullptr;
        // Throwing here leaves the slot null, so the next call searches again.
        if (!found)
            throw TqNativeImageHandleException(QStringLiteral("tq_image_handle has no export ") +
                                               QLatin1String(name));
        slot = reinterpret_cast<Fn>(found);
    }
    return slot;
}

decltype(&::tq_store_post_message) TqNativeImageHandleWire::tq_store_post_message() {
    return resolve("tq_store_post_message", storePostMessage_);
}
decltype(&::wire_hello_world) TqNativeImageHandleWire::wire_hello_world() {
    return resolve("wire_hello_world", helloWorld_);
}
decltype(&::wire_add_int) TqNativeImageHandleWire::wire_add_int() {
    return resolve("wire_add_int", addInt_);
}
decltype(&::wire_bitmapDither) TqNativeImageHandleWire::wire_bitmapDither() {
    return resolve("wire_bitmapDither", bitmapDither_);
}
decltype(&::wire_bitmapPrint) TqNativeImageHandleWire::wire_bitmapPrint() {
    return resolve("wire_bitmapPrint", bitmapPrint_);
}
decltype(&::wire_bitmapOutline) TqNativeImageHandleWire::wire_bitmapOutline() {
    return resolve("wire_bitmapOutline", bitmapOutline_);
}
decltype(&::wire_bitmapRelief) TqNativeImageHandleWire::wire_bitmapRelief() {
    return resolve("wire_bitmapRelief", bitmapRelief_);
}
decltype(&::wire_bitmapTrimEdge) TqNativeImageHandleWire::wire_bitmapTrimEdge() {
    return resolve("wire_bitmapTrimEdge", bitmapTrimEdge_);
}
decltype(&::wire_imagePixel2GCode) TqNativeImageHandleWire::wire_imagePixel2GCode() {
    return resolve("wire_imagePixel2GCode", imagePixel2GCode_);
}
decltype(&::new_uint_8_list_0) TqNativeImageHandleWire::new_uint_8_list_0() {
    return resolve("new_uint_8_list_0", newUint8List_);
}

}  // namespace kx
