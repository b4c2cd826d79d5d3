#pragma once

#include <QFuture>
#include <QStringList>
#include <optional>

#include "app/materials_bean.h"
#include "foundation/platform/file_picker.h"

class QWidget;

namespace kx {

class EngraveSession;

// What the design page is opened with from the home page: nothing, files picked from the disk, or
// one built-in material.
struct CreationRequest {
    QStringList filePaths;
    MaterialsBeanPtr material;
};

// Where the shell reaches screens that are built elsewhere. The root view is made with one and
// hands it to the home page.
class ShellHost {
public:
    virtual ~ShellHost() = default;

    // The design page for a request, pushed on the application's navigator.
    virtual QWidget* creationPage(const CreationRequest& request) = 0;
    // The page shown inside the settings dialog opened over the context.
    virtual QWidget* settingsPage(QWidget* context) = 0;
    // Whether the design page shows its frame-preview panel, when a back request must be ignored.
    virtual bool isCreationPreviewShown() = 0;
    // The file-open dialog of the album entry.
    virtual QFuture<std::optional<FilePickerResult>> pickAlbumFiles() = 0;
    // The design page's engraving session, which the program's end stops.
    virtual EngraveSession& engraveSession() = 0;
};

}  // namespace kx
