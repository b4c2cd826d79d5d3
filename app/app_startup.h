#pragma once

#include <QString>

namespace kx {

// What start-up installs before the root view shows.
namespace AppStartup {

// The key of the stored API server address (an https origin); none is built in.
inline constexpr const char* kApiBaseUrlKey = "apiBaseUrl";

// The before-action: merges the message tables, then starts the module without waiting for it.
void beforeRootView();
// The module's start: the API server's base address for the shared HTTP client.
void initZopModule();
// The hooks the lower layers leave to the application: the debug information, the device
// tile's forgetting of the last connected device, the design screens and the new-version notice.
void installHooks();

}  // namespace AppStartup

}  // namespace kx
