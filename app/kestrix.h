#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "foundation/nav/navigator.h"

namespace kx {

class MainPage;

// The home view: gives every page the configuration and theme, the app bars their back button,
// holds the navigator all pages live in, and answers back requests for the whole application.
class Kestrix : public QWidget {
    Q_OBJECT
public:
    explicit Kestrix(QWidget* parent = nullptr);
    ~Kestrix() override;

    Navigator* navigator() const { return navigator_; }
    MainPage* mainPage() const { return mainPage_; }

    // A back request (Esc or the mouse's back button with no dialog open): the exit question on
    // the home page, nothing while the design page previews its frame, else the top page closes.
    void onBackRequested();

    // Ends the process once the user confirmed the exit question; tests replace it.
    static std::function<void(int exitCode)>& exitHook();

private:
    void showExitQuestion();

    QPointer<Navigator> navigator_;
    MainPage* mainPage_ = nullptr;
};

}  // namespace kx
