#pragma once

#include "design/content/property_row_widget.h"

namespace kx {

class DesignDialogs;
class KXProduct;

// The row for several selected elements or one group: merge, group, ungroup, align, distribute.
class CanvasGroupEditWidget : public PropertyRowWidget {
    Q_OBJECT
public:
    CanvasGroupEditWidget(KXProduct& product, DesignDialogs& dialogs, QWidget* parent = nullptr);

protected:
    void build(QHBoxLayout* row) override;

private:
    KXProduct& product_;
    DesignDialogs& dialogs_;
};

}  // namespace kx
