#pragma once

#include "design/host/design_dialogs.h"
#include "design/host/design_panels.h"

namespace kx {

// The design page's own panels and dialogs: the basics bar with the chrome's buttons, the property
// rows, the layer panel, the filter card, the arrangement, text, setting and add-text dialogs and
// the doodle board and the engraving layer; the album opens the platform's file picker. The panels
// open their dialogs through this object, so a host derived from it answers for them too. The
// dialogs that live above the design page stay for the application to give.
class DesignScreens : public DesignPanels, public DesignDialogs {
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
    void openEngraveingLayer(KXProduct& product, QWidget* context, DesignEngraverLink& engraver) override;
};

}  // namespace kx
