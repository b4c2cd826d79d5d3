#pragma once

#include <functional>

#include "design/host/design_host.h"
#include "design/tests/fake_design_dialogs.h"
#include "design/tests/fake_design_engraver_link.h"

namespace kx::test {

// The whole design host for tests that make a page or its layout: the fake dialogs and engraver,
// and the panels. A panel left unset is none; with `realScreens` the design's own panels stand in
// for the unset ones, and open their dialogs through the fake's. A screen that needs one piece
// only is tested with that piece's fake.
class FakeDesignHost : public FakeDesignDialogs, public FakeDesignEngraverLink {
public:
    std::function<QWidget*(KXProduct&, QWidget*)> basicsBarView;
    std::function<QWidget*(KXProduct&, PropertyRowKind, QWidget*)> propertyRowView;
    std::function<QWidget*(KXProduct&, QWidget*)> layerPanelView;
    std::function<QWidget*(KXProduct&, QWidget*)> imageFilterAdjustmentView;
    std::function<QList<QWidget*>(KXProduct&)> chromeTriggerViews;

    // The page and its layout take the three pieces; this answers them all.
    operator DesignHost() { return {*this, *this, *this}; }

    QWidget* basicsBar(KXProduct& product, QWidget* parent) override {
        if (basicsBarView) return basicsBarView(product, parent);
        return realScreens ? DesignScreens::basicsBar(product, parent) : nullptr;
    }
    QWidget* propertyRow(KXProduct& product, PropertyRowKind kind, QWidget* parent) override {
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
        return realScreens ? DesignScreens::chromeTriggers(product) : QList<QWidget*>{};
    }
};

}  // namespace kx::test
