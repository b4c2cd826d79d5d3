// kx-fuzz-deps: kx_project
// Feeds arbitrary bytes to the project reader: it must either read them or raise BeanJsonError, and
// whatever it reads must survive a write and a second read unchanged.
#include <cstdint>
#include <cstdlib>

#include "project/bean/bean_json.h"
#include "project/bean/element_bean.h"
#include "project/bean/project_bean.h"
#include "project/shape/path_from_bean.h"

namespace {

void checkRoundTrip(const kx::ElementBean& element) {
    const QByteArray written = kx::BeanJson::toJsonBytes(element.toJson());
    if (kx::ElementBean::fromJson(kx::BeanJson::parse(written, "fuzz")) != element) std::abort();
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
    try {
        const kx::ProjectBean project = kx::ProjectBean::fromJson(kx::BeanJson::parse(bytes, "fuzz"));
        const QByteArray written = kx::BeanJson::toJsonBytes(project.toJson());
        if (kx::ProjectBean::fromJson(kx::BeanJson::parse(written, "fuzz")) != project) std::abort();
        project.getLaserOptions(QStringLiteral("layerFill"));
        if (project.data) {
            for (const kx::ElementBean& element :
                 kx::BeanJson::listFromJsonText<kx::ElementBean>(*project.data)) {
                checkElement(element);
            }
        }
    } catch (const kx::BeanJsonError&) {
    }
    try {
        checkElement(kx::ElementBean::fromJson(kx::BeanJson::parse(bytes, "fuzz")));
    } catch (const kx::BeanJsonError&) {
    }
    try {
        for (const kx::ElementBean& element :
             kx::BeanJson::listFromJsonText<kx::ElementBean>(QString::fromUtf8(bytes))) {
            checkElement(element);
        }
    } catch (const kx::BeanJsonError&) {
    }
    return 0;
}
