#pragma once

namespace kx {

// The waits of the device link. The defaults are the engraver's; tests shorten them so the
// failure paths run in milliseconds.
struct DeviceTimings {
    int handshakeCheckMs = 300;
    int handshakeChecks = 10;
    int connectFailPauseMs = 2000;
    int scanDurationMs = 10000;
    int portWatchMs = 1000;
    int statusQueryIntervalMs = 2000;
    int statusQueryPauseMs = 10;
    // During a job the next packet waits for the status query's answer (then the pause above), but
    // no longer than this for an engraver that does not answer it.
    int statusAnswerWaitMs = 500;
    int vibrateResetDelayMs = 2000;
    int upgradeRequestMs = 500;
    int upgradeHeaderPauseMs = 100;
    // Give up on an engraver that never answers the upgrade request or a firmware packet.
    int upgradeReadyTimeoutMs = 15000;
    int upgradePacketTimeoutMs = 5000;
    // A job whose engraver stays silent this long (not while held) has lost its engraver. An
    // answer comes once the engraver's queue has room, within one move; the slowest speed over the
    // longest travel stays under this. The stream also waits at least four times the longest
    // silence it has already seen in the job.
    int jobSilenceTimeoutMs = 300000;

    static DeviceTimings& current() {
        static DeviceTimings timings;
        return timings;
    }
};

}  // namespace kx
