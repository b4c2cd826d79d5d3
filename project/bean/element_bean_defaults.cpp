/*
 * Looks up stored numbers through a replaceable reader, giving the caller's fallback when it has
 * none.
 */
#include "project/bean/element_bean_defaults.h"

#include <utility>

namespace kx::ElementBeanDefaults {

namespace {

StoredDoubleReader defaultReader() {
    return [](const QString&) -> std::optional<double> { return std::nullopt; };
}

StoredDoubleReader& reader() {
    static StoredDoubleReader current = defaultReader();
    return current;
}

}  // namespace

void setStoredDoubleReader(StoredDoubleReader newReader) {
    // Calling an empty std::function throws, so the default reader takes its place.
    reader() = newReader ? std::move(newReader) : defaultReader();
}

double storedDouble(const QString& key, double fallback) {
    return reader()(key).value_or(fallback);
}

}  // namespace kx::ElementBeanDefaults
