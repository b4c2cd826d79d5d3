// kx-fuzz-deps: kx_project_records
// Feeds arbitrary bytes to the project reader: it must either read them or raise BeanJsonError (any
// other exception is a crash), and whatever it reads must survive a write and a second read unchanged,
// the second write giving the same bytes as the first. The restore's reader (ProjectTextReader, the
// fast decoder) must read the same bytes to the same project and records, or fail with the same error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "project/bean/bean_json.h"
#include "project/bean/element_bean.h"
#include "project/bean/project_bean.h"
#include "project/bean/project_text_reader.h"
#include "project/shape/path_from_bean.h"

namespace {

template <class Bean>
void checkRoundTrip(const Bean& bean) {
    const QByteArray written = kx::BeanJson::toJsonBytes(bean.toJson());
    const Bean read = Bean::fromJson(kx::BeanJson::parse(written, "fuzz"));
    if (read != bean) std::abort();
    if (kx::BeanJson::toJsonBytes(read.toJson()) != written) std::abort();
}

// The reader's own error is an answer; anything else escaping it is a fault.
template <class Read>
void readingOnlyFailsWithBeanJsonError(Read read) {
    try {
        read();
    } catch (const kx::BeanJsonError&) {
    } catch (const std::exception& error) {
        std::fprintf(stderr, "foreign exception from the project reader: %s\n", error.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "unknown exception from the project reader\n");
        std::abort();
    }
}

// A read's project and records as printed, or its error.
template <class Read>
std::string outcome(Read read) {
    try {
        const auto [project, records] = read();
        return kx::BeanJson::toJsonBytes(project.toJson()).toStdString() + "\n" +
               kx::BeanJson::listToJsonText(records).toStdString();
    } catch (const kx::BeanJsonError& error) {
        return std::string("error: ") + error.what();
    }
}

void restoreReadsAsTheGeneralReader(const QByteArray& bytes) {
    const std::string general = outcome([&] {
        const kx::ProjectBean project = kx::ProjectBean::fromJson(kx::BeanJson::parse(bytes, "ProjectBean"));
        QList<kx::ElementBean> records;
        if (project.data) records = kx::BeanJson::listFromJsonText<kx::ElementBean>(*project.data);
        return std::make_pair(project, records);
    });
    // As a large design's file is read, too: with pieces this small, a string of a seed's records is
    // long enough to be unescaped apart and cut anywhere an escaped quote stands.
    const std::size_t pieceBytes = kx::ProjectTextReader::pieceBytes();
    for (const std::size_t piece : {pieceBytes, std::size_t(64)}) {
        kx::ProjectTextReader::pieceBytes() = piece;
        const std::string fast = outcome([&] {
            kx::ProjectTextReader reader;
            const kx::ProjectBean project = reader.readProject(bytes);
            return std::make_pair(project, reader.readRecords());
        });
        kx::ProjectTextReader::pieceBytes() = pieceBytes;
        if (fast != general) {
            std::fprintf(
                stderr,
                "the restore's reader (pieces of %zu bytes) differs:\n%s\n--- the general reader:\n%s\n",
                piece, fast.c_str(), general.c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const kx::ShapePathServices services = kx::ShapePathServices::standard();
    const auto checkElement = [&](const kx::ElementBean& element) {
        checkRoundTrip(element);
        kx::createPathFromBean(&element, services);
    };
    // The same bytes as a project, as one element and as an element list, so the fuzzer reaches the
    // element reader without having to learn the escaping of the embedded texts.
    readingOnlyFailsWithBeanJsonError([&] {
        const kx::ProjectBean project = kx::ProjectBean::fromJson(kx::BeanJson::parse(bytes, "fuzz"));
        checkRoundTrip(project);
        project.getLaserOptions(QStringLiteral("layerFill"));
        if (project.data) {
            for (const kx::ElementBean& element :
                 kx::BeanJson::listFromJsonText<kx::ElementBean>(*project.data)) {
                checkElement(element);
            }
        }
    });
    readingOnlyFailsWithBeanJsonError([&] { restoreReadsAsTheGeneralReader(bytes); });
    // The records alone, as the text of a project's "data".
    readingOnlyFailsWithBeanJsonError([&] {
        kx::ProjectBean project;
        project.data = QString::fromUtf8(bytes);
        restoreReadsAsTheGeneralReader(kx::BeanJson::toJsonBytes(project.toJson()));
    });
    readingOnlyFailsWithBeanJsonError(
        [&] { checkElement(kx::ElementBean::fromJson(kx::BeanJson::parse(bytes, "fuzz"))); });
    readingOnlyFailsWithBeanJsonError([&] {
        for (const kx::ElementBean& element :
             kx::BeanJson::listFromJsonText<kx::ElementBean>(QString::fromUtf8(bytes))) {
            checkElement(element);
        }
    });
    return 0;
}
