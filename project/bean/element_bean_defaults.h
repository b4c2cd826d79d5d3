#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace kx::ElementBeanDefaults {

// Where a new ElementBean looks up the filter thresholds and slice height the user last chose.
// Returns no value when nothing is stored under the key.
using StoredDoubleReader = std::function<std::optional<double>(const QString& key)>;

// Replaces the reader; an empty function restores the default one.
void setStoredDoubleReader(StoredDoubleReader reader);

double storedDouble(const QString& key, double fallback);

inline const QString kLastBWThreshold = QStringLiteral("lastBWThreshold");
inline const QString kLastSealThreshold = QStringLiteral("lastSealThreshold");
inline const QString kLastPrintThreshold = QStringLiteral("lastPrintThreshold");
inline const QString kMinSliceHeight = QStringLiteral("minSliceHeight");

}  // namespace kx::ElementBeanDefaults
