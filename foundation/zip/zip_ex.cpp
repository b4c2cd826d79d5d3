/*
 * Wraps a synchronous open-and-use of an archive in a future that is already finished on return.
 */
#include "foundation/zip/zip_ex.h"

#include <QPromise>

namespace kx::ZipEx {

QFuture<bool> readZipFile(const QString& path, const std::function<void(const ZipArchive&)>& action,
                          qint64 maxEntrySize) {
    QPromise<bool> promise;
    QFuture<bool> future = promise.future();
    promise.start();
    try {
        std::unique_ptr<ZipArchive> archive = ZipArchive::open(path, maxEntrySize);
        // Without an action the call still tests that the archive opens and its directory passes
        // the checks.
        if (action) action(*archive);
        promise.addResult(true);
    } catch (...) {
        // Exceptions reach the caller only through the future, never directly from the try block.
        promise.setException(std::current_exception());
    }
    promise.finish();
    return future;
}

}  // namespace kx::ZipEx
