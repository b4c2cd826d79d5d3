#include "foundation/startup/kestrix_core.h"

#include <exception>

#include "foundation/file_log/log_ex.h"
#include "foundation/log/error_print.h"
#include "foundation/log/l.h"
#include "foundation/log/write_file_hook.h"

namespace kx {

void initKestrixCore() {
    setWriteFileHook([](const QString& fileName, const QString& folderName, const QString& content) {
        const FileWriteResult written =
            LogEx::appendToFile(content, fileName, folderName, fileName.endsWith(QLatin1String(".log")));
        // Only the console: the logger's own lines come through here.
        if (!written) consolePrint(QStringLiteral("cannot write %1: %2").arg(written.path, written.error));
        return written.ok() ? written.path : QString();
    });
    // A failing write only reaches the console: going back to the logger could loop.
    L::instance().setOutputHook([](const QString& line) {
        try {
            if (const WriteFileHook hook = writeFileHook()) hook(LogEx::kLoggerLog, LogEx::kLogFolder, line);
        } catch (...) {
            consolePrint(QStringLiteral("写入文件调用失败: ") + exceptionText(std::current_exception()));
        }
    });
}

}  // namespace kx
