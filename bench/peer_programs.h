// Helpers for benchmarks that time our code side by side with a peer (an outside program or a plain
// baseline) in the same run: a private folder per run, alternating sides, medians, output checks and
// one "ratio <name> <value> (target <x>)" line per comparison.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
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
// Starts the program with its output thrown away; its process id, or -1.
inline pid_t startProgram(const std::vector<std::string>& argv) {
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
    return rc == 0 ? pid : -1;
}

inline int runProgram(const std::vector<std::string>& argv) {
    const pid_t pid = startProgram(argv);
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder of this run alone, removed when the program ends: two runs at once never share files.
class PrivateDir {
public:
    PrivateDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx_bench_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a private bench folder");
        path_ = pattern;
    }
    ~PrivateDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline const std::filesystem::path& benchDir() {
    static const PrivateDir dir;
    return dir.path();
}

// Runs `argv`, this program again as a child that walks a road through the real window, with two
// more arguments: a fresh file folder named `folder` under the bench folder, and the file the child
// writes its figures into, a "name value" line each. Answers the figures, none when the child failed.
inline std::map<std::string, double> runForFigures(std::vector<std::string> argv, const std::string& folder) {
    const auto files = benchDir() / folder;
    const auto results = benchDir() / (folder + "-results.txt");
    std::filesystem::remove_all(files);
    std::filesystem::create_directories(files);
    std::filesystem::remove(results);
    argv.push_back(files.string());
    argv.push_back(results.string());
    const int status = runProgram(argv);
    std::filesystem::remove_all(files);
    std::map<std::string, double> figures;
    if (status != 0) return figures;
    std::ifstream in(results);
    std::string name;
    double value = 0;
    while (in >> name >> value) figures[name] = value;
    return figures;
}

inline void writeFile(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// 64-bit FNV-1a: enough to tell an output from its golden one.
inline uint64_t hashBytes(const void* data, size_t size, uint64_t hash = 14695981039346656037ull) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A side of a comparison: run() does the timed work; check() (untimed) throws when the output is wrong.
struct Side {
    std::function<void()> run;
    std::function<void()> check = [] {};
    std::function<void()> prepare = [] {};  // untimed, before each run (deleting old files and the like)
};

struct Medians {
    double ours = 0;  // seconds
    double peer = 0;
};

// Runs both sides `rounds` times, ours first in even rounds and the peer first in odd ones, so drift
// of the machine's load hits both alike; every output is checked before its time counts.
inline Medians alternate(int rounds, const Side& ours, const Side& peer) {
    std::vector<double> oursTimes;
    std::vector<double> peerTimes;
    auto timed = [](const Side& side, std::vector<double>& into) {
        side.prepare();
        const auto start = std::chrono::steady_clock::now();
        side.run();
        const auto end = std::chrono::steady_clock::now();
        side.check();
        into.push_back(std::chrono::duration<double>(end - start).count());
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            timed(ours, oursTimes);
            timed(peer, peerTimes);
        } else {
            timed(peer, peerTimes);
            timed(ours, oursTimes);
        }
    }
    return {median(oursTimes), median(peerTimes)};
}

inline std::vector<std::string>& ratioLines() {
    static std::vector<std::string> lines;
    return lines;
}

// Notes a ratio line; runWithRatios prints them after the table.
inline void reportRatio(const std::string& name, double value, const std::string& target,
                        const std::string& note = {}) {
    std::ostringstream line;
    // Three places: two would round 0.745 up to a target of 0.75.
    line << "ratio " << name << ' ' << std::fixed << std::setprecision(3) << value << " (target " << target
         << ')';
    if (!note.empty()) line << "  # " << note;
    ratioLines().push_back(line.str());
}

// One iteration of a road walked by a child (runForFigures): each figure becomes a counter and a ratio
// line against its target. A child that failed, or that gave other than `expected` figures (any
// number when 0), fails the bench instead of reporting half a road.
inline void reportChildRoad(benchmark::State& state, const std::vector<std::string>& argv,
                            const std::string& folder, const std::map<std::string, std::string>& targets,
                            size_t expected = 0) {
    for (auto _ : state) {
        const auto figures = runForFigures(argv, folder);
        if (figures.empty() || (expected != 0 && figures.size() != expected)) {
            state.SkipWithError("the road through the program failed");
            return;
        }
        for (const auto& [name, value] : figures) {
            state.counters[name] = value;
            const auto target = targets.find(name);
            reportRatio(name, value, target != targets.end() ? target->second : std::string("none"));
        }
        state.SetIterationTime(0.001);
    }
}

// The benchmark's body for one comparison: alternates, reports medians as counters and our median as
// the iteration time (register with ->Iterations(1)->UseManualTime()). A failed check skips the
// benchmark with its message, and no ratio is printed for it.
inline Medians compare(benchmark::State& state, int rounds, const Side& ours, const Side& peer) {
    Medians m;
    for (auto _ : state) {
        try {
            m = alternate(rounds, ours, peer);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return {};
        }
        state.SetIterationTime(m.ours);
    }
    state.counters["ours_ms"] = m.ours * 1e3;
    state.counters["peer_ms"] = m.peer * 1e3;
    state.counters["rounds"] = rounds;
    return m;
}

// Console output as usual, then one line per pair of benchmarks timed by Google Benchmark itself:
// "ratio", the label, and the peer's time over ours; then the lines noted with reportRatio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string ours;
        std::string peer;
        std::string label;
    };
    // Without colour: a colour code left at the start of a ratio line would break its form for
    // whatever reads the lines back.
    explicit RatioReporter(std::vector<Pair> pairs = {})
        : ConsoleReporter(OO_Tabular), pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.iterations != 0) seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        for (const Pair& p : pairs_) {
            const auto ours = seconds_.find(p.ours);
            const auto peer = seconds_.find(p.peer);
            out << "ratio " << std::left << std::setw(60) << p.label << ' ';
            if (ours == seconds_.end() || peer == seconds_.end() || ours->second <= 0) {
                out << "n/a (a side did not run)\n";
                continue;
            }
            out << std::fixed << std::setprecision(2) << peer->second / ours->second << '\n';
        }
        for (const std::string& line : ratioLines()) out << line << '\n';
    }

private:
    std::vector<Pair> pairs_;
    std::map<std::string, double> seconds_;
};

// Runs the registered benchmarks, then prints the ratio lines. The native library prints progress
// lines on standard output; they go to /dev/null while the table keeps the terminal.
inline int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs = {}) {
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

// This process's resident memory, in MB.
inline double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

}  // namespace kxbench
