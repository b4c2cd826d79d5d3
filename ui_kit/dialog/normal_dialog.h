#pragma once

#include <QFuture>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui_kit/dialog/dialog_mixin.h"

namespace kx {

// The two-button message dialog. It closes with true (confirm), false (cancel) or nothing (a tap
// on the barrier or the back action).
class AndroidNormalDialog : public QWidget, public DialogMixin {
    Q_OBJECT
public:
    // Asked before confirm closes the dialog; answering true keeps it open.
    using ConfirmInterceptor = std::function<QFuture<bool>(bool)>;

    struct Texts {
        QString title;
        std::optional<QString> message;
        QString cancelText;
        QString confirmText;
    };

    explicit AndroidNormalDialog(Texts texts, QWidget* messageView = nullptr,
                                 ConfirmInterceptor interceptor = {}, QWidget* parent = nullptr);

    // Texts may be set again after a language change; the dialog rebuilds its parts.
    void setTexts(Texts texts);
    const Texts& texts() const { return texts_; }
    QWidget* cancelButton() const { return cancel_; }
    QWidget* confirmButton() const { return confirm_; }

protected:
    // The parts are built on first polish, once the subclass can choose the shell.
    bool event(QEvent* event) override;
    QWidget* buildTitle();
    QWidget* buildMessage();
    QWidget* buildCancelButton();
    QWidget* buildConfirmButton();
    virtual QWidget* buildContent();
    void rebuild();
    void confirm();

    Texts texts_;
    QPointer<QWidget> messageView_;
    ConfirmInterceptor interceptor_;
    QPointer<QWidget> cancel_;
    QPointer<QWidget> confirm_;
    QWidget* shell_ = nullptr;
};

// The message dialog as the screens show it: centred, a thin shadow strip at its top, lines
// between the buttons, on a panel over a blur of the page behind.
class IosNormalDialog : public AndroidNormalDialog {
    Q_OBJECT
public:
    IosNormalDialog(Texts texts, std::optional<QMargins> insets = {}, QWidget* messageView = nullptr,
                    ConfirmInterceptor interceptor = {}, QWidget* parent = nullptr);

protected:
    QWidget* buildContent() override;

private:
    std::optional<QMargins> insets_;
};

}  // namespace kx
