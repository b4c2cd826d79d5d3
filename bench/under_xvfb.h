#pragma once

#include <unistd.h>

#include <QtGlobal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kxbench {

// Runs this program again under a private Xvfb at 1280 x 800 unless it already runs there; answers
// true there, false when the Xvfb could not be started.
inline bool runsUnderXvfb(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("KX_BENCH_UNDER_XVFB")) return true;
    qputenv("KX_BENCH_UNDER_XVFB", "1");
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<std::string> args{"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x800x24", self};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    std::perror("xvfb-run");
    return false;
}

}  // namespace kxbench
