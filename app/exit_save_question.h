#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "ui_kit/dialog/dialog_mixin.h"

namespace kx {

// Asked when the exit save failed or has not answered in time: the edit is not on disk, and the
// user chooses between saving again, ending without it and going back to the design. It closes
// with one of the choices' numbers.
class ExitSaveQuestion : public QWidget, public DialogMixin {
    Q_OBJECT
public:
    enum Choice { retry = 0, leaveUnsaved = 1, backToDesign = 2 };

    // `noAnswer`: the save still runs, it only took too long; otherwise it failed.
    explicit ExitSaveQuestion(bool noAnswer, QWidget* parent = nullptr);

    QString message() const;
    QAbstractButton* retryButton() const { return retry_; }
    QAbstractButton* leaveButton() const { return leave_; }
    QAbstractButton* backButton() const { return back_; }

private:
    QString message_;
    QAbstractButton* retry_ = nullptr;
    QAbstractButton* leave_ = nullptr;
    QAbstractButton* back_ = nullptr;
};

}  // namespace kx
