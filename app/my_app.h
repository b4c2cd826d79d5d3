#pragma once

#include <QMainWindow>
#include <optional>

#include "ui_kit/l10n/app_locale.h"

class QPalette;

namespace kx {

class Kestrix;
class ShellHost;

// The root view: the window with the application's title, theme and language around the home view.
class MyApp : public QMainWindow {
    Q_OBJECT
public:
    // The host gives the screens the shell opens; it outlives the window.
    explicit MyApp(ShellHost& host, QWidget* parent = nullptr);

    Kestrix* kestrix() const { return kestrix_; }
    const AppLocale& currentLocale() const { return locale_; }

    // The stored choice when "UserLocaleCountry" is stored, else the one asked for through
    // updateLocale, else the platform's.
    static AppLocale chooseLocale(const std::optional<AppLocale>& requested);
    // The application's palette and font.
    static QPalette themePalette();

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The program ends through the home view, which saves and stops a running job first.
    void closeEvent(QCloseEvent* event) override;

private:
    void updateLocale(const AppLocale& locale);
    void rebuild();

    Kestrix* kestrix_ = nullptr;
    AppLocale locale_;
    std::optional<AppLocale> requested_;
};

// The application's, the module's and the core's text loaders, in that order, then Qt's own;
// once per process.
void installAppLocalizations();

}  // namespace kx
