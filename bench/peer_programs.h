// Helpers for benchmarks that time an outside program side by side with our code in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

namespace kxbench {

// The program's absolute path: the preferred ones first, then the PATH. Empty when not installed.
inline std::string findProgram(const std::vector<std::string>& preferred, const std::string& name) {
    for (const std::string& p : preferred)
        if (::access(p.c_str(), X_OK) == 0) return p;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// Runs a program with its arguments (no shell), output discarded; answers its exit status.
inline int runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::filesystem::path benchDir() {
    const auto dir = std::filesystem::temp_directory_path() / "kx_bench_image";
    std::filesystem::create_directories(dir);
    return dir;
}

inline void writeFile(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Console output as usual, then one line per pair: how many times faster ours is than the peer.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string ours;
        std::string peer;
        std::string label;
    };
    explicit RatioReporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.iterations == 0) continue;
            seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
            for (const auto& [name, value] : run.counters)
                counters_[run.benchmark_name() + ":" + name] = value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Pair& p : pairs_) {
            const auto ours = seconds_.find(p.ours);
            const auto peer = seconds_.find(p.peer);
            std::ostream& out = GetOutputStream();
            out << "ratio " << std::left << std::setw(60) << p.label << ' ';
            if (ours == seconds_.end() || peer == seconds_.end() || ours->second <= 0) {
                out << "n/a (a side did not run)\n";
                continue;
            }
            out << std::fixed << std::setprecision(2) << peer->second / ours->second << '\n';
        }
    }
    const std::map<std::string, benchmark::Counter>& counters() const { return counters_; }

private:
    std::vector<Pair> pairs_;
    std::map<std::string, double> seconds_;
    std::map<std::string, benchmark::Counter> counters_;
};

// Runs the registered benchmarks with a RatioReporter over the given pairs. The native library
// prints progress lines on standard output; they go to /dev/null while the table keeps the terminal.
inline int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::fflush(stdout);
    const int tableFd = ::dup(1);
    __gnu_cxx::stdio_filebuf<char> tableBuf(tableFd, std::ios::out);
    std::ostream table(&tableBuf);
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    RatioReporter reporter(std::move(pairs));
    reporter.SetOutputStream(&table);
    reporter.SetErrorStream(&table);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    table.flush();
    return 0;
}

}  // namespace kxbench
