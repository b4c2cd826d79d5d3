#pragma once

#include <cstddef>
#include <string_view>

namespace kx {

// No file or setting of ours nests more than a few levels, while every copy, print and compare of a
// decoded value goes down it a call a level: text nested deeper than this many arrays and objects is
// refused, by the project's readers and by the settings store alike.
inline constexpr std::size_t kMaxJsonDepth = 1024;

namespace JsonDepth {

// Whether JSON text nests more than kMaxJsonDepth arrays and objects, read no further than it takes
// to tell. Text that is no JSON may answer either way: a decoder refuses it, and never nests deeper
// before it does than this finds.
bool tooDeep(std::string_view text);

}  // namespace JsonDepth

}  // namespace kx
