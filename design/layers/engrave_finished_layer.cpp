/*
 * Builds the summary panel shown when a job has ended and decides what its one large button does.
 * The constructor measures the current canvas selection, reads the laser layers from the project
 * record and lays out tiles, rows and button once; nothing is refreshed later, so the selection
 * must be in place before the panel is made. The button goes through onAction, which asks the user
 * first when the engraver is not connected, and both ways end in onPressed. That closes the panel
 * and, for another run, opens a new job in the shared engrave session before the engraving panel
 * is shown.
 */
#include "design/layers/engrave_finished_layer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/controls/engrave_widgets.h"
#include "design/dialogs/device_disconnect_dialog.h"
#include "design/engrave/engrave_presets.h"
#include "design/engrave/engrave_session.h"
#include "design/engrave/job_gcode_assembler.h"
#include "design/host/design_dialogs.h"
#include "design/host/design_engraver_link.h"
#include "design/layers/engraveing_layer.h"
#include "device/device_model.h"
#include "foundation/log/l.h"
#include "foundation/time/time_ex.h"
#include "foundation/units/unit_num_ex.h"
#include "project/product/kx_product.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/dialog/show_widget_dialog.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

using namespace EngraveWidgets;

namespace {

// A missing device model counts as not connected, so the caller needs no null check of its own.
bool deviceConnected(KXProduct& product, DesignEngraverLink& engraver) {
    const DeviceModel* model = engraver.deviceModel(product);
    return model && model->isConnected();
}

QWidget* summaryTile(Glyph kind, const QString& text) {
    auto* tile = new QWidget;
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(glyph(kind, 28), 0, Qt::AlignHCenter);
    // setAlignment belongs to QLabel, so the cast relies on label() building one; a static_cast
    // does not check it.
    auto* caption = static_cast<QLabel*>(label(text, 14, QColor(kTextGrey), true));
    caption->setAlignment(Qt::AlignCenter);
    caption->setObjectName(QStringLiteral("summary"));
    layout->addWidget(caption);
    return tile;
}

}  // namespace

DialogPageRoute* showEngraveFinishedLayer(QWidget* context, KXProduct& product, DesignDialogs& dialogs,
                                          DesignEngraverLink& engraver) {
    return DialogExtension::showWidgetDialog(context, new EngraveFinishedLayer(product, dialogs, engraver));
}

EngraveFinishedLayer::EngraveFinishedLayer(KXProduct& product, DesignDialogs& dialogs,
                                           DesignEngraverLink& engraver, QWidget* parent)
    : QWidget(parent), product_(product), dialogs_(dialogs), engraver_(engraver) {
    const auto bounds =
        product.canvasDelegate().canvasElementManager().canvasElementControlManager().selectBounds();
    if (bounds) {
        // Bounds are in canvas units. Dividing by the units in one millimetre gives millimetres:
        // at 4 units per mm, a width of 320 is 80 mm.
        const double dpPerMm = UnitNumEx::toDpFromMm(1);
        width_ = JobGcodeMath::intPart(bounds->width() / dpPerMm);
        height_ = JobGcodeMath::intPart(bounds->height() / dpPerMm);
        if (product.canvasProject().projectBean) {
            laserOptionsList_ =
                product.canvasProject().projectBean->laserOptionsList().value_or(QList<LaserOptionsBean>());
        }
        L::i(QStringLiteral("EngraveFinishedLayer layerCount:%1, Width:%2, Height:%3")
                 .arg(laserOptionsList_.size())
                 .arg(width_)
                 .arg(height_));
    }

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(12);
    QPointer<EngraveFinishedLayer> self(this);
    layout->addWidget(titleRow(TQModule::exit(), TQModule::laserCompleted(), [self] {
        if (self) DialogMixin::closeDialogIf(self);
    }));

    auto* tiles = new QWidget;
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->addWidget(summaryTile(Glyph::book, QStringLiteral("M16")), 1);
    tileRow->addWidget(summaryTile(Glyph::ruler, QStringLiteral("%1*%2MM").arg(width_).arg(height_)), 1);
    // The time is worked out once, as the panel is built, so the tile does not run on while the
    // panel stays open.
    tileRow->addWidget(
        summaryTile(Glyph::alarm, EngravePresets::elapsedText(nowTimestamp() -
                                                              engraver_.engraveSession().engraveStartTime())),
        1);
    layout->addWidget(tiles);

    // The list is filled only after bounds and a project record were found, so past this test
    // projectBean can be dereferenced.
    if (!laserOptionsList_.isEmpty()) {
        const auto options =
            product.canvasProject().projectBean->laserOptionsList().value_or(QList<LaserOptionsBean>());
        // The outer loop fixes the order of the rows: with picture stored before line, the line
        // row still comes first. A layer with another id, or with bSelect at 0 or below, gets no
        // row.
        for (const char* id : {kLayerLine, kLayerFill, kLayerPicture}) {
            for (const LaserOptionsBean& o : options) {
                if (o.layerId != QLatin1String(id) || o.bSelect <= 0) continue;
                L::i(QStringLiteral("雕刻图层信息:") + EngravePresets::layerLogText(o));
                layout->addWidget(buildLayerRow(o));
            }
        }
    }
    layout->addStretch(1);
    // Without a selection width_ stays 0, and the button then reads and acts as the way out
    // instead of a repeat.
    layout->addWidget(primaryButton(width_ != 0 ? TQModule::laserAgain() : TQModule::exitEngrave(), [self] {
        if (self) self->onAction();
    }));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DialogMixin::buildRightColumnDialog({body}, 60));
}

