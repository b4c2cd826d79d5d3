/*
 * Checks the plug-in host with a real plug-in library: loading, calls, threads, shutdown and
 * refusals. A call names a channel and a method, and the plug-in's reply comes back through the
 * event loop on the host's thread, so the tests spin that loop until an answer is there or the
 * wait limit has passed. Each test makes its own host; the start-up test gets it from
 * loadDesktopPlugins and swaps the shared logger's output hook meanwhile.
 */
#include "app/plugin_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <optional>
#include <thread>

#include "foundation/log/l.h"
#include "test_support/wait_until.h"

using kx::MethodCall;
using kx::MethodEnvelope;
using kx::PluginHost;

namespace {

// These tests load the real plug-in, built into the same folder as the test program, and need the
// event loop of the application object that the suite's main made.
class PluginHostTest : public testing::Test {
protected:
    // The path is absolute because load refuses a relative one, as RefusesLibrariesItCannotUse
    // checks.
    static QString pluginPath() {
        return QDir(QCoreApplication::applicationDirPath())
            .absoluteFilePath(kx::pluginLibraryFileName(QStringLiteral("kx_plugin_plugin")));
    }

    // Turns the callback into a return value by running the event loop until the reply is in.
    // nullopt means that no reply came in time, which is different from a reply of kind
    // NotImplemented.
    static std::optional<MethodEnvelope> call(PluginHost& host, const QString& channel,
                                              const MethodCall& call) {
        std::optional<MethodEnvelope> answer;
        host.invokeMethod(channel, call, [&answer](const MethodEnvelope& reply) { answer = reply; });
        if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, kx::kWaitLimitMs)) return std::nullopt;
        return answer;
    }
};

}  // namespace

TEST_F(PluginHostTest, StartUpLoadsThePluginAndLogsThePlatformVersion) {
    QStringList lines;
    const auto previousHook = kx::L::instance().outputHook();
    // The hook goes in before the plug-ins load, since the version line may be logged at any time
    // after that.
    kx::L::instance().setOutputHook([&lines](const QString& line) { lines << line; });
    std::unique_ptr<PluginHost> host(kx::loadDesktopPlugins(nullptr));
    const bool logged = QTest::qWaitFor(
        [&lines] { return !lines.filter(QStringLiteral("Platform version: ")).isEmpty(); }, kx::kWaitLimitMs);
    // The hook writes to the local list, so it is taken out before a failing ASSERT can leave the
    // test.
    kx::L::instance().setOutputHook(previousHook);
    EXPECT_TRUE(logged) << lines.join('\n').toStdString();
    ASSERT_TRUE(host->hasChannel(QStringLiteral("kx_plugin"))) << host->errorString().toStdString();

    const auto answer = call(*host, QStringLiteral("kx_plugin"), MethodCall("getPlatformVersion"));
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->kind, MethodEnvelope::Kind::Success);
    ASSERT_TRUE(answer->result.is<std::string>());
    const auto& text = answer->result.get<std::string>();
#if defined(Q_OS_LINUX)
    // Searching backwards from position 0 can match at the start only, so this is a prefix check;
    // the size check then asks for some text after the prefix.
    EXPECT_EQ(text.rfind("Linux ", 0), 0u);
    EXPECT_GT(text.size(), std::string("Linux ").size());
#else
    EXPECT_FALSE(text.empty());
#endif
}

TEST_F(PluginHostTest, UnknownMethodsAndChannelsAreNotImplemented) {
    PluginHost host;
    ASSERT_TRUE(host.load(pluginPath(), "KxPluginCApiRegisterWithRegistrar"))
        << host.errorString().toStdString();

    struct Case {
        const char* name;
        QString channel;
        const char* method;
    };
    // Each row differs from a valid call in one part: the method, the case of its first letter, or
    // one extra "s" on the channel. Names must match exactly, and a mismatch is still answered.
    const Case cases[] = {
        {"unknown method", QStringLiteral("kx_plugin"), "getBatteryLevel"},
        {"method in another letter case", QStringLiteral("kx_plugin"), "GetPlatformVersion"},
        {"channel nobody registered", QStringLiteral("kx_plugins"), "getPlatformVersion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = call(host, c.channel, MethodCall(c.method));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->kind, MethodEnvelope::Kind::NotImplemented);
    }
}

TEST_F(PluginHostTest, MessagesFromAnyThreadAreAnsweredOnTheHostThread) {
    PluginHost host;
    ASSERT_TRUE(host.load(pluginPath(), "KxPluginCApiRegisterWithRegistrar"))
        << host.errorString().toStdString();

    std::optional<MethodEnvelope> answer;
    QThread* answeredOn = nullptr;
    std::thread worker([&] {
        host.invokeMethod(QStringLiteral("kx_plugin"), MethodCall("getPlatformVersion"),
                          [&](const MethodEnvelope& reply) {
                              answeredOn = QThread::currentThread();
                              answer = reply;
                          });
    });
    // This thread is the host's and runs no events while it sits in join, so the join can end only
    // because invokeMethod does not wait for the reply. The wait below then delivers it on this
    // thread.
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&answer] { return answer.has_value(); }, kx::kWaitLimitMs));
    EXPECT_EQ(answeredOn, host.thread());
    EXPECT_EQ(answer->kind, MethodEnvelope::Kind::Success);
}

TEST_F(PluginHostTest, MessagesStillQueuedWhenTheHostGoesAreDropped) {
    bool answered = false;
    {
        // The host ends with this block while its message is still queued, as no events run in
        // between. The flag lives outside the block so that a late callback would still show.
        PluginHost host;
        ASSERT_TRUE(host.load(pluginPath(), "KxPluginCApiRegisterWithRegistrar"));
        host.invokeMethod(QStringLiteral("kx_plugin"), MethodCall("getPlatformVersion"),
                          [&answered](const MethodEnvelope&) { answered = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST_F(PluginHostTest, RefusesLibrariesItCannotUse) {
    struct Case {
        const char* name;
        QString path;
        const char* symbol;
    };
    // The rows fail at different steps: the form of the path, the opening of the file, and the
    // lookup of the register function in a library that does exist.
    const Case cases[] = {
        {"relative path", kx::pluginLibraryFileName(QStringLiteral("kx_plugin_plugin")),
         "KxPluginCApiRegisterWithRegistrar"},
        {"missing file", QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("libkx_missing.so"),
         "KxPluginCApiRegisterWithRegistrar"},
        {"missing export", pluginPath(), "KxPluginRegister"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PluginHost host;
        EXPECT_FALSE(host.load(c.path, c.symbol));
        EXPECT_FALSE(host.errorString().isEmpty());
        // A refused load must leave no channel behind, even where the library file itself is good.
        EXPECT_FALSE(host.hasChannel(QStringLiteral("kx_plugin")));
    }
}
