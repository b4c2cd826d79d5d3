#include "app/kestrix.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "app/app_exit.h"
#include "app/exit_save_question.h"
#include "app/exit_saving_overlay.h"
#include "app/main_page.h"
#include "app/shell_host.h"
#include "foundation/config/global_config.h"
#include "foundation/config/global_theme.h"
#include "foundation/log/l.h"
#include "foundation/log/navigator_observer_log.h"
#include "foundation/nav/navigator.h"
#include "foundation/store/core_keys.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/normal_dialog.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/tab/page_lifecycle.h"
#include "ui_kit/widget_ex/asset_svg_widget.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx {

std::function<void(int)>& Kestrix::exitHook() {
    static std::function<void(int)> hook = [](int code) { QCoreApplication::exit(code); };
    return hook;
}

Kestrix::Kestrix(ShellHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("kestrix"));
    GlobalConfig& config = GlobalConfig::def();
    config.appBarLeadingBuilder = [](QWidget* context, QWidget*) -> QWidget* {
        QPointer<QWidget> target(context);
        auto* arrow = loadAssetSvgWidget(QStringLiteral("canvas_back.svg"), QStringLiteral("kx_canvas"),
                                         std::nullopt, Qt::KeepAspectRatio, 20, 20);
        auto* button = new ConfirmButton(true, WidgetEx::shadowCircle(arrow, 6), true, QString(), [target] {
            if (target) NavigatorEx::pop(target);
        });
        button->setObjectName(QStringLiteral("appBarBack"));
        return button;
    };
    new GlobalConfigScope(this, [] { return &GlobalConfig::def(); });
    new GlobalThemeScope(this, GlobalTheme{});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator_ = new Navigator(this);
    static NavigatorObserverLog observer;
    navigator_->setObserver(&observer);
    lifecycleNavigatorObserver().observe(navigator_);
    layout->addWidget(navigator_);
    mainPage_ = new MainPage(host_, this);
    navigator_->push(mainPage_);
}

Kestrix::~Kestrix() = default;

void Kestrix::onBackRequested() {
    const QString route = coreKeys().currentRoute();
    L::e(QStringLiteral("onPopInvoked 01 ") + route);
    if (route == QLatin1String("home")) {
        showExitQuestion();
        return;
    }
    if (route == QLatin1String("creation") && host_.isCreationPreviewShown()) return;
    if (navigator_) navigator_->maybePop();
}

void Kestrix::showExitQuestion() {
    if (exitQuestion_ || leaving_) return;
    const QString text = AppExit::isJobRunning(mainPage_->deviceModel().get()) ? TQModule::exitappDuringJob()
                                                                               : TQModule::exitapp();
    auto* dialog = new IosNormalDialog(
        AndroidNormalDialog::Texts{TQModule::tip(), text, TQModule::cancel(), TQModule::confirm()});
    dialog->setObjectName(QStringLiteral("exitQuestion"));
    exitQuestion_ = dialog;
    QPointer<Kestrix> self(this);
    // A job that ends while the question waits opens its finished panel: the question stays over
    // it, and its answer acts on the state at the time of the answer (leave looks again).
    DialogExtension::DialogOptions options;
    options.keepAbove = true;
    DialogExtension::showWidgetDialog(this, dialog, options, [self](const QVariant& result) {
        if (!self) return;
        // Answered: the next back request or close asks again, even before the dialog is gone.
        self->exitQuestion_ = nullptr;
        if (result.toBool()) self->leave();
    });
}

bool Kestrix::onCloseRequested() {
    if (AppExit::isJobRunning(mainPage_->deviceModel().get())) {
        showExitQuestion();
    } else {
        leave();
    }
    return false;
}

void Kestrix::leave() {
    if (leaving_) return;
    leaving_ = true;
    auto attempt = std::make_shared<LeaveAttempt>();
    attempt_ = attempt;
    QPointer<Kestrix> self(this);
    try {
        // The engraver stops at once, not once the design is written: the stop and the save go out
        // side by side, and the end waits for both.
        AppExit::stopEngraver(mainPage_->deviceModel().get(), host_.engraveSession(),
                              host_.isCreationPreviewShown(), this, [self, attempt] {
                                  attempt->stopped = true;
                                  if (self) self->endOnceDone(attempt);
                              });
    } catch (const std::exception& e) {
        L::e(QStringLiteral("退出时停止雕刻机失败: ") + QString::fromUtf8(e.what()));
        attempt->stopped = true;
    }
    saveForExit(attempt);
}

void Kestrix::saveForExit(const std::shared_ptr<LeaveAttempt>& attempt) {
    QPointer<Kestrix> self(this);
    // While the design is written the window says so, and takes no edit the save would miss.
    const auto saving = [self, attempt] {
        if (self && !attempt->overlay) attempt->overlay = ExitSavingOverlay::showOver(self->window());
    };
    const int round = ++attempt->round;
    AppExit::saveBeforeExit(this, saving, [self, attempt, round](AppExit::ExitSave outcome) {
        if (!self || self->attempt_ != attempt || attempt->round != round) return;
        if (outcome == AppExit::ExitSave::saved) {
            attempt->saved = true;
            // A save that took too long may end while its question shows: the design is on disk, so
            // the question goes and the program ends as after a save in time.
            if (attempt->question) {
                L::i(QStringLiteral("退出前保存工程在询问时完成"));
                DialogMixin::closeDialogIf(attempt->question);
            }
            self->endOnceDone(attempt);
            return;
        }
        // One that fails after its question came leaves the question as it is.
        if (attempt->question) {
            L::w(QStringLiteral("退出前保存工程在询问时失败"));
            return;
        }
        // The edit is not on disk: the user says what happens to it, never the program alone.
        delete attempt->overlay;
        self->askAfterFailedSave(attempt, outcome == AppExit::ExitSave::noAnswer);
    });
}

void Kestrix::askAfterFailedSave(const std::shared_ptr<LeaveAttempt>& attempt, bool noAnswer) {
    auto* question = new ExitSaveQuestion(noAnswer);
    attempt->question = question;
    DialogExtension::DialogOptions options;
    options.keepAbove = true;
    // A tap beside it must not decide; Esc, which closes any dialog, goes back to the design.
    options.barrierDismissible = false;
    QPointer<Kestrix> self(this);
    DialogExtension::showWidgetDialog(this, question, options, [self, attempt](const QVariant& result) {
        attempt->question = nullptr;
        // Closed by the save's own late answer, which ends the program.
        if (!self || self->attempt_ != attempt || attempt->saved) return;
        const int choice = result.isValid() ? result.toInt() : int(ExitSaveQuestion::backToDesign);
        if (choice == ExitSaveQuestion::retry) {
            L::i(QStringLiteral("退出前保存工程失败, 重试"));
            self->saveForExit(attempt);
        } else if (choice == ExitSaveQuestion::leaveUnsaved) {
            L::w(QStringLiteral("退出前保存工程失败, 不保存退出"));
            attempt->saved = true;
            self->endOnceDone(attempt);
        } else {
            L::i(QStringLiteral("退出前保存工程失败, 返回设计"));
            self->attempt_.reset();
            self->leaving_ = false;
        }
    });
}

void Kestrix::endOnceDone(const std::shared_ptr<LeaveAttempt>& attempt) {
    if (attempt_ != attempt || !attempt->saved || !attempt->stopped || attempt->ended) return;
    attempt->ended = true;
    exitHook()(0);
}

}  // namespace kx
