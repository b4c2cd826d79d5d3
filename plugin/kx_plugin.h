#pragma once

#include <memory>

#include "plugin/api/method_call.h"
#include "plugin/api/method_result.h"
#include "plugin/api/plugin.h"
#include "plugin/api/plugin_registrar.h"

namespace kx_plugin {

// Answers the "kx_plugin" channel: "getPlatformVersion" with the platform's name and version class.
class KxPlugin : public kx::Plugin {
public:
    static void registerWithRegistrar(const kx::PluginRegistrar& registrar);

    KxPlugin() = default;
    ~KxPlugin() override = default;

    void handleMethodCall(const kx::MethodCall& call, std::unique_ptr<kx::MethodResult> result);
};

}  // namespace kx_plugin
