#pragma once

#include <QString>
#include <QWidget>

namespace kx {

// A 25 × 25 picture of the canvas's SVG asset "assets/svg/<name>", tinted black.
QWidget* canvasSvgWidget(const QString& name, QWidget* parent = nullptr);
QWidget* canvasLockWidget(QWidget* parent = nullptr);
QWidget* canvasUnlockWidget(QWidget* parent = nullptr);

}  // namespace kx
