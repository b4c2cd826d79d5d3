#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace kx {

// The canvas package's SVG asset "assets/svg/<name>" as a black icon.
QIcon editingSvgIcon(const QString& name, int side = 24);

// The bar over the image edit screens: a back button that closes the screen, the title and the
// screen's actions at the right.
QWidget* buildImageEditAppBar(const QString& title, const QList<QWidget*>& actions);
// An icon action of that bar.
QAbstractButton* imageEditAction(const QString& svgName, const QString& tooltip, std::function<void()> onTap);

}  // namespace kx
