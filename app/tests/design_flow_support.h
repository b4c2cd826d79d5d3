#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <optional>

#include "app/app_startup.h"
#include "app/tests/shell_fixture.h"
#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "design/workspace/kx_creation_page.h"
#include "foundation/platform/file_picker.h"
#include "project/io/canvas_folder_project.h"
#include "project/product/kx_product.h"

namespace kx::test {

// The file dialog's answer when the user chose one file.
inline QFuture<std::optional<FilePickerResult>> picked(const QString& path) {
    QPromise<std::optional<FilePickerResult>> promise;
    promise.start();
    promise.addResult(std::optional<FilePickerResult>(FilePickerResult{path, QFileInfo(path).fileName()}));
    promise.finish();
    return promise.future();
}

// A drawing of many small closed squares, 80 mm square so that no size question interrupts.
inline QByteArray drawingOfSquares(int paths) {
    QByteArray svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80mm\" height=\"80mm\" viewBox=\"0 0 1000 "
        "1000\">\n";
    for (int i = 0; i < paths; ++i) {
        const int x = (i % 200) * 5;
        const int y = (i / 200) * 5 % 1000;
        svg += QStringLiteral("<path d=\"M%1 %2 L%3 %2 L%3 %4 Z\" fill=\"none\" stroke=\"black\"/>\n")
                   .arg(x)
                   .arg(y)
                   .arg(x + 3)
                   .arg(y + 3)
                   .toLatin1();
    }
    return svg + "</svg>\n";
}

// The product outlives the page; each flow starts from an empty canvas without a project.
inline void resetDesignProduct() {
    KXProduct& product = CreationMixin::tqProduct();
    // A save the last test left running would hand its record to the next test's project when it
    // ends, and that page would then not offer its stored project.
    product.canvasProject().waitForSaves();
    auto& delegate = product.canvasDelegate();
    delegate.canvasElementManager().clearSelectedElement();
    delegate.canvasElementManager().resetElementList({});
    // The product outlives every test of the process: an undo history carried over would keep each
    // test's elements alive, a big drawing's among them.
    delegate.canvasUndoManager().clear();
    delegate.isElementPropertyChanged = false;
    delegate.isElementListChanged = false;
    product.canvasProject().projectBean.reset();
    product.canvasProject().projectPath.reset();
    product.refreshParent = nullptr;
    // The device model belonged to the previous test's window, the layout's host to its fixture.
    product.setDeviceModel(nullptr);
    product.setLayoutController(nullptr);
}

}  // namespace kx::test
