/*
 * Plays the engraver's end of a serial link over a pseudo-terminal or a socket pair, on one thread
 * of its own. That thread runs one of two loops: the plain one reads within a byte budget and
 * writes replies at once, the strict one works out when each byte would have crossed the wire and
 * queues replies with a due time. Both feed consume(), which acts on single-byte commands and
 * passes on text lines or firmware bytes; answers leave through reply(), where faults that alter
 * the bytes are applied. State, traffic, lines and firmware image are shared under mutex_.
 */
#include "tools/engraver-sim/engraver_simulator.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace kx::sim {

namespace {

using Clock = std::chrono::steady_clock;

// The largest share of the image in one packet; with the two bytes in front of it a full packet is
// 4096 bytes.
constexpr size_t kFirmwareSlice = 4094;
// How early a timed sleep ends before an answer is due (it overruns by up to about 100 us), and how
// long the host's next lines are waited for awake after the last reply.
constexpr auto kAwakeLead = std::chrono::microseconds(150);
// Counted from the moment the last queued reply was written; runStrict() polls without sleeping
// near the end of this window.
constexpr auto kListen = std::chrono::microseconds(300);

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Carries on after a partial write until all bytes are out. On an error other than an interruption
// or a full buffer the rest is dropped without a report, so a vanished peer does not stop the
// simulator.
void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                ::usleep(200);
                continue;
            }
            return;
        }
        data += n;
        size -= size_t(n);
    }
}

}  // namespace

EngraverSimulator::EngraverSimulator(SimOptions options) : options_(std::move(options)) {}

// Destroying a std::thread that is still joinable would terminate the process, so the thread is
// ended here too; after an earlier unplug() this finds nothing left to do.
EngraverSimulator::~EngraverSimulator() {
    unplug();
}

bool EngraverSimulator::start(std::string* error) {
    auto fail = [&](const char* what) {
        // The message is built before close(), which could change errno.
        if (error) *error = std::string(what) + ": " + strerror(errno);
        if (master_ >= 0) ::close(master_);
        master_ = -1;
        return false;
    };
    if (options_.socketLink) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return fail("socketpair");
        master_ = ends[0];
        hostSocket_ = ends[1];
        static std::atomic<int> count{0};
        // There is no device path here, so the process id and a counter make a name that differs
        // for each simulator.
        portPath_ = "sim-socket-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
        thread_ = std::thread([this] { run(); });
        return true;
    }
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return fail("unlockpt");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname");
    portPath_ = name;
    // Holding the far end open keeps the pseudo-terminal alive between the link's opens and
    // closes, as a plugged-in engraver stays on the bus.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return fail("open");
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    // Started last: the thread uses master_ without a lock, so the descriptor must be in place
    // before it runs.
    thread_ = std::thread([this] { run(); });
    return true;
}

// The thread is joined before the descriptors close, or it could read from a closed number or one
// reused for something else. Both loops look at stop_ between waits of about 20 ms or less. A
// second call is harmless, since the descriptors are -1 by then, but stop_ stays set, so the same
// object cannot be plugged in again.
void EngraverSimulator::unplug() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (slave_ >= 0) ::close(slave_);
    if (hostSocket_ >= 0) ::close(hostSocket_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = hostSocket_ = -1;
}

std::string EngraverSimulator::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::string EngraverSimulator::traffic() const {
    std::lock_guard lock(mutex_);
    return traffic_;
}

std::vector<std::string> EngraverSimulator::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::uint8_t> EngraverSimulator::firmwareImage() const {
    std::lock_guard lock(mutex_);
    return firmware_;
}

