#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "design/engrave/engrave_clock.h"
#include "design/engrave/engrave_device.h"
#include "design/engrave/engrave_phase_machine.h"
#include "design/engrave/job_gcode_assembler.h"
#include "project/bean/laser_options_bean.h"
#include "project/bean/materials_quality_bean.h"

namespace kx {

class DesignDialogs;
class DesignEngraverLink;
class DialogPageRoute;
class EngraveSession;
class KXProduct;

// Shows the engraving layer over the context's window, for the engraver's session as the caller left
// it: a new job opened, or a running or held one joined.
DialogPageRoute* showEngraveingLayer(QWidget* context, KXProduct& product, DesignDialogs& dialogs,
                                     DesignEngraverLink& engraver);

// The right-hand panel through which one job goes from its laser parameters to its end: a view
// over the phase machine.
class EngraveingLayer : public QWidget {
    Q_OBJECT
public:
    EngraveingLayer(KXProduct& product, DesignDialogs& dialogs, DesignEngraverLink& engraver,
                    QWidget* parent = nullptr);
    ~EngraveingLayer() override;

    EngravePhaseMachine& machine() { return *machine_; }
    const QString& materialSelect() const { return materialSelect_; }
    // The panel's content as it stands after the pending refresh.
    QWidget* body() const { return body_; }
    void refreshNow();

private:
    void scheduleRefresh();
    void rebuild();
    QWidget* buildParameterView();
    QWidget* buildEngravingView(EngraveType type);
    QWidget* numberRow(const QString& title, const QString& label, int value, int minValue, int maxValue,
                       const QString& unit, std::function<void(int)> apply);
    // The laser layer at the index a build settled; null when there is none.
    LaserOptionsBean* layerAt(int index);
    void saveOptions();
    void onJobEnded();

    KXProduct& product_;
    DesignDialogs& dialogs_;
    DesignEngraverLink& engraver_;
    EngraveSession& session_;
    QtEngraveClock clock_;
    std::unique_ptr<EngraveDevice> device_;
    std::unique_ptr<JobGcodeAssembler> assembler_;
    std::unique_ptr<EngravePhaseMachine> machine_;

    QList<LaserOptionsBean> laserOptionsList_;
    // The laser layer whose parameters show: read from the store once, then the user's choice, as
    // each build settles it. The store keeps it for the next start when it can; a write it refuses
    // must not part the highlighted layer from the rows below it, so nothing reads it back.
    int layerIndex_ = 0;
    QList<MaterialsQualityBean> materialsList_;
    QString materialSelect_ = QStringLiteral("-1");
    QWidget* body_ = nullptr;
    bool refreshPending_ = false;
};

}  // namespace kx
