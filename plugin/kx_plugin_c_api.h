#pragma once

#include "plugin/api/kx_plugin_registrar.h"

#ifdef __cplusplus
extern "C" {
#endif

// Registers the plug-in with the host that owns the registrar.
KX_PLUGIN_EXPORT void KxPluginCApiRegisterWithRegistrar(KxPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
