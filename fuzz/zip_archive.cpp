// kx-fuzz-deps: kx_foundation_core
// The zip reader on arbitrary bytes: it must refuse or read cleanly, never hand out an entry whose
// name could leave a folder, and never inflate an entry past the cap.
#include "foundation/zip/zip_archive.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "foundation/zip/zip_entry_name.h"
#include "foundation/zip/zip_exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.zip"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    constexpr qint64 cap = 1 << 20;
    try {
        std::unique_ptr<kx::ZipArchive> archive = kx::ZipArchive::open(path, cap);
        for (const kx::ZipArchiveFile& file : archive->files()) {
            if (!kx::ZipEntryName::isSafe(file.name) || file.size > cap) std::abort();
            try {
                const std::optional<QByteArray> bytes = file.readBytes();
                if (bytes && bytes->size() > file.size) std::abort();
                (void)file.readImage();
            } catch (const kx::ZipException&) {
            }
        }
    } catch (const kx::ZipException&) {
    }
    return 0;
}
