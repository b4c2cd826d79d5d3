#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kx::sim {

// Misbehaviour the simulated engraver can be switched into, for the link's failure paths.
enum class Fault {
    none,
    silence,       // reads everything, answers nothing
    garbageByte,   // puts a byte that is not UTF-8 in front of every reply
    splitReply,    // writes every reply in two pieces, the line end in the second
    errorReply,    // answers job lines and firmware packets with "error:20" in place of "ok"
    vibrateHold,   // reports "Vibrate hold" as its state
    extraOk,       // answers a status query with its report and an "ok" line after it
    noStatus,      // leaves status queries unanswered, answers everything else
    overlongLine,  // puts a line of kOverlongLine bytes, none of them a reply, in front of every reply
};

// The length of the line that overlongLine puts in front of a reply, line feed not counted.
inline constexpr std::size_t kOverlongLine = 64 * 1024;

struct SimOptions {
    // 0 reads as fast as the host allows; kWireRate is the real link's pace.
    double bytesPerSecond = 0;
    // A strict wire: every byte takes its time both ways, replies included, and an idle wire
    // earns no credit for a later burst. Without it, idle gaps under 20 ms are banked.
    bool strictWire = false;
    // Added to every round trip, as a USB serial adapter does (about 1 ms); strict wire only.
    double latencyMs = 0;
    // The 15 characters the engraver gives as its name after "[".
    std::string name = "LaserM16-KX0001";
    bool answerGreeting = true;
    // Answers the greeting this much later, as a slow or busy engraver would; 0 at once.
    int greetingDelayMs = 0;
    std::string firmwareVersion = "1.2.3";
    int temperature = 35;
    int mode = 0;
    // Keeps every received byte for inspection; off for long runs.
    bool recordTraffic = true;
    // Talks over a socket pair in place of a pseudo-terminal. A pseudo-terminal hands every write
    // to a kernel worker thread before the far end can read it, about 50 us each way here: speed
    // measurements would count that as latency of the link.
    bool socketLink = false;
};

// A simulated engraver on a pseudo-terminal. It runs on its own thread and speaks the engraver's
// line protocol: greeting reply, "ok" per line, status and firmware reports, hold, continue,
// reset with its banner, frame preview, firmware upgrade with checksums and "end".
class EngraverSimulator {
public:
    // 460800 baud, 8N1: ten bits on the wire a byte.
    static constexpr double kWireRate = 46080;

    explicit EngraverSimulator(SimOptions options = {});
    ~EngraverSimulator();
    EngraverSimulator(const EngraverSimulator&) = delete;
    EngraverSimulator& operator=(const EngraverSimulator&) = delete;

    // Opens the pseudo-terminal and starts answering; false with the reason on failure.
    bool start(std::string* error = nullptr);
    // The path a serial link opens, such as /dev/pts/7; a name alone with socketLink.
    const std::string& portPath() const { return portPath_; }
    // With socketLink, the host's end of the pair; it stays the simulator's to close.
    int hostSocket() const { return hostSocket_; }

    void setFault(Fault fault) { fault_ = fault; }
    // Pulls the cable: the port disappears and the link reads a hang-up.
    void unplug();

    // What the engraver saw and did; safe to call from any thread.
    std::string state() const;
    std::uint64_t bytesReceived() const { return bytesReceived_; }
    std::uint64_t jobLinesAcknowledged() const { return jobLines_; }
    int resets() const { return resets_; }
    int greetings() const { return greetings_; }
    // How many overlong lines were written (the overlongLine fault).
    int overlongLines() const { return overlongLines_; }
    // Every byte received so far (with recordTraffic).
    std::string traffic() const;
    // Every text line received so far, without its line feed (with recordTraffic).
    std::vector<std::string> lines() const;
    std::vector<std::uint8_t> firmwareImage() const;
    bool firmwareComplete() const { return firmwareComplete_; }
    int firmwareChecksumErrors() const { return checksumErrors_; }

private:
    void run();
    void runStrict();
    // Writes the replies that are due; answers whether there were any.
    bool flushDueReplies();
    void consume(const char* data, size_t size);
    void onLine(const std::string& line);
    void onFirmwareByte(std::uint8_t byte);
    void reply(const std::string& text);
    void reportStatus();
    // Sends the greeting's answer once its delay is over.
    void answerLateGreeting();
    void setState(const std::string& state);

    SimOptions options_;
    std::string portPath_;
    int master_ = -1;
    int slave_ = -1;
    int hostSocket_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<Fault> fault_{Fault::none};

    mutable std::mutex mutex_;
    std::string state_ = "Idle";
    std::string traffic_;
    std::vector<std::string> lines_;
    std::vector<std::uint8_t> firmware_;

    // Owned by the simulator's thread.
    std::string line_;
    bool held_ = false;
    std::vector<std::string> heldReplies_;
    bool jobRunning_ = false;
    std::int64_t firmwareExpected_ = -1;
    std::optional<std::chrono::steady_clock::time_point> greetingDue_;
    std::vector<std::uint8_t> packet_;
    // Strict wire: replies wait for their turn on the wire and the round trip's latency.
    struct PendingReply {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
    };
    std::deque<PendingReply> pendingReplies_;
    std::chrono::steady_clock::time_point replyWireFree_{};
    // When the line being answered had crossed the wire.
    std::chrono::steady_clock::time_point replyClock_{};

    std::atomic<std::uint64_t> bytesReceived_{0};
    std::atomic<std::uint64_t> jobLines_{0};
    std::atomic<int> resets_{0};
    std::atomic<int> greetings_{0};
    std::atomic<int> overlongLines_{0};
    std::atomic<bool> firmwareComplete_{false};
    std::atomic<int> checksumErrors_{0};
};

}  // namespace kx::sim
