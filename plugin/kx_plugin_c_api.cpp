#include "plugin/kx_plugin_c_api.h"

#include "plugin/kx_plugin.h"

void KxPluginCApiRegisterWithRegistrar(KxPluginRegistrarRef registrar) {
    // Nothing may unwind into the host, which may not be C++ at all.
    try {
        kx_plugin::KxPlugin::registerWithRegistrar(kx::PluginRegistrar(registrar));
    } catch (...) {
    }
}
