#include "design/content/content_hooks.h"

namespace kx {

ContentHooks& ContentHooks::instance() {
    static ContentHooks hooks;
    return hooks;
}

}  // namespace kx
