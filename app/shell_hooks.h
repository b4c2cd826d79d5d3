#pragma once

#include <QFuture>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/materials_bean.h"
#include "foundation/platform/file_picker.h"

class QWidget;

namespace kx {

// What the design page is opened with from the home page: nothing, files picked from the disk, or
// one built-in material.
struct CreationRequest {
    QStringList filePaths;
    MaterialsBeanPtr material;
};

// Where the shell reaches screens that are built elsewhere. Each has a working default, so the
// shell runs on its own; the application replaces them once those screens exist.
namespace ShellHooks {

// The design page for a request, pushed on the application's navigator. The default is a plain
// page naming what it was asked to open.
using CreationPageFactory = std::function<QWidget*(const CreationRequest& request)>;
CreationPageFactory& creationPageFactory();

// The page shown inside the settings dialog opened over the context. The default is the
// settings screen with the context's device and service models.
using SettingsPageFactory = std::function<QWidget*(QWidget* context)>;
SettingsPageFactory& settingsPageFactory();

// Whether the design page shows its frame-preview panel, when a back request must be ignored.
// The default asks the design layout's controller held by the product.
std::function<bool()>& isCreationPreviewShown();

// The file-open dialog of the album entry; tests put a fake picker here.
using FilePicker = std::function<QFuture<std::optional<FilePickerResult>>()>;
FilePicker& albumFilePicker();

}  // namespace ShellHooks

}  // namespace kx
