#pragma once

#include <QList>
#include <QWidget>

#include "project/bean/laser_options_bean.h"

namespace kx {

class DesignDialogs;
class DesignEngraverLink;
class DialogPageRoute;
class KXProduct;

DialogPageRoute* showEngraveFinishedLayer(QWidget* context, KXProduct& product, DesignDialogs& dialogs,
                                          DesignEngraverLink& engraver);

// The right-hand panel after a job: what was engraved, how long it took, and the way to engrave
// the same selection again or to leave.
class EngraveFinishedLayer : public QWidget {
    Q_OBJECT
public:
    EngraveFinishedLayer(KXProduct& product, DesignDialogs& dialogs, DesignEngraverLink& engraver,
                         QWidget* parent = nullptr);

    int selectionWidth() const { return width_; }
    int selectionHeight() const { return height_; }
    // Closes the layer; with again, a new engraving layer starts from the current selection.
    void onPressed(bool again);

private:
    QWidget* buildLayerRow(const LaserOptionsBean& options);
    void onAction();

    KXProduct& product_;
    DesignDialogs& dialogs_;
    DesignEngraverLink& engraver_;
    int width_ = 0;
    int height_ = 0;
    QList<LaserOptionsBean> laserOptionsList_;
};

}  // namespace kx
