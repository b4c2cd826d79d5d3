/*
 * Scans text once, counting open brackets outside strings, without recursion or building any
 * value.
 */
#include "foundation/util/json_depth.h"

namespace kx {

bool JsonDepth::tooDeep(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\')
                ++at;  // an escaped quote does not end the string
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Depth 1024 still passes; the 1025th open bracket ends the scan.
            if (++depth > kMaxJsonDepth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The guard above keeps a stray closing bracket from wrapping the unsigned count.
            --depth;
        }
    }
    return false;
}

}  // namespace kx
