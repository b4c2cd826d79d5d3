#pragma once

#include "design/engrave/engrave_session.h"
#include "design/workspace/design_host.h"

namespace kx {

// The design page's own panels and dialogs: the basics bar with the chrome's buttons, the property
// rows, the layer panel, the filter card, the arrangement, text, setting and add-text dialogs and
// the doodle board; the album opens the platform's file picker, the engraving layer opens over the
// session and the engraver is the product's device model. What lives above the design page stays
// for the application to give.
class DesignScreens : public DesignHost {
public:
    QWidget* basicsBar(KXProduct& product, QWidget* parent) override;
    QWidget* propertyRow(KXProduct& product, PropertyRowKind kind, QWidget* parent) override;
    QWidget* layerPanel(KXProduct& product, QWidget* parent) override;
    QWidget* imageFilterAdjustment(KXProduct& product, QWidget* parent) override;
    QList<QWidget*> chromeTriggers(KXProduct& product) override;

    void openArrangeDialog(QWidget* context, CanvasDelegate& canvas) override;
    void openAlignDialog(QWidget* context, CanvasDelegate& canvas) override;
    void openAverageDialog(QWidget* context, CanvasDelegate& canvas) override;
    void openMergeDialog(QWidget* context, KXProduct& product) override;
    void openTextFontsDialog(QWidget* context, CanvasDelegate& canvas) override;
    void openTextStyleDialog(QWidget* context, CanvasDelegate& canvas) override;
    void openTextAlignDialog(QWidget* context, CanvasDelegate& canvas) override;
    void openTextCurvatureDialog(QWidget* context, CanvasDelegate& canvas) override;
    void settingDialog(KXProduct& product, QWidget* context) override;
    QFuture<std::optional<QVariantMap>> addTextDialog(QWidget* context, CanvasDelegate& canvas,
                                                      const QString& text, qint64 mtype) override;
    QFuture<std::optional<QByteArray>> showDoodleDialog(QWidget* context) override;
    QFuture<QStringList> pickFiles(QWidget* context) override;

    void openEngraveingLayer(KXProduct& product, QWidget* context) override;

    DeviceConnectState connectState(KXProduct& product) override;
    QFuture<void> sendCommand(KXProduct& product, CommandType type,
                              const QList<int>& parameters = {}) override;
    DeviceModel* deviceModel(KXProduct& product) override;
    EngraveSession& engraveSession() override { return engraveSession_; }

private:
    // Made with the host, which the program makes once beside its one product.
    EngraveSession engraveSession_;
};

}  // namespace kx
