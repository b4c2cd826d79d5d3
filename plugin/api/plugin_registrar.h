#pragma once

#include <memory>

#include "plugin/api/binary_messenger.h"
#include "plugin/api/kx_plugin_registrar.h"
#include "plugin/api/plugin.h"

namespace kx {

// The C++ face of the registrar handle a plug-in receives at registration.
class PluginRegistrar {
public:
    explicit PluginRegistrar(KxPluginRegistrarRef registrar) : m_registrar(registrar) {}

    // False for a null handle or a host built against another version of the interface.
    bool isUsable() const;

    BinaryMessenger messenger() const { return BinaryMessenger(m_registrar->api, m_registrar->host); }

    // The host owns the plug-in from here on and destroys it after removing every channel handler.
    void addPlugin(std::unique_ptr<Plugin> plugin) const;

private:
    KxPluginRegistrarRef m_registrar;
};

}  // namespace kx
