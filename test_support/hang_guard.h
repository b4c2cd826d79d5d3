#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kx::test {

// Ends the test process with a message when a step meant to end never returns: a step that blocks
// the only thread that could report the failure would otherwise hold the suite until ctest's own
// time-out, and name nothing. The limit only turns a hang into a failure; it is no speed check.
class HangGuard {
public:
    explicit HangGuard(std::string step, std::chrono::milliseconds limit = std::chrono::seconds(60))
        : step_(std::move(step)), watcher_([this, limit] {
              std::unique_lock lock(mutex_);
              if (ended_.wait_for(lock, limit, [this] { return done_; })) return;
              std::fprintf(stderr, "hung: %s did not end\n", step_.c_str());
              std::fflush(stderr);
              std::_Exit(1);
          }) {}
    ~HangGuard() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watcher_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string step_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_;
};

}  // namespace kx::test
