#pragma once

#include <QString>
#include <optional>

namespace kx {

// What sets one engraver model apart from the others, known by the name the engraver reports. The
// small model has a smaller square work area, no free mode and its own material presets, and it
// traces the preview frame as G-code.
namespace EngraverModel {

inline constexpr double kSmallWorkAreaMm = 80;
inline constexpr double kWorkAreaMm = 100;

bool isSmallEngraver(const QString& deviceName);
bool isSmallEngraver(const std::optional<QString>& deviceName);
// The side of the square work area in XY mode, in millimetres.
double workAreaMm(const std::optional<QString>& deviceName);
// The asset holding the model's table of material presets.
QString presetAssetKey(const std::optional<QString>& deviceName);

// The same answers for the engraver last connected (TqHelper::deviceName).
bool isSmallEngraver();
double workAreaMm();

}  // namespace EngraverModel

}  // namespace kx