QWidget* EngraveFinishedLayer::buildLayerRow(const LaserOptionsBean& options) {
    const QString id = options.layerId.value_or(QString());
    // The picture layer and a missing id both take the general layer name.
    const QString name = id == QLatin1String(kLayerLine)   ? TQModule::line()
                         : id == QLatin1String(kLayerFill) ? TQModule::fill()
                                                           : TQModule::layer();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("layerRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(label(name, 14, QColor(kTextGrey), true));
    layout->addStretch(1);
    // What the job ran at, with the same defaults for a layer that stores none.
    const JobLayerSettings ran = JobLayerSettings::from(options);
    const QStringList parts{TQModule::custom(), EngravePresets::resolutionText(ran.dpi),
                            QString::number(ran.power) + QLatin1Char('%'),
                            QString::number(ran.speed) + QStringLiteral("mm/s")};
    for (const QString& part : parts) {
        layout->addSpacing(10);
        layout->addWidget(label(part, 13));
    }
    // The #layerRow selector keeps the background on the row itself; a bare declaration would also
    // style the labels inside it.
    row->setStyleSheet(QStringLiteral("#layerRow{background:#F3EEE4;border-radius:8px;}"));
    row->setAttribute(Qt::WA_StyledBackground);
    return row;
}

void EngraveFinishedLayer::onAction() {
    if (!deviceConnected(product_, engraver_)) {
        // The dialog's answer may come when the panel is already gone, so the callback reaches it
        // through a guard.
        QPointer<EngraveFinishedLayer> self(this);
        DeviceDisconnectDialog::show(this, engraver_.deviceModel(product_), TQModule::exitEngrave(),
                                     [self](bool again) {
                                         if (self) self->onPressed(again);
                                     });
        return;
    }
    onPressed(width_ != 0);
}

void EngraveFinishedLayer::onPressed(bool again) {
    // Closing the dialog may destroy this panel, so what the next step needs is copied to locals
    // first and no member is touched after the close.
    QWidget* context = window();
    KXProduct& product = product_;
    DesignDialogs& dialogs = dialogs_;
    DesignEngraverLink& engraver = engraver_;
    DialogMixin::closeDialogIf(this);
    if (!again) return;
    // The new job must be opened before the layer: the engraving panel builds its first view from
    // the phase it finds in the session.
    engraver.engraveSession().openNewJob(nowTimestamp());
    dialogs.openEngraveingLayer(product, context, engraver);
}

}  // namespace kx
