#include "app/app_exit.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "design/engrave/engrave_session.h"
#include "design/workspace/kx_creation_page.h"
#include "device/device_model.h"
#include "device/tq_helper.h"
#include "foundation/log/l.h"
#include "foundation/util/future_ex.h"
#include "project/product/kx_product.h"

namespace kx::AppExit {

bool isJobRunning(const DeviceModel* model) {
    if (!model || !model->isConnected()) return false;
    return model->isSending || TqHelper::deviceState == DeviceState::DEVICE_STATE_ENGRAVE ||
           TqHelper::deviceState == DeviceState::DEVICE_STATE_HOLD_ENGRAVE;
}

bool isPreviewRunning(const DeviceModel* model, bool previewShown) {
    if (!model || !model->isConnected()) return false;
    return previewShown || TqHelper::deviceState == DeviceState::DEVICE_STATE_ENGRAVE_PREVIEW ||
           TqHelper::deviceState == DeviceState::DEVICE_STATE_HOLD_ENGRAVE_PREVIEW;
}

namespace {

// Calls done once the last command is written, or after kStopWriteWaitMs, whichever comes first.
void whenWritten(QFuture<void> written, QObject* context, std::function<void()> done) {
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    auto once = [finish, guard = QPointer<QObject>(context)] {
        if (!*finish || !guard) return;
        auto run = std::move(*finish);
        *finish = nullptr;
        run();
    };
    QTimer::singleShot(kStopWriteWaitMs, context, once);
    // The window goes once the wait is over, maybe before the write: the application, which
    // outlives the future, takes its end.
    QObject* app = QCoreApplication::instance();
    written.then(app, once).onFailed(app, [once](const std::exception& e) {
        L::e(QStringLiteral("退出时停止雕刻机失败: ") + QString::fromUtf8(e.what()));
        once();
    });
}

}  // namespace

TimerSource*& exitSaveTimers() {
    static TimerSource* timers = &defaultTimerSource();
    return timers;
}

void saveBeforeExit(QObject* context, std::function<void()> saving, std::function<void(ExitSave)> answered) {
    // The save's answer is told whenever it comes: after the end of the wait too, which the save's
    // answer cancels when it comes first.
    const auto tell = [guard = QPointer<QObject>(context), answered = std::move(answered)](ExitSave outcome) {
        if (guard) answered(outcome);
    };
    QFuture<bool> save;
    try {
        save = saveDesignBeforeExit(CreationMixin::tqProduct());
    } catch (const std::exception& e) {
        L::e(QStringLiteral("退出前保存工程失败: ") + QString::fromUtf8(e.what()));
        tell(ExitSave::failed);
        return;
    }
    // Nothing to write: the end need not wait for the event loop.
    if (save.isFinished() && save.resultCount() > 0 && save.result()) {
        tell(ExitSave::saved);
        return;
    }
    if (saving) saving();
    TimerHandle wait = exitSaveTimers()->start(kExitSaveWaitMs, [tell] {
        L::e(QStringLiteral("退出前保存工程未在限时内完成"));
        tell(ExitSave::noAnswer);
    });
    // The application, which outlives the future, takes the answer; a save that ended without one,
    // cancelled included, failed.
    FutureEx::handOver(
        save, QCoreApplication::instance(),
        [tell, wait](bool saved) mutable {
            wait.cancel();
            tell(saved ? ExitSave::saved : ExitSave::failed);
        },
        [tell, wait](const std::exception_ptr& error) mutable {
            wait.cancel();
            QString why = QStringLiteral("no answer");
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                why = QString::fromUtf8(e.what());
            } catch (...) {
                why = QStringLiteral("an unknown error");
            }
            L::e(QStringLiteral("退出前保存工程失败: ") + why);
            tell(ExitSave::failed);
        });
}

void stopEngraver(DeviceModel* model, EngraveSession& session, bool previewShown, QObject* context,
                  std::function<void()> stopped) {
    if (isJobRunning(model)) {
        L::i(QStringLiteral("退出应用: 停止正在进行的雕刻"));
        model->sendCommand(CommandType::ACTION_STOP_SEND_FILE);
        QFuture<void> reset = model->sendCommand(CommandType::ACTION_ENGRAVE_RESET);
        session.exit();
        whenWritten(reset, context, std::move(stopped));
    } else if (isPreviewRunning(model, previewShown)) {
        // Left tracing, the engraver would go on moving its weak laser round the frame.
        L::i(QStringLiteral("退出应用: 停止边框预览"));
        whenWritten(model->sendCommand(CommandType::ACTION_ENGRAVE_PREVIEW_STOP), context,
                    std::move(stopped));
    } else if (stopped) {
        stopped();
    }
}

}  // namespace kx::AppExit
