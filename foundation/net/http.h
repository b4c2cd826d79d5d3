#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace kx {

// Process-wide network settings. `getBaseUrl` gives the base URL that relative request paths are
// resolved against; none by default, the application's module start sets it. The shared client
// reads it before every request, so a change applies from the next request on.
struct Http {
    static inline std::function<std::optional<QString>()> getBaseUrl = [] {
        return std::optional<QString>();
    };
};

}  // namespace kx
