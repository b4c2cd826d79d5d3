/*
 * Plays the design's host in one object: it builds the panels, opens the dialogs and answers for
 * the engraver. A call goes to the test's handler if one is set. Without one, the panels and many
 * dialogs look at the realScreens switch and end in a neutral result when it is off, while the
 * engraver calls, the file picker and the doodle board go straight to the base class. Nothing is
 * cached between calls, so the members decide anew whenever the design asks.
 */
#pragma once

#include <QPromise>
#include <functional>
#include <optional>

#include "design/content/design_screens.h"

namespace kx::test {

// A design host for tests. A test sets only the answers it watches; anything left unset does
// nothing: no panel, no dialog, a dialog that is never answered, an oversize question answered
// with none. With `realScreens` the design's own panels and dialogs stand in for the unset ones.
// The album's picker, the doodle board and the engraver fall back to the real ones unless set; the
// engraving session is the host's own.
class FakeDesignHost : public DesignScreens {
public:
    // Turning it on later affects the calls made from then on; a panel that was already asked for
    // is not built again by the change.
    bool realScreens = false;

    // The view handlers get the parent the caller named and return a widget. The host passes that
    // widget on and keeps no pointer to it, so ownership is settled between handler and caller.
    std::function<QWidget*(KXProduct&, QWidget*)> basicsBarView;
    std::function<QWidget*(KXProduct&, PropertyRowKind, QWidget*)> propertyRowView;
    std::function<QWidget*(KXProduct&, QWidget*)> layerPanelView;
    std::function<QWidget*(KXProduct&, QWidget*)> imageFilterAdjustmentView;
    // Gets no parent, unlike the other view handlers, so the call itself gives it nothing to
    // attach its widgets to.
    std::function<QList<QWidget*>(KXProduct&)> chromeTriggerViews;
    std::function<void(KXProduct&, QWidget*)> onSettingDialog;
    std::function<QFuture<std::optional<QVariantMap>>(QWidget*, CanvasDelegate&, const QString&, qint64)>
        onAddTextDialog;
    std::function<QFuture<std::optional<QByteArray>>(QWidget*)> onShowDoodleDialog;
    std::function<QFuture<QStringList>(QWidget*)> onPickFiles;
    std::function<QFuture<void>(QWidget*)> onConnectDevice;
    std::function<void(KXProduct&, QWidget*)> onOpenEngraveingLayer;
    std::function<QFuture<std::optional<int>>(QWidget*)> onInputObjectSize;
    std::function<void(QWidget*, std::function<void(std::optional<bool>)>)> onAskOversize;
    std::function<QFuture<std::optional<ChosenMaterial>>(QWidget*)> onPushLocalMaterialsPage;
    // The three engraver handlers are not told which product asks. A test with several products
    // gets the same handler for all of them.
    std::function<DeviceConnectState()> onConnectState;
    std::function<QFuture<void>(CommandType, const QList<int>&)> onSendCommand;
    std::function<DeviceModel*()> onDeviceModel;

    QWidget* basicsBar(KXProduct& product, QWidget* parent) override {
        // A set handler has the last word even when it returns null: that null is passed on and
        // the real bar is not built in its place.
        if (basicsBarView) return basicsBarView(product, parent);
        // Null means that there is no panel, so code that asks this host for one must cope with
        // getting none.
        return realScreens ? DesignScreens::basicsBar(product, parent) : nullptr;
    }
    QWidget* propertyRow(KXProduct& product, PropertyRowKind kind, QWidget* parent) override {
        // One handler serves all the row kinds and has to look at kind to tell them apart.
        if (propertyRowView) return propertyRowView(product, kind, parent);
        return realScreens ? DesignScreens::propertyRow(product, kind, parent) : nullptr;
    }
    QWidget* layerPanel(KXProduct& product, QWidget* parent) override {
        if (layerPanelView) return layerPanelView(product, parent);
        return realScreens ? DesignScreens::layerPanel(product, parent) : nullptr;
    }
    QWidget* imageFilterAdjustment(KXProduct& product, QWidget* parent) override {
        if (imageFilterAdjustmentView) return imageFilterAdjustmentView(product, parent);
        return realScreens ? DesignScreens::imageFilterAdjustment(product, parent) : nullptr;
    }
    QList<QWidget*> chromeTriggers(KXProduct& product) override {
        if (chromeTriggerViews) return chromeTriggerViews(product);
        // With the switch off the list is empty and holds no null entries, so a caller can loop
        // over it without a check.
        return realScreens ? DesignScreens::chromeTriggers(product) : QList<QWidget*>{};
    }