// Takes mutex_ itself, and the mutex is not recursive, so callers must not hold it. Only the
// simulator's thread calls this, so reading state() and then setting a new one cannot lose a
// change in between.
void EngraverSimulator::setState(const std::string& state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

void EngraverSimulator::run() {
    if (options_.strictWire) return runStrict();
    char buffer[4096];
    const auto begin = Clock::now();
    double consumed = 0;
    while (!stop_) {
        answerLateGreeting();
        size_t want = sizeof buffer;
        if (options_.bytesPerSecond > 0) {
            // The wire delivers bytes at its own pace, however fast the host writes them.
            const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
            // The budget is what the wire could have carried since the loop began, less what was
            // read. At 46080 bytes a second, 10 ms allow 460 bytes; bytes beyond that stay in the
            // kernel's buffer, which can then fill up and slow the host.
            const double allowed = elapsed * options_.bytesPerSecond - consumed;
            if (allowed < 1) {
                ::usleep(200);
                continue;
            }
            want = std::min(want, size_t(allowed));
        }
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) {
            // An idle wire earns no credit for a later burst.
            if (options_.bytesPerSecond > 0) {
                const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
                // Moves the count forward so that at most 64 bytes of credit remain after an idle
                // wait; max() keeps it from ever going back.
                consumed = std::max(consumed, elapsed * options_.bytesPerSecond - 64);
            }
            continue;
        }
        const ssize_t n = ::read(master_, buffer, want);
        if (n <= 0) continue;
        consumed += double(n);
        bytesReceived_ += std::uint64_t(n);
        if (options_.recordTraffic) {
            std::lock_guard lock(mutex_);
            traffic_.append(buffer, size_t(n));
        }
        consume(buffer, size_t(n));
    }
}

void EngraverSimulator::runStrict() {
    // The wire and the engraver answer on time to the microsecond; the default timer slack would
    // let every wait overrun by up to 50 us and charge that to the host.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const double rate = options_.bytesPerSecond;
    // Bytes are read as soon as they arrive but wait here until their time on the wire has passed.
    std::string inbound;
    // When the last byte taken from `inbound` had crossed the wire.
    Clock::time_point wireAt = Clock::now();
    auto wireTime = [rate](size_t bytes) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(bytes) / rate));
    };
    char buffer[4096];
    Clock::time_point listenUntil;
    while (!stop_) {
        Clock::time_point now = Clock::now();
        // No line triggers a delayed greeting, so the reply is timed from now. The clock of an
        // earlier line would let the reply's wire time and latency vanish in the delay.
        if (greetingDue_ && *greetingDue_ <= now) replyClock_ = now;
        answerLateGreeting();
        if (!inbound.empty()) {
            size_t ready = inbound.size();
            if (rate > 0) {
                const double seconds = std::chrono::duration<double>(now - wireAt).count();
                // Only whole bytes count: 1 ms at 46080 bytes a second is 46.08, so 46 are ready.
                ready = std::min(ready, size_t(std::max(0.0, seconds * rate)));
            }
            if (ready > 0) {
                bytesReceived_ += ready;
                if (options_.recordTraffic) {
                    std::lock_guard lock(mutex_);
                    traffic_.append(inbound, 0, ready);
                }
                // Line by line, so each answer leaves when its line was through the wire, not
                // when this thread happened to wake.
                for (size_t done = 0; done < ready;) {
                    const size_t end = inbound.find('\n', done);
                    // A piece ends after its line feed or where the ready bytes end. With 10 bytes
                    // ready and a line feed at index 6 the pieces are 7 and 3 bytes; consume()
                    // keeps the unfinished 3 until the rest comes.
                    const size_t piece = (end == std::string::npos || end >= ready ? ready : end + 1) - done;
                    replyClock_ = rate > 0 ? wireAt + wireTime(done + piece) : now;
                    consume(inbound.data() + done, piece);
                    done += piece;
                }
                inbound.erase(0, ready);
                // Advanced by the time of the bytes taken, not set to now, so the fraction of a
                // byte already under way is not lost.
                if (rate > 0) wireAt += wireTime(ready);
            }
        }
        const bool replied = flushDueReplies();
        // Nothing left to answer: the host answers this reply with its next lines.
        if (replied && inbound.empty() && pendingReplies_.empty()) listenUntil = Clock::now() + kListen;

        // Wake when the next line is through, the next reply is due, or the host writes. The wait
        // that ends in the answer the host is waiting for (its last line through, then the reply
        // to it) is slept only up to shortly before it ends and then waited out awake: a timed
        // sleep overruns by tens of microseconds, and an engraver answers when the line is through.
        now = Clock::now();
        // An upper bound for the wait, so that stop_ and a delayed greeting are noticed even when
        // nothing else happens.
        Clock::time_point deadline = now + std::chrono::milliseconds(20);
        bool awake = false;
        if (!inbound.empty()) {
            const size_t end = inbound.find('\n');
            const size_t bytes = end == std::string::npos ? inbound.size() : end + 1;
            deadline = std::min(deadline, rate > 0 ? wireAt + wireTime(bytes) : now);
            // True only when no further line is waiting behind this one; with more lines queued a
            // late wake-up does no harm, since replies are timed from the wire clock.
            awake = bytes == inbound.size();
        }
        if (!pendingReplies_.empty()) {
            deadline = std::min(deadline, pendingReplies_.front().due);
            awake = awake || inbound.empty();
        }
        // Likewise the host's next lines, shortly after the last reply, are taken as they come.
        if (inbound.empty() && pendingReplies_.empty() && now < listenUntil) {
            deadline = listenUntil;
            awake = true;
        }
        // With a deadline 500 us away the thread sleeps for 350 us and polls for the last 150;
        // with less than 150 us left it does not sleep at all.
        const Clock::time_point sleepUntil = awake ? deadline - kAwakeLead : deadline;
        bool input = false;
        if (sleepUntil > now) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sleepUntil - now).count();
            const timespec timeout{time_t(ns / 1000000000), long(ns % 1000000000)};
            pollfd p{master_, POLLIN, 0};
            input = ::ppoll(&p, 1, &timeout, nullptr) > 0 && (p.revents & POLLIN);
        }
        while (!input && awake && !stop_ && Clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            input = ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
        }
        if (!input) continue;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        // An idle wire starts the new bytes now, with no credit for the gap.
        if (inbound.empty()) wireAt = std::max(wireAt, Clock::now());
        // Bytes added behind others leave wireAt alone, so they queue up and cross the wire after
        // those.
        inbound.append(buffer, size_t(n));
        listenUntil = {};
    }
}

