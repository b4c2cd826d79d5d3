#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "foundation/nav/navigator.h"

namespace kx {

class MainPage;
class ShellHost;

// The home view: gives every page the configuration and theme, the app bars their back button,
// holds the navigator all pages live in, and answers back requests for the whole application.
class Kestrix : public QWidget {
    Q_OBJECT
public:
    // The host gives the screens the shell opens; it outlives the view.
    explicit Kestrix(ShellHost& host, QWidget* parent = nullptr);
    ~Kestrix() override;

    Navigator* navigator() const { return navigator_; }
    MainPage* mainPage() const { return mainPage_; }

    // A back request (Esc or the mouse's back button with no dialog open): the exit question on
    // the home page, nothing while the design page previews its frame, else the top page closes.
    void onBackRequested();

    // The window's close request, on any screen: ends the program as the exit question's confirm
    // does, after asking that question while a job runs. Answers whether the window may close
    // now; it never may, the program ends by the exit hook.
    bool onCloseRequested();

    // Ends the process once the user confirmed the exit question; tests replace it.
    static std::function<void(int exitCode)>& exitHook();

private:
    // One try at ending: what of it is done, and the saving overlay while it shows.
    struct LeaveAttempt {
        bool stopped = false;
        bool saved = false;
        bool ended = false;
        QPointer<QWidget> overlay;
        // The exit save whose answer counts: each retry starts another.
        int round = 0;
        // Asked about the save of this round, until the user answers.
        QPointer<QWidget> question;
    };

    void showExitQuestion();
    // Saves, stops a running job, then ends the process; a save that fails or does not answer in
    // time asks the user whether to save again, end without saving or go back to the design.
    void leave();
    void saveForExit(const std::shared_ptr<LeaveAttempt>& attempt);
    void askAfterFailedSave(const std::shared_ptr<LeaveAttempt>& attempt, bool noAnswer);
    void endOnceDone(const std::shared_ptr<LeaveAttempt>& attempt);

    ShellHost& host_;
    QPointer<Navigator> navigator_;
    MainPage* mainPage_ = nullptr;
    QPointer<QWidget> exitQuestion_;
    bool leaving_ = false;
    std::shared_ptr<LeaveAttempt> attempt_;
};

}  // namespace kx
