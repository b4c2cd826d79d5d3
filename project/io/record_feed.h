#pragma once

#include <QList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "project/bean/element_bean.h"

namespace kx {

// A save's records on their way from the UI thread, which copies them off the canvas, to the worker
// that prints them: a few blocks at a time, each handed back emptied once printed and filled again.
// A save of a large drawing so never holds a copy of every record, and copies into memory it has
// touched already: fresh memory for the copies of 200,000 records costs seconds of page faults.
class RecordFeed {
public:
    static constexpr qsizetype kBlockRecords = 1024;
    static constexpr int kBlocks = 8;

    // `wake` is called, from the worker, when an empty block comes back after takeEmpty found none.
    explicit RecordFeed(std::function<void()> wake = {});

    // UI side. An empty block to fill, or none while every block is on its way; `wake` follows.
    std::optional<QList<ElementBean>> takeEmpty();
    // The next block in order (not empty).
    void push(QList<ElementBean> block);
    // Every record is pushed.
    void close();
    // The save was dropped before every record was pushed: the reader stops. Nothing once closed.
    void cancel();

    // Worker side. The next block in order; none once every block is read, or the feed cancelled.
    std::optional<QList<ElementBean>> next();
    void giveBack(QList<ElementBean> block);
    // The reader is gone, done or failed: blocks pushed from now on are dropped unread.
    void end();
    bool wasCancelled() const;

    // Test seam: the most records handed to the worker and not yet printed at once, by any feed since
    // the last reset.
    static qsizetype mostRecordsHeld();
    static void resetMostRecordsHeld();

private:
    void held(qsizetype change);

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::function<void()> wake_;
    std::deque<QList<ElementBean>> full_;
    std::vector<QList<ElementBean>> empty_;
    int made_ = 0;
    qsizetype held_ = 0;
    bool closed_ = false;
    bool cancelled_ = false;
    bool ended_ = false;
    bool wakeWanted_ = false;
};

}  // namespace kx