// Looking at the front is enough: reply() queues in order of due time, as each piece starts no
// earlier than the one before it ended and the latency is the same for all.
bool EngraverSimulator::flushDueReplies() {
    const auto now = Clock::now();
    bool any = false;
    while (!pendingReplies_.empty() && pendingReplies_.front().due <= now) {
        const std::string& bytes = pendingReplies_.front().bytes;
        writeAll(master_, bytes.data(), bytes.size());
        pendingReplies_.pop_front();
        any = true;
    }
    return any;
}

void EngraverSimulator::consume(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const auto byte = std::uint8_t(data[i]);
        // Checked before the command bytes, because an image may contain 0x21, 0x7E or 0x18 as
        // plain data. The mode can change within one buffer, so it is tested for each byte.
        if (firmwareExpected_ >= 0) {
            onFirmwareByte(byte);
            continue;
        }
        switch (byte) {
            // These three bytes act at once, even in the middle of a line, and do not become part
            // of it.
            case 0x21:
                held_ = true;
                setState(state() == "Preview" ? "Preview hold" : "User hold");
                continue;
            case 0x7E: {
                held_ = false;
                // A running job takes precedence; otherwise a held preview goes back to being a
                // preview.
                setState(jobRunning_ ? "Run" : (state() == "Preview hold" ? "Preview" : "Idle"));
                // The answers kept back during the hold now go out in the order of their lines.
                auto replies = std::move(heldReplies_);
                heldReplies_.clear();
                for (const auto& r : replies) reply(r);
                continue;
            }
            case 0x18:
                held_ = false;
                heldReplies_.clear();
                jobRunning_ = false;
                // A half-received line is dropped along with the held answers, so the first line
                // after the reset starts clean.
                line_.clear();
                ++resets_;
                setState("Idle");
                reply("Type C Grbl 0.8c ['$' for help]\n");
                continue;
            default:
                break;
        }
        if (byte == '\n') {
            std::string line;
            line.swap(line_);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            onLine(line);
        } else {
            line_.push_back(char(byte));
        }
    }
}

