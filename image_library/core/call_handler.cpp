/*
 * Runs queued operations on the shared worker pool and hands each outcome to a host callback as
 * one reply message. submitOperation queues runOperation, which turns a returned value into a
 * success reply and an exception into a failure text; both leave through post. The callback is one
 * atomic pointer shared by the workers, so it has to be stored before a reply is due, or that
 * reply is dropped.
 */
#include "image_library/core/call_handler.h"

#include <atomic>
#include <exception>

#include "image_library/core/worker_pool.h"

namespace tq {

namespace {

std::atomic<TqPostMessageFn> g_post{nullptr};

constexpr const char* kUnknownFailure = "tq_image_handle: the operation failed";

bool post(int64_t port, const TqReplyMessage& message) {
    // Loaded once, so the null test and the call see the same function even if another thread
    // stores null in between; acquire pairs with the release in storePostMessage.
    const TqPostMessageFn fn = g_post.load(std::memory_order_acquire);
    if (!fn) return false;
    try {
        return fn(port, &message);
    } catch (...) {
        return false;  // a host that throws must not take the worker with it
    }
}

}  // namespace

void storePostMessage(TqPostMessageFn post) {
    g_post.store(post, std::memory_order_release);
}

// The message borrows from the result instead of copying: runOperation destroys its result right
// after this returns, so pointers into an owned string or vector hold only during the post call.
bool postResult(int64_t port, const OperationResult& result) {
    TqReplyMessage message{};
    message.action = TQ_ACTION_SUCCESS;
    if (const uint32_t* value = std::get_if<uint32_t>(&result)) {
        message.payload_kind = TQ_PAYLOAD_INTEGER;
        message.integer = *value;
    } else if (const std::string* text = std::get_if<std::string>(&result)) {
        message.payload_kind = TQ_PAYLOAD_TEXT;
        message.text = text->c_str();
        message.length = static_cast<int64_t>(text->size());
    } else if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&result)) {
        message.payload_kind = TQ_PAYLOAD_BYTES;
        message.bytes = bytes->data();
        message.length = static_cast<int64_t>(bytes->size());
    } else {
        const auto view = std::get<std::span<const uint8_t>>(result);
        message.payload_kind = TQ_PAYLOAD_BYTES;
        message.bytes = view.data();
        message.length = static_cast<int64_t>(view.size());
    }
    return post(port, message);
}

bool postFailure(int64_t port, const std::string& text) {
    TqReplyMessage message{};
    message.action = TQ_ACTION_FAILURE;
    message.payload_kind = TQ_PAYLOAD_TEXT;
    message.text = text.c_str();
    message.length = static_cast<int64_t>(text.size());
    return post(port, message);
}

void runOperation(int64_t port, const Operation& operation) {
    std::string failure;
    try {
        const OperationResult result = operation();
        postResult(port, result);
        return;
    } catch (const std::exception& e) {
        // An empty what() would post a failure with no text, so the fixed one takes its place.
        failure = e.what()[0] ? e.what() : kUnknownFailure;
    } catch (...) {
        failure = kUnknownFailure;
    }
    postFailure(port, failure);
}

void submitOperation(int64_t port, Operation operation) {
    WorkerPool::shared().submit([port, op = std::move(operation)] { runOperation(port, op); });
}

std::string decodeUtf8Lossy(std::span<const uint8_t> bytes) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        size_t need = 0;
        uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            // The narrowed ranges shut out overlong forms (after E0 and F0), surrogates (after ED)
            // and code points above U+10FFFF (after F4).
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        // Replace the longest valid prefix of a broken sequence by one U+FFFD.
        size_t j = i + 1;
        bool complete = true;
        for (size_t k = 0; k < need; ++k, ++j) {
            const uint8_t b = j < bytes.size() ? bytes[j] : 0;
            const uint8_t min = k == 0 ? lo : 0x80;
            const uint8_t max = k == 0 ? hi : 0xBF;
            if (j >= bytes.size() || b < min || b > max) {
                complete = false;
                break;
            }
        }
        if (complete) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), need + 1);
        } else {
            out += kReplacement;
        }
        // On a broken sequence j stands at the byte that broke it, which is then read as a new
        // lead: E2 82 41 gives one U+FFFD and then A.
        i = j;
    }
    return out;
}

}  // namespace tq
