/*
 * Keeps one process-wide hook in a function-local static, built on first use.
 */
#include "project/io/project_worker.h"

namespace kx::ProjectWorker {

std::function<void(const char* work)>& gate() {
    static std::function<void(const char* work)> hook;
    return hook;
}

}  // namespace kx::ProjectWorker
