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

// An exit save that fails, by an answer of none or by an exception, is logged and the program still
// ends: the stored design stays as last stored rather than the window refusing to close. `saved`
// runs on the UI thread once the save, and any save asked for before it, is on disk or has failed.
QFuture<void> saveBeforeExit(std::function<void()> saving) {
    try {
        QFuture<bool> save = saveDesignBeforeExit(CreationMixin::tqProduct());
        // Nothing to write: the end need not wait for the event loop.
        if (save.isFinished()) return QtFuture::makeReadyFuture();
        if (saving) saving();
        // Given the future, not its value: an exit save that failed still lets the program end.
        return save.then(QCoreApplication::instance(), [](QFuture<bool> done) {
            try {
                done.waitForFinished();
            } catch (const std::exception& e) {
                L::e(QStringLiteral("退出前保存工程失败: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                L::e(QStringLiteral("退出前保存工程失败"));
            }
        });
    } catch (const std::exception& e) {
        L::e(QStringLiteral("退出前保存工程失败: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        L::e(QStringLiteral("退出前保存工程失败"));
    }
    return QtFuture::makeReadyFuture();
}

}  // namespace

void leave(DeviceModel* model, EngraveSession& session, bool previewShown, QObject* context,
           std::function<void()> done, std::function<void()> saving) {
    // The end waits for the exit save and for the stop of whatever the engraver runs, which go out
    // side by side: the engraver stops at once, not once the design is written.
    struct Parts {
        int left = 1;
        std::function<void()> done;
    };
    auto parts = std::make_shared<Parts>(Parts{1, std::move(done)});
    const auto arrive = [parts, guard = QPointer<QObject>(context)] {
        if (--parts->left > 0 || !parts->done || !guard) return;
        auto run = std::move(parts->done);
        parts->done = nullptr;
        run();
    };
    if (isJobRunning(model)) {
        L::i(QStringLiteral("退出应用: 停止正在进行的雕刻"));
        ++parts->left;
        model->sendCommand(CommandType::ACTION_STOP_SEND_FILE);
        QFuture<void> reset = model->sendCommand(CommandType::ACTION_ENGRAVE_RESET);
        session.exit();
        whenWritten(reset, context, arrive);
    } else if (isPreviewRunning(model, previewShown)) {
        // Left tracing, the engraver would go on moving its weak laser round the frame.
        L::i(QStringLiteral("退出应用: 停止边框预览"));
        ++parts->left;
        whenWritten(model->sendCommand(CommandType::ACTION_ENGRAVE_PREVIEW_STOP), context, arrive);
    }
    QFuture<void> saved = saveBeforeExit(std::move(saving));
    if (saved.isFinished()) {
        arrive();
    } else {
        saved.then(QCoreApplication::instance(), arrive);
    }
}

}  // namespace kx::AppExit
