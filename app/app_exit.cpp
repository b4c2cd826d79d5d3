#include "app/app_exit.h"

#include <QFuture>
#include <QTimer>
#include <memory>

#include "design/engrave/engrave_phase.h"
#include "design/engrave/engrave_type.h"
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

void leave(DeviceModel* model, QObject* context, std::function<void()> done) {
    saveDesignBeforeExit(CreationMixin::tqProduct());
    if (!isJobRunning(model)) {
        done();
        return;
    }
    L::i(QStringLiteral("退出应用: 停止正在进行的雕刻"));
    // Once: whichever comes first, the written reset or the end of the wait.
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    auto once = [finish] {
        if (!*finish) return;
        auto run = std::move(*finish);
        *finish = nullptr;
        run();
    };
    QTimer::singleShot(kStopWriteWaitMs, context, once);
    model->sendCommand(CommandType::ACTION_STOP_SEND_FILE);
    QFuture<void> reset = model->sendCommand(CommandType::ACTION_ENGRAVE_RESET);
    EngravePhase::set(EngraveType::exited);
    reset.then(context, once).onFailed(context, [once](const std::exception& e) {
        L::e(QStringLiteral("退出时复位失败: ") + QString::fromUtf8(e.what()));
        once();
    });
}

}  // namespace kx::AppExit
