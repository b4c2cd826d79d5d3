/*
 * Lets a test decide what happens when the design asks for a dialog. Where an override has a
 * handler member, a set handler gets the call and its result is passed on unchanged. Otherwise the
 * override goes to the base class or gives a neutral result, depending on the call and, for many
 * of them, on one switch. The base is called by its qualified name, so the call does not come back
 * into the override. The members are read at the moment of the call, so a test can change them
 * between two steps.
 */
#pragma once

#include <QPromise>
#include <functional>
#include <optional>

#include "design/content/design_screens.h"

namespace kx::test {

// The design's dialogs for tests. A test sets only the answers it watches; anything left unset
// does nothing: no dialog, a dialog that is never answered, an oversize question answered with
// none. With `realScreens` the design's own dialogs stand in for the unset ones. The album's
// picker and the doodle board fall back to the real ones unless set. Being the design's screens,
// it also builds the real panels, which then open their dialogs here.
class FakeDesignDialogs : public DesignScreens {
public:
    // A set handler wins over this switch, so a test can turn the real dialogs on and still answer
    // one of them itself.
    bool realScreens = false;

    std::function<void(KXProduct&, QWidget*)> onSettingDialog;
    std::function<QFuture<std::optional<QVariantMap>>(QWidget*, CanvasDelegate&, const QString&, qint64)>
        onAddTextDialog;
    std::function<QFuture<std::optional<QByteArray>>(QWidget*)> onShowDoodleDialog;
    std::function<QFuture<QStringList>(QWidget*)> onPickFiles;
    std::function<QFuture<void>(QWidget*)> onConnectDevice;
    // The engraver passed to the override is not handed on; a handler sees just the product and
    // the context widget.
    std::function<void(KXProduct&, QWidget*)> onOpenEngraveingLayer;
    std::function<QFuture<std::optional<int>>(QWidget*)> onInputObjectSize;
    // A set handler takes over the duty to answer: it must run the callback itself, at once or
    // later, as the override does not do so for it.
    std::function<void(QWidget*, std::function<void(std::optional<bool>)>)> onAskOversize;
    std::function<QFuture<std::optional<ChosenMaterial>>(QWidget*)> onPushLocalMaterialsPage;

    // This and the other arranging, merging and text style dialogs have no handler. The switch
    // alone decides, and with it off the call returns without touching the canvas or product.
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
        if (onSettingDialog) {
            onSettingDialog(product, context);
        } else if (realScreens) {
            DesignScreens::settingDialog(product, context);
        }
    }
    QFuture<std::optional<QVariantMap>> addTextDialog(QWidget* context, CanvasDelegate& canvas,
                                                      const QString& text, qint64 mtype) override {
        // The order matters: handler, then real dialog, then a cancelled future. Code chained with
        // then() on that last future does not run, so no text is added.
        if (onAddTextDialog) return onAddTextDialog(context, canvas, text, mtype);
        if (realScreens) return DesignScreens::addTextDialog(context, canvas, text, mtype);
        return never<std::optional<QVariantMap>>();
    }
    QFuture<std::optional<QByteArray>> showDoodleDialog(QWidget* context) override {
        // The switch is not consulted here, so without a handler the real board opens even when
        // realScreens is false.
        return onShowDoodleDialog ? onShowDoodleDialog(context) : DesignScreens::showDoodleDialog(context);
    }
    QFuture<QStringList> pickFiles(QWidget* context) override {
        return onPickFiles ? onPickFiles(context) : DesignScreens::pickFiles(context);
    }

    // The switch plays no part here: without a handler the future is cancelled even with
    // realScreens on, so a test that needs a connection must set one.
    QFuture<void> connectDevice(QWidget* context) override {
        return onConnectDevice ? onConnectDevice(context) : never<void>();
    }
    void openEngraveingLayer(KXProduct& product, QWidget* context, DesignEngraverLink& engraver) override {
        if (onOpenEngraveingLayer) {
            onOpenEngraveingLayer(product, context);
        } else if (realScreens) {
            DesignScreens::openEngraveingLayer(product, context, engraver);
        }
    }
    QFuture<std::optional<int>> inputObjectSize(QWidget* context) override {
        return onInputObjectSize ? onInputObjectSize(context) : never<std::optional<int>>();
    }
    void askOversize(QWidget* context, std::function<void(std::optional<bool>)> answer) override {
        if (onAskOversize) {
            onAskOversize(context, std::move(answer));
        } else {
            // The callback runs before askOversize returns, so the caller must have its state
            // ready when it makes the call.
            answer(std::nullopt);
        }
    }
    QFuture<std::optional<ChosenMaterial>> pushLocalMaterialsPage(QWidget* context) override {
        if (onPushLocalMaterialsPage) return onPushLocalMaterialsPage(context);
        // A finished future that holds an empty optional. Unlike with never(), chained code does
        // run and sees that no material was chosen.
        return QtFuture::makeReadyFuture(std::optional<ChosenMaterial>());
    }

private:
    // A dialog nobody answers: its future is cancelled, so nothing waiting on it runs.
    template <class T>
    static QFuture<T> never() {
        // The promise is local and is destroyed without finish() having been called; its
        // destructor then cancels and finishes the future. Such a future holds no result, so
        // result() must not be asked of it.
        QPromise<T> promise;
        promise.start();
        return promise.future();
    }
};

}  // namespace kx::test