void EngraverSimulator::onLine(const std::string& line) {
    if (options_.recordTraffic) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    if (line == "##") return;
    if (line == "#N") {
        ++greetings_;
        if (!options_.answerGreeting) return;
        if (options_.greetingDelayMs > 0) {
            // A second greeting before the first is answered only moves the due time, so the two
            // get one answer.
            greetingDue_ = Clock::now() + std::chrono::milliseconds(options_.greetingDelayMs);
        } else {
            reply("[" + options_.name + "]\n");
        }
        return;
    }
    if (line == "@") {
        reportStatus();
        return;
    }
    if (line == "$A") {
        reply("[FW:" + options_.firmwareVersion + ",AudioHint:1]\n");
        return;
    }
    if (line == "M10003") {
        reply("upgrade ready\n");
        return;
    }
    if (startsWith(line, "M1 E")) {
        // The length follows the four characters "M1 E": "M1 E5000" announces 5000 bytes. From the
        // next byte on, consume() treats input as packets until the image is full. This line
        // itself gets no answer.
        firmwareExpected_ = std::atoll(line.c_str() + 4);
        firmwareComplete_ = false;
        packet_.clear();
        std::lock_guard lock(mutex_);
        firmware_.clear();
        return;
    }
    if (startsWith(line, "M10001")) {
        setState("Preview");
    } else if (startsWith(line, "M10002")) {
        setState("Idle");
    } else if (!startsWith(line, "M100") && !line.empty() && line != "M6") {
        // The footer's "M6" and the blank line a job file ends with follow "M2": they are
        // answered but start no new job, or the engraver would report "Run" for ever after.
        jobRunning_ = true;
        // During a hold the state stays as it is; the continue byte then reports "Run" because
        // jobRunning_ is set.
        if (!held_) setState("Run");
    }
    // Error answers are not counted, while an "ok" kept back by a hold counts as soon as its line
    // is taken.
    std::string answer = fault_ == Fault::errorReply ? "error:20\n" : "ok\n";
    // Counted before the answer leaves, so a peer that has read the answer always sees the count.
    if (answer == "ok\n") ++jobLines_;
    // A host that waits for each answer stalls here until the hold is lifted; a reset discards the
    // answers instead.
    if (held_) {
        heldReplies_.push_back(answer);
    } else {
        reply(answer);
    }
    if (line == "M2") {
        jobRunning_ = false;
        // Set before "end" is sent, so a peer that has read it no longer finds the job running.
        setState("Idle");
        reply("end\n");
    }
}

void EngraverSimulator::onFirmwareByte(std::uint8_t byte) {
    packet_.push_back(byte);
    size_t received = 0;
    {
        std::lock_guard lock(mutex_);
        received = firmware_.size();
    }
    // The packet carries no length, so its size follows from what is still missing. For 5000 bytes
    // the first slice is 4094 and the second 906, which makes packets of 4096 and 908 bytes.
    const size_t sliceSize = std::min(kFirmwareSlice, size_t(firmwareExpected_) - received);
    if (packet_.size() < sliceSize + 2) return;
    std::uint8_t x = 0;
    // The first byte must equal the XOR of the data and the second must be zero: data 01 02 04
    // gives 07, so the packet is 07 00 01 02 04.
    for (size_t i = 2; i < packet_.size(); ++i) x ^= packet_[i];
    if (fault_ == Fault::errorReply) {
        packet_.clear();
        reply("error:20\n");
        return;
    }
    // A rejected packet leaves firmware_ unchanged, so the same slice is expected again and the
    // host can resend it.
    if (x != packet_[0] || packet_[1] != 0) {
        ++checksumErrors_;
        packet_.clear();
        reply("error: checksum\n");
        return;
    }
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        firmware_.insert(firmware_.end(), packet_.begin() + 2, packet_.end());
        last = firmware_.size() >= size_t(firmwareExpected_);
    }
    packet_.clear();
    if (last) {
        // Back to text lines: the byte after the last packet starts a new line.
        firmwareExpected_ = -1;
        firmwareComplete_ = true;
        reply("end\n");
    } else {
        reply("ok\n");
    }
}

