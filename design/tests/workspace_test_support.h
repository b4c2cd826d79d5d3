#pragma once

#include <gtest/gtest.h>

#include <QPromise>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/tests/fake_design_host.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "design/workspace/hot_key_manager.h"
#include "device/device_model.h"
#include "device/tests/tq_status_fixture.h"
#include "device/tq_helper.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/file_folders.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/product/kx_product.h"
#include "test_support/test_app.h"

namespace kx::test {

struct SentCommand {
    CommandType type;
    QList<int> parameters;
};

inline QFuture<void> doneFuture() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// A rectangle of the given place and size in millimetres, bound to its record.
inline std::shared_ptr<KXPathElement> mmRect(double left, double top, double width, double height,
                                             int paintStyle = 0, qint64 mtype = ElementKind::rectangle) {
    ElementBean bean;
    bean.mtype = mtype;
    bean.left = left;
    bean.top = top;
    bean.width = width;
    bean.height = height;
    bean.paintStyle = paintStyle;
    auto element = std::make_shared<KXPathElement>();
    element->initElementFromBean(bean);
    return element;
}

inline double mmOf(double logical) {
    return UnitNumEx::toMmFromDp(logical);
}

// The process-wide product on a clean slate, a key-value store and file folder of the test's own,
// and a fake design host: the engraver link answers `connectState` and records what is sent to it.
class WorkspaceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(folder_.isValid());
        previousFolder_ = fileDirectory();
        setFileDirectoryForTesting(folder_.path());
        initQvs();
        host.onConnectState = [this] { return connectState; };
        host.onSendCommand = [this](CommandType type, const QList<int>& parameters) {
            sent.push_back({type, parameters});
            return doneFuture();
        };
        host.onDeviceModel = [this] { return &deviceModel; };
        test::TqStatusFixture::reset();
        resetProduct();
    }

    void TearDown() override {
        HotKeyManager::instance().unregisterAll();
        resetProduct();
        // The layout's controller outlives the test in the process-wide product; its host does not.
        product().setLayoutController(nullptr);
        test::TqStatusFixture::reset();
        QvsBox::instance().close();
        setFileDirectoryForTesting(previousFolder_);
    }

    static KXProduct& product() { return CreationMixin::tqProduct(); }
    static CanvasDelegate& delegate() { return product().canvasDelegate(); }
    static CanvasElementManager& elements() { return delegate().canvasElementManager(); }

    static void resetProduct() {
        auto& d = delegate();
        d.canvasElementManager().clearSelectedElement();
        d.canvasElementManager().resetElementList({});
        d.isElementPropertyChanged = false;
        d.isElementListChanged = false;
        d.isDragMode = false;
        d.isCtrlPressed = false;
        d.enableKeyboardEdit = true;
        product().canvasProject().projectBean.reset();
        product().canvasProject().projectPath.reset();
        product().refreshParent = nullptr;
    }

    std::vector<CommandType> sentTypes() const {
        std::vector<CommandType> types;
        for (const auto& c : sent) types.push_back(c.type);
        return types;
    }
    // The parameters of the last command of the kind, empty when none was sent.
    QList<int> lastSent(CommandType type) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->type == type) return it->parameters;
        return {};
    }
    int countSent(CommandType type) const {
        return int(std::count_if(sent.begin(), sent.end(), [type](const auto& c) { return c.type == type; }));
    }

    FakeDesignHost host;
    // What the screens ask of the engraver's status goes to a model of its own, never connected.
    DeviceModel deviceModel;
    DeviceConnectState connectState = DeviceConnectState::connected;
    std::vector<SentCommand> sent;

private:
    QTemporaryDir folder_;
    QString previousFolder_;
};

}  // namespace kx::test
