#include "plugin/kx_plugin.h"

#include "plugin/api/method_channel.h"
#include "plugin/version_probe.h"

namespace kx_plugin {

void KxPlugin::registerWithRegistrar(const kx::PluginRegistrar& registrar) {
    if (!registrar.isUsable()) return;
    kx::MethodChannel channel(registrar.messenger(), "kx_plugin");
    auto plugin = std::make_unique<KxPlugin>();
    // The host destroys the plug-in only after removing this handler, so the raw pointer cannot dangle.
    channel.setMethodCallHandler(
        [plugin = plugin.get()](const kx::MethodCall& call, std::unique_ptr<kx::MethodResult> result) {
            plugin->handleMethodCall(call, std::move(result));
        });
    registrar.addPlugin(std::move(plugin));
}

void KxPlugin::handleMethodCall(const kx::MethodCall& call, std::unique_ptr<kx::MethodResult> result) {
    if (call.methodName() == "getPlatformVersion") {
        result->success(platformVersion());
    } else {
        result->notImplemented();
    }
}

}  // namespace kx_plugin
