/*
 * Checks the host's function table and hands plug-in objects to the host as untyped pointers.
 */
#include "plugin/api/plugin_registrar.h"

namespace kx {

namespace {

void destroyPlugin(void* plugin) {
    delete static_cast<Plugin*>(plugin);
}

}  // namespace

bool PluginRegistrar::isUsable() const {
    // The version is tested before the function pointers, whose layout it vouches for.
    return m_registrar && m_registrar->api && m_registrar->api->version == KX_PLUGIN_API_VERSION &&
           m_registrar->api->set_message_handler && m_registrar->api->send_response &&
           m_registrar->api->add_plugin;
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin) const {
    // The pointer crosses as a Plugin* turned void*, the exact type destroyPlugin casts back to.
    m_registrar->api->add_plugin(m_registrar->host, plugin.release(), &destroyPlugin);
}

}  // namespace kx
