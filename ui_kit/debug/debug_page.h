#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace kx {

// Process-wide lists where start-up registers extra debug information: views and texts to copy.
// They only grow; no page of the program shows them.
class DebugPage {
public:
    using WidgetBuilder = std::function<QWidget*(QWidget* context)>;
    using CopyStringBuilder = std::function<QString(QWidget* context)>;

    static std::vector<WidgetBuilder>& debugLastWidgetBuilderList();
    static std::vector<CopyStringBuilder>& debugLastCopyStringBuilderList();

    // Fills the foundation's debug-information hook: once consent is given, the package, device
    // and settings information join the lists. Call it once at start-up.
    static void installDebugLastInfoHook();
    // What the hook appends, given the information already read.
    static void appendDebugLastInfo(const QString& packageInfoText, const QString& copyHead,
                                    const QString& deviceInfoText, const QString& settingText);
};

}  // namespace kx