    // The arranging, merging and text style dialogs follow the switch alone. With it off the
    // request is dropped silently, and a test sees no dialog and no change made by one.
    void openArrangeDialog(QWidget* context, CanvasDelegate& canvas) override {
        if (realScreens) DesignScreens::openArrangeDialog(context, canvas);
    }
    void openAlignDialog(QWidget* context, CanvasDelegate& canvas) override {
        if (realScreens) DesignScreens::openAlignDialog(context, canvas);
    }
    void openAverageDialog(QWidget* context, CanvasDelegate& canvas) override {
        if (realScreens) DesignScreens::openAverageDialog(context, canvas);
    }
    void openMergeDialog(QWidget* context, KXProduct& product) override {
        if (realScreens) DesignScreens::openMergeDialog(context, product);
    }
    void openTextFontsDialog(QWidget* context, CanvasDelegate& canvas) override {
        if (realScreens) DesignScreens::openTextFontsDialog(context, canvas);
    }
    void openTextStyleDialog(QWidget* context, CanvasDelegate& canvas) override {
        if (realScreens) DesignScreens::openTextStyleDialog(context, canvas);
    }
    void openTextAlignDialog(QWidget* context, CanvasDelegate& canvas) override {
        if (realScreens) DesignScreens::openTextAlignDialog(context, canvas);
    }
    void openTextCurvatureDialog(QWidget* context, CanvasDelegate& canvas) override {
        if (realScreens) DesignScreens::openTextCurvatureDialog(context, canvas);
    }
    void settingDialog(KXProduct& product, QWidget* context) override {
        // Either the handler or the real dialog runs, not both, so a test that only counts the
        // calls also keeps the dialog from opening.
        if (onSettingDialog) {
            onSettingDialog(product, context);
        } else if (realScreens) {
            DesignScreens::settingDialog(product, context);
        }
    }
    QFuture<std::optional<QVariantMap>> addTextDialog(QWidget* context, CanvasDelegate& canvas,
                                                      const QString& text, qint64 mtype) override {
        if (onAddTextDialog) return onAddTextDialog(context, canvas, text, mtype);
        if (realScreens) return DesignScreens::addTextDialog(context, canvas, text, mtype);
        // The cancelled future keeps code chained with then() from running, as if the user had
        // left the dialog standing.
        return never<std::optional<QVariantMap>>();
    }
    QFuture<std::optional<QByteArray>> showDoodleDialog(QWidget* context) override {
        // Falls back to the real board whatever realScreens says; a test that must not open it has
        // to set the handler.
        return onShowDoodleDialog ? onShowDoodleDialog(context) : DesignScreens::showDoodleDialog(context);
    }
    QFuture<QStringList> pickFiles(QWidget* context) override {
        return onPickFiles ? onPickFiles(context) : DesignScreens::pickFiles(context);
    }

    // Has no real fallback: with realScreens on and no handler the future is still a cancelled
    // one.
    QFuture<void> connectDevice(QWidget* context) override {
        return onConnectDevice ? onConnectDevice(context) : never<void>();
    }
    void openEngraveingLayer(KXProduct& product, QWidget* context) override {
        // With neither a handler nor the switch nothing opens, and the caller gets no sign of it
        // since the method returns nothing.
        if (onOpenEngraveingLayer) {
            onOpenEngraveingLayer(product, context);
        } else if (realScreens) {
            DesignScreens::openEngraveingLayer(product, context);
        }
    }
    QFuture<std::optional<int>> inputObjectSize(QWidget* context) override {
        return onInputObjectSize ? onInputObjectSize(context) : never<std::optional<int>>();
    }
    void askOversize(QWidget* context, std::function<void(std::optional<bool>)> answer) override {
        if (onAskOversize) {
            // The callback is moved into the handler and the host keeps no copy, so from here on
            // the handler alone can answer.
            onAskOversize(context, std::move(answer));
        } else {
            // Answers inside the call itself, so the caller's code after askOversize runs when the
            // answer has already been dealt with.
            answer(std::nullopt);
        }
    }
    QFuture<std::optional<ChosenMaterial>> pushLocalMaterialsPage(QWidget* context) override {
        if (onPushLocalMaterialsPage) return onPushLocalMaterialsPage(context);
        // Already finished with an empty optional, so chained code runs and takes the path for no
        // material chosen. A cancelled future would skip that code.
        return QtFuture::makeReadyFuture(std::optional<ChosenMaterial>());
    }

    DeviceConnectState connectState(KXProduct& product) override {
        // The switch does not matter for the engraver: without a handler the base class is asked
        // for the product's own state.
        return onConnectState ? onConnectState() : DesignScreens::connectState(product);
    }
    // C++ takes a default argument from the static type of the call, so a caller that leaves
    // parameters out through another type gets that type's default. The handler sees the list that
    // results.
    QFuture<void> sendCommand(KXProduct& product, CommandType type,
                              const QList<int>& parameters = {}) override {
        return onSendCommand ? onSendCommand(type, parameters)
                             : DesignScreens::sendCommand(product, type, parameters);
    }
    DeviceModel* deviceModel(KXProduct& product) override {
        return onDeviceModel ? onDeviceModel() : DesignScreens::deviceModel(product);
    }

private:
    // A dialog nobody answers: its future is cancelled, so nothing waiting on it runs.
    template <class T>
    static QFuture<T> never() {
        // Leaving the function destroys the promise before finish() was called, and its destructor
        // cancels and finishes the future. There is no result in it, so a caller must not ask for
        // result().
        QPromise<T> promise;
        promise.start();
        return promise.future();
    }
};

}  // namespace kx::test
