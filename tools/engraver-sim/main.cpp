// A simulated engraver for demos without hardware: prints the path of its serial port and answers
// on it until interrupted.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/engraver-sim/engraver_simulator.h"

// Returns 2 for a bad command line, 1 when the port cannot be opened and 0 after a stop signal.
int main(int argc, char** argv) {
    kx::sim::SimOptions options;
    // The simulator may run for hours, and recorded traffic would grow without end.
    options.recordTraffic = false;
    // A fault is not part of SimOptions, so the wish is kept until the simulator exists.
    bool overlongLines = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wire-rate") == 0) {
            options.bytesPerSecond = kx::sim::EngraverSimulator::kWireRate;
        } else if (std::strcmp(argv[i], "--bytes-per-second") == 0 && i + 1 < argc) {
            // Without a value after it, the option falls through to the usage text. Text that is
            // no number gives 0, which means no limit; of this and --wire-rate the later one wins.
            options.bytesPerSecond = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--strict-wire") == 0) {
            options.strictWire = true;
        } else if (std::strcmp(argv[i], "--latency-ms") == 0 && i + 1 < argc) {
            // Latency is applied only on a strict wire, so asking for it switches that on.
            options.strictWire = true;
            options.latencyMs = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            options.name = argv[++i];
        } else if (std::strcmp(argv[i], "--greeting-delay-ms") == 0 && i + 1 < argc) {
            options.greetingDelayMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--silent") == 0) {
            options.answerGreeting = false;
        } else if (std::strcmp(argv[i], "--overlong-lines") == 0) {
            overlongLines = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--wire-rate] [--bytes-per-second N] [--strict-wire] [--latency-ms MS] "
                         "[--name NAME15CHARACTERS]"
                         " [--greeting-delay-ms MS] [--silent] [--overlong-lines]\n",
                         argv[0]);
            return 2;
        }
    }
    // Blocked before the simulator's thread starts, so the signals wait for sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    kx::sim::EngraverSimulator simulator(options);
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "engraver-sim: %s\n", error.c_str());
        return 1;
    }
    // Set before the path is printed, so a host that waits for the path sees the fault from its
    // first reply.
    if (overlongLines) simulator.setFault(kx::sim::Fault::overlongLine);
    std::printf("%s\n", simulator.portPath().c_str());
    // Output to a pipe is buffered, and a program waiting for the path would otherwise get nothing
    // until exit.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // Leaving main destroys the simulator, which ends its thread and closes the port.
    return 0;
}
