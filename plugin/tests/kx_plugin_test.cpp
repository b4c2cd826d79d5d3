/*
 * Drives the plug-in and the method channel through a FakeHost, along the path a real message
 * takes: register, encode a call, send it by channel name, decode the answering envelope. The
 * KxPlugin tests cover registration, its refusal and the replies to method names. The
 * MethodChannel tests install handlers of their own on a channel named "test", to pin down what
 * the sender receives when a handler misbehaves or removes itself.
 */
#include "plugin/kx_plugin.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "plugin/api/method_channel.h"
#include "plugin/api/plugin_registrar.h"
#include "plugin/api/standard_method_codec.h"
#include "plugin/tests/fake_host.h"
#include "plugin/version_probe.h"

using kx::EncodableValue;
using kx::MethodCall;
using kx::MethodEnvelope;
using kx::StandardMethodCodec;

namespace {

// Gives nullopt both when no answer came and when the answer is not a valid envelope, so each test
// asserts that there is a value before looking inside.
std::optional<MethodEnvelope> call(kx_test::FakeHost& host, const std::string& channel,
                                   const MethodCall& call) {
    const auto answer = host.send(channel, StandardMethodCodec::encodeMethodCall(call));
    if (!answer) return std::nullopt;
    return StandardMethodCodec::decodeEnvelope(*answer);
}

}  // namespace

TEST(KxPlugin, RegistrationOpensTheChannelAndHandsOverThePlugin) {
    kx_test::FakeHost host;
    kx_plugin::KxPlugin::registerWithRegistrar(kx::PluginRegistrar(host.registrar()));
    EXPECT_TRUE(host.hasHandler("kx_plugin"));
    EXPECT_EQ(host.pluginCount(), 1u);
}

TEST(KxPlugin, RefusesAHostOfAnotherInterfaceVersion) {
    kx_test::FakeHost host;
    // Only the version in this copied table differs. The host pointer stays that of the fake, so a
    // registration that slipped through would show up in its handlers and plug-in count.
    KxPluginHostApi oldApi = *host.registrar()->api;
    oldApi.version = KX_PLUGIN_API_VERSION + 1;
    KxPluginRegistrar registrar{&oldApi, host.registrar()->host};
    kx_plugin::KxPlugin::registerWithRegistrar(kx::PluginRegistrar(&registrar));
    // A null registrar has to be turned away just as quietly, without a crash or an exception.
    kx_plugin::KxPlugin::registerWithRegistrar(kx::PluginRegistrar(nullptr));
    EXPECT_FALSE(host.hasHandler("kx_plugin"));
    EXPECT_EQ(host.pluginCount(), 0u);
}

TEST(KxPlugin, AnswersThePlatformVersion) {
    kx_test::FakeHost host;
    kx_plugin::KxPlugin::registerWithRegistrar(kx::PluginRegistrar(host.registrar()));
    const auto answer = call(host, "kx_plugin", MethodCall("getPlatformVersion"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, MethodEnvelope::Kind::Success);
    // Compared with a fresh platformVersion() rather than a fixed text, so the test passes on
    // whichever system runs it.
    EXPECT_EQ(answer->result, EncodableValue(kx_plugin::platformVersion()));
}

TEST(KxPlugin, OtherMethodsAreNotImplemented) {
    kx_test::FakeHost host;
    kx_plugin::KxPlugin::registerWithRegistrar(kx::PluginRegistrar(host.registrar()));
    // Near misses of the real name: one letter too many, wrong case at either end, and no name at
    // all. Each must still be answered, with "not implemented" rather than with silence.
    for (const char* method : {"getPlatformVersions", "getplatformversion", "GetPlatformVersion", ""}) {
        SCOPED_TRACE(method);
        const auto answer = call(host, "kx_plugin", MethodCall(method));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->kind, MethodEnvelope::Kind::NotImplemented);
    }
    // Arguments do not make the version query something else.
    const auto withArguments = call(host, "kx_plugin", MethodCall("getPlatformVersion", int32_t{1}));
    ASSERT_TRUE(withArguments.has_value());
    EXPECT_EQ(withArguments->kind, MethodEnvelope::Kind::Success);
}

// The channel layer: whatever the handler does, the sender gets exactly one answer.
TEST(MethodChannel, AnswersEveryMessageExactlyOnce) {
    // The handler decides how the call is answered and the expected kind is what the sender must
    // decode. In the last case the message {3, 1} starts an int32 but holds one of its four bytes,
    // so a Success there would mean that the handler ran on a call that could not be decoded.
    struct Case {
        const char* name;
        kx::MethodChannel::MethodCallHandler handler;
        std::vector<uint8_t> message;
        MethodEnvelope::Kind expected;
    };
    const auto validCall = StandardMethodCodec::encodeMethodCall(MethodCall("m"));
    const Case cases[] = {
        {"first answer wins",
         [](const MethodCall&, std::unique_ptr<kx::MethodResult> result) {
             // The kind tells which answer got through: Success is the first one. The two later
             // ones must stop in the channel, since the fake host frees its response with the
             // first answer.
             result->success("first");
             result->error("late");
             result->notImplemented();
         },
         validCall, MethodEnvelope::Kind::Success},
        {"error answer",
         [](const MethodCall&, std::unique_ptr<kx::MethodResult> result) { result->error("code", "why"); },
         validCall, MethodEnvelope::Kind::Error},
        {"dropped result", [](const MethodCall&, std::unique_ptr<kx::MethodResult>) {}, validCall,
         MethodEnvelope::Kind::NotImplemented},
        {"throwing handler",
         [](const MethodCall&, std::unique_ptr<kx::MethodResult>) { throw std::runtime_error("boom"); },
         validCall, MethodEnvelope::Kind::NotImplemented},
        {"undecodable call never reaches the handler",
         [](const MethodCall&, std::unique_ptr<kx::MethodResult> result) { result->success("reached"); },
         std::vector<uint8_t>{3, 1}, MethodEnvelope::Kind::NotImplemented},
    };
    // A new host for each case, so no handler is left over from the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kx_test::FakeHost host;
        kx::PluginRegistrar registrar(host.registrar());
        // The channel object is a temporary that is gone before the message is sent; the handler
        // has to stay registered without it.
        kx::MethodChannel(registrar.messenger(), "test").setMethodCallHandler(c.handler);
        const auto answer = host.send("test", c.message);
        ASSERT_TRUE(answer.has_value());
        const auto envelope = StandardMethodCodec::decodeEnvelope(*answer);
        ASSERT_TRUE(envelope.has_value());
        EXPECT_EQ(envelope->kind, c.expected);
    }
}

TEST(MethodChannel, AHandlerMayReplaceItselfWhileItRuns) {
    kx_test::FakeHost host;
    kx::PluginRegistrar registrar(host.registrar());
    kx::MethodChannel channel(registrar.messenger(), "test");
    // The lambda owns a copy of the channel and clears the handler from within. The host then
    // releases the handler's user data while the call is still on the stack, so the channel layer
    // must keep the running closure alive until it returns, and the result must still be able to
    // answer.
    channel.setMethodCallHandler([channel](const MethodCall&, std::unique_ptr<kx::MethodResult> result) {
        channel.setMethodCallHandler({});
        result->success("still here");
    });
    const auto answer = host.send("test", StandardMethodCodec::encodeMethodCall(MethodCall("m")));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(*answer)->result, EncodableValue("still here"));
    // The removal took effect during the call, although the answer was sent after it.
    EXPECT_FALSE(host.hasHandler("test"));
}
