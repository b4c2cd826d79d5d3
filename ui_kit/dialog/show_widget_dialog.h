#pragma once

#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "foundation/nav/translation_type.h"

namespace kx {

class DialogPageRoute;

namespace DialogExtension {

struct DialogOptions {
    bool barrierDismissible = true;
    // Without one, the transition the view declares; a DialogMixin view declares translationFade.
    std::optional<TranslationType> type;
    // Stays above the dialogs that open after it while it is open (a question that the screens'
    // own panels must not cover).
    bool keepAbove = false;
};

// Shows the view as a dialog over the context's window and answers its route, whose closed()
// and result() give the value it closes with (none for the barrier, Esc or closeDialogIf).
// onResult, when given, gets that value once. A context that is gone shows nothing: the answer
// is null and onResult gets none at once.
DialogPageRoute* showWidgetDialog(QWidget* context, QWidget* view, DialogOptions options = {},
                                  std::function<void(const QVariant&)> onResult = {});

}  // namespace DialogExtension

}  // namespace kx
