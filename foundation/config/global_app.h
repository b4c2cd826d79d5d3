#pragma once

#include <QWidget>

namespace kx {

// Makes a main window the application's root: the configuration's global context, a
// configuration scope answering GlobalConfig::def() below it, and the overlay layer on top.
namespace GlobalApp {

void attach(QWidget* window);

}  // namespace GlobalApp

}  // namespace kx
