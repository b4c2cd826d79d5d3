#pragma once

#include <QSemaphore>
#include <QtGlobal>
#include <atomic>

#include "project/io/project_worker.h"

namespace kx::test {

// Holds the named work on its worker until the test lets it go; lets it go at the end in any case,
// so a failed check never leaves a worker blocked.
class ParseGate {
public:
    explicit ParseGate(const char* held) {
        ProjectWorker::gate() = [this, held](const char* work) {
            if (qstrcmp(work, held) != 0) return;
            arrived_ = true;
            open_.acquire();
        };
    }
    ~ParseGate() {
        ProjectWorker::gate() = nullptr;
        release();
    }
    bool arrived() const { return arrived_; }
    void release() {
        if (!released_.exchange(true)) open_.release();
    }

private:
    QSemaphore open_;
    std::atomic<bool> arrived_ = false;
    std::atomic<bool> released_ = false;
};

}  // namespace kx::test
