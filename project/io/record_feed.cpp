/*
 * Passes blocks of records between two threads through two containers under one mutex. A block
 * goes from takeEmpty through push, next and giveBack, then is handed out again. The filling side
 * finishes with close or cancel, the reading side with end, and the flags these set decide what
 * later calls do with a block.
 */
#include "project/io/record_feed.h"

#include <algorithm>
#include <atomic>

namespace kx {

namespace {

// Shared by all feeds, whose mutexes guard only their own counts, hence atomic.
std::atomic<qsizetype> mostHeld{0};

}  // namespace

RecordFeed::RecordFeed(std::function<void()> wake) : wake_(std::move(wake)) {}

void RecordFeed::held(qsizetype change) {
    held_ += change;
    qsizetype most = mostHeld.load();
    // A failed exchange reloads `most`, so a higher peak from another feed is kept.
    while (held_ > most && !mostHeld.compare_exchange_weak(most, held_)) {
    }
}

std::optional<QList<ElementBean>> RecordFeed::takeEmpty() {
    std::lock_guard lock(mutex_);
    if (!empty_.empty()) {
        QList<ElementBean> block = std::move(empty_.back());
        empty_.pop_back();
        return block;
    }
    // A reader gone takes no more blocks, and gives none back.
    if (made_ < kBlocks || ended_) {
        ++made_;
        QList<ElementBean> block;
        block.reserve(kBlockRecords);
        return block;
    }
    // Remembered so that the next giveBack or end calls `wake_` once, not for every block.
    wakeWanted_ = true;
    return std::nullopt;
}

void RecordFeed::push(QList<ElementBean> block) {
    {
        std::lock_guard lock(mutex_);
        if (ended_ || cancelled_) {
            // Goes back empty and uncounted, so takeEmpty still finds blocks after the reader has
            // gone.
            block.clear();
            empty_.push_back(std::move(block));
            return;
        }
        held(block.size());
        full_.push_back(std::move(block));
    }
    ready_.notify_one();
}

void RecordFeed::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // The copying is over: nothing is left to wake.
        wake_ = {};
    }
    ready_.notify_one();
}

void RecordFeed::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        cancelled_ = true;
        // Called on the UI thread as the save goes: no wake may follow.
        wake_ = {};
    }
    ready_.notify_one();
}

std::optional<QList<ElementBean>> RecordFeed::next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !full_.empty() || closed_ || cancelled_; });
    // Closing lets the queued blocks be read first; cancelling leaves them unread.
    if (cancelled_ || full_.empty()) return std::nullopt;
    QList<ElementBean> block = std::move(full_.front());
    full_.pop_front();
    return block;
}

void RecordFeed::giveBack(QList<ElementBean> block) {
    std::lock_guard lock(mutex_);
    // Subtracted here rather than in next, so a block being printed still counts; clear would lose
    // the size.
    held(-block.size());
    block.clear();
    empty_.push_back(std::move(block));
    // Posted under the lock: once cancel has returned, the saver that wakes may go.
    if (std::exchange(wakeWanted_, false) && wake_) wake_();
}

void RecordFeed::end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    for (QList<ElementBean>& block : full_) {
        held(-block.size());
        block.clear();
        empty_.push_back(std::move(block));
    }
    full_.clear();
    if (std::exchange(wakeWanted_, false) && wake_) wake_();
}

bool RecordFeed::wasCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

qsizetype RecordFeed::mostRecordsHeld() {
    return mostHeld.load();
}

void RecordFeed::resetMostRecordsHeld() {
    mostHeld.store(0);
}

}  // namespace kx
