#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "image_library/tq_image_handle.h"

namespace tq {

// A span answers bytes that the operation's own arguments hold (a buffer worked on in place); they
// outlive the reply because the task keeps its arguments until after posting.
using OperationResult = std::variant<uint32_t, std::string, std::vector<uint8_t>, std::span<const uint8_t>>;
using Operation = std::function<OperationResult()>;

// Stores the host's posting function for every later reply (null switches replies off again).
void storePostMessage(TqPostMessageFn post);

// Posts one reply; a reply without a posting function, or refused by the host, is dropped.
bool postResult(int64_t port, const OperationResult& result);
bool postFailure(int64_t port, const std::string& text);

// Runs an operation with its failures contained and posts exactly one reply.
void runOperation(int64_t port, const Operation& operation);

// Queues runOperation on the shared worker pool.
void submitOperation(int64_t port, Operation operation);

// Text record bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string decodeUtf8Lossy(std::span<const uint8_t> bytes);

}  // namespace tq
