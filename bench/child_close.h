#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/peer_programs.h"

namespace kxbench {

inline double monotonicMs() {
    // The same clock in the child and here: CLOCK_MONOTONIC is the machine's, not the process's.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs a child that closes its window to its end; one still there `limitMs` after the close it
// wrote (`closedAt`) is killed, and fails.
inline int runChildWithin(const std::vector<std::string>& argv,
                          const std::function<std::optional<double>()>& closedAt, double limitMs) {
    const pid_t pid = startProgram(argv);
    if (pid < 0) throw std::runtime_error("cannot start the child");
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) throw std::runtime_error("lost the child");
        const auto closed = closedAt();
        if (closed && monotonicMs() - *closed > limitMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            throw std::runtime_error("the child was still there " + std::to_string(int(limitMs / 1000)) +
                                     " s after its window closed");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace kxbench
