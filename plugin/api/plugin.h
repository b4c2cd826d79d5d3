#pragma once

namespace kx {

// Base of every desktop plug-in object; the registrar keeps it alive until the host shuts down.
class Plugin {
public:
    virtual ~Plugin() = default;
};

}  // namespace kx
