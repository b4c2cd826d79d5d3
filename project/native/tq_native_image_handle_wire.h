/*
 * Gives typed access to a library through pointers found at run time. The owner supplies the
 * search function, and each accessor returns a pointer to invoke or throws. A pointer once found
 * is never dropped, so the library has to stay loaded while the table is in use.
 */
#pragma once

#include <QFunctionPointer>
#include <functional>
#include <mutex>

#include "image_library/tq_image_handle.h"

namespace kx {

// The export table of the opened library. Each export is looked up on first use and kept; a missing
// one throws TqNativeImageHandleException for that export only.
class TqNativeImageHandleWire {
public:
    using Lookup = std::function<QFunctionPointer(const char* name)>;

    explicit TqNativeImageHandleWire(Lookup lookup);

    // The leading :: picks the library's declaration over the member of the same name; decltype
    // only reads its type, so these declarations need no linking against the library.
    decltype(&::tq_store_post_message) tq_store_post_message();
    decltype(&::wire_hello_world) wire_hello_world();
    decltype(&::wire_add_int) wire_add_int();
    decltype(&::wire_bitmapDither) wire_bitmapDither();
    decltype(&::wire_bitmapPrint) wire_bitmapPrint();
    decltype(&::wire_bitmapOutline) wire_bitmapOutline();
    decltype(&::wire_bitmapRelief) wire_bitmapRelief();
    decltype(&::wire_bitmapTrimEdge) wire_bitmapTrimEdge();
    decltype(&::wire_imagePixel2GCode) wire_imagePixel2GCode();
    decltype(&::new_uint_8_list_0) new_uint_8_list_0();

private:
    // Defined in the .cpp, so only code there can instantiate it.
    template <typename Fn>
    Fn resolve(const char* name, Fn& slot);

    Lookup lookup_;
    // Guards the slots below, which stay null until their export is found.
    std::mutex mutex_;
    decltype(&::tq_store_post_message) storePostMessage_ = nullptr;
    decltype(&::wire_hello_world) helloWorld_ = nullptr;
    decltype(&::wire_add_int) addInt_ = nullptr;
    decltype(&::wire_bitmapDither) bitmapDither_ = nullptr;
    decltype(&::wire_bitmapPrint) bitmapPrint_ = nullptr;
    decltype(&::wire_bitmapOutline) bitmapOutline_ = nullptr;
    decltype(&::wire_bitmapRelief) bitmapRelief_ = nullptr;
    decltype(&::wire_bitmapTrimEdge) bitmapTrimEdge_ = nullptr;
    decltype(&::wire_imagePixel2GCode) imagePixel2GCode_ = nullptr;
    decltype(&::new_uint_8_list_0) newUint8List_ = nullptr;
};

}  // namespace kx
