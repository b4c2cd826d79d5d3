// kx-fuzz-deps: kx_project_records
// Feeds arbitrary bytes to the project reader: it must either read them or raise BeanJsonError (any
// other exception is a crash), and whatever it reads must survive a write and a second read unchanged,
// the second write giving the same bytes as the first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "project/bean/bean_json.h"
#include "project/bean/element_bean.h"
#include "project/bean/project_bean.h"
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
