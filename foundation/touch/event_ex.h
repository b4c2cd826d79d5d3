#pragma once

#include <optional>

#include "foundation/touch/pointer_event.h"

namespace kx {

namespace EventEx {

// Whether the event lies more than the threshold away from the position in x or in y, axis by
// axis rather than as a distance. False without a position.
bool isMoveExceed(const PointerEvent& event, std::optional<QPointF> position, double threshold = 5.0);
bool isPointerFinish(const PointerEvent& event);
// Down, move, up or cancel, and not synthesised.
bool isTouchEvent(const PointerEvent& event);

}  // namespace EventEx

// A cancel of the event's pointer, for handing a gesture over to someone else.
PointerEvent createPointerCancelEvent(const PointerEvent& event);

}  // namespace kx