void EngraverSimulator::answerLateGreeting() {
    if (!greetingDue_ || Clock::now() < *greetingDue_) return;
    // Cleared first so that the greeting is answered once; both loops call this on every turn.
    greetingDue_.reset();
    reply("[" + options_.name + "]\n");
}

void EngraverSimulator::reportStatus() {
    if (fault_ == Fault::noStatus) return;
    // The fault changes only the report, while state_ keeps following the commands. The local name
    // hides the method, hence this->.
    const std::string state = fault_ == Fault::vibrateHold ? "Vibrate hold" : this->state();
    std::string report = "<" + state + ",T:" + std::to_string(options_.temperature) +
                         ",Mode:" + std::to_string(options_.mode) + ",Free:1,MAC:A0B1C2D3E4F5,RS485:0>\n";
    // Joined to the report, so both pass through reply() as one text and a fault there applies
    // once.
    if (fault_ == Fault::extraOk) report += "ok\n";
    reply(report);
}

// Called only on the simulator's thread. On a strict wire it queues the bytes for
// flushDueReplies(), otherwise it writes them before returning.
void EngraverSimulator::reply(const std::string& given) {
    std::string text = given;
    if (fault_ == Fault::overlongLine) {
        text = std::string(kOverlongLine, 'x') + "\n" + given;
        ++overlongLines_;
    }
    if (options_.strictWire) {
        std::vector<std::string> pieces;
        auto extraDelay = Clock::duration::zero();
        switch (fault_.load()) {
            case Fault::silence:
                return;
            case Fault::garbageByte:
                pieces = {"\xFF" + text};
                break;
            case Fault::splitReply:
                // "ok\n" becomes "o" and "k\n".
                pieces = {text.substr(0, text.size() / 2), text.substr(text.size() / 2)};
                extraDelay = std::chrono::milliseconds(3);
                break;
            default:
                pieces = {text};
        }
        const auto latency = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(options_.latencyMs));
        auto delay = Clock::duration::zero();
        for (auto& piece : pieces) {
            // A piece starts once its line is through and the previous reply has left the wire.
            // With 1 ms latency, "ok\n" at 46080 bytes a second takes 65 us and is due 1.065 ms
            // after its line. A second one for the same moment is due at 1.130 ms: wire time adds
            // up, latency does not.
            auto start = std::max(replyClock_ + delay, replyWireFree_);
            if (options_.bytesPerSecond > 0) {
                start += std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(double(piece.size()) / options_.bytesPerSecond));
            }
            replyWireFree_ = start;
            pendingReplies_.push_back({start + latency, std::move(piece)});
            delay = extraDelay;
        }
        return;
    }
    switch (fault_.load()) {
        case Fault::silence:
            return;
        case Fault::garbageByte: {
            const std::string bytes = "\xFF" + text;
            writeAll(master_, bytes.data(), bytes.size());
            return;
        }
        case Fault::splitReply: {
            const size_t half = text.size() / 2;
            // The pause between the halves holds up the whole thread, so nothing is read
            // meanwhile.
            writeAll(master_, text.data(), half);
            ::tcdrain(master_);
            ::usleep(3000);
            writeAll(master_, text.data() + half, text.size() - half);
            return;
        }
        default:
            writeAll(master_, text.data(), text.size());
    }
}

}  // namespace kx::sim
