#pragma once

#include <QEasingCurve>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "foundation/overlay/overlay_animated.h"

namespace kx {

// An animated entry over the root window; none when there is no root yet. A display duration of
// 0 keeps it until hideAnimated().
OverlayAnimated* showOverlay(OverlayAnimated::Builder builder,
                             std::optional<QEasingCurve> curve = std::nullopt, int displayDuration = 0);

// A floating message that comes in with the animation, sits at the position and goes after the
// duration. The content is made once by the builder, as a child of the given parent.
OverlayAnimated* showNotification(std::function<QWidget*(QWidget* parent)> childBuilder,
                                  OverlayAnimate animate, OverlayPosition position, int duration = 2000);

OverlayAnimated* toast(QWidget* message);
OverlayAnimated* toastBlur(QWidget* message);
OverlayAnimated* toastBlur(const QString& text);
OverlayAnimated* toastMessage(QWidget* message);
OverlayAnimated* toastInfo(const QString& text);

}  // namespace kx
