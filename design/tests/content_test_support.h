/*
 * Gives the content tests a product that starts afresh: its files and store lie in a temporary
 * folder, its texts are English and its layout controller talks to a fake host. Set-up redirects
 * the process-wide folder, store and text lookup, and tear-down puts them back, so a test may
 * change them without harming the next. The helpers add elements the way the program does, type
 * into number fields as a user would and let queued work run.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "design/controls/canvas_number_input_widget.h"
#include "design/tests/fake_design_host.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "foundation/store/qvs_box.h"
#include "foundation/util/file_folders.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/io/kx_canvas_project.h"
#include "project/product/kx_product.h"
#include "test_support/test_app.h"
#include "test_support/wait_until.h"
#include "ui_kit/l10n/app_locale.h"
#include "ui_kit/l10n/intl_lookup.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {

// A design product of its own with a fresh store, a layout controller on a fake host and a project
// record with its three layers.
class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(dir.isValid());
        // Remembered before the folder is redirected, so that tear-down can restore it.
        previousFolder = fileDirectory();
        setFileDirectoryForTesting(dir.path());
        QvsBox::instance().open(dir.path());
        IntlLookup::resetForTesting();
        TQModule::load(AppLocale::parse(QStringLiteral("en_US")));
        controller = std::make_shared<CanvasDesignLayoutController>(canvas(), host);
        // The controller is shared between the product and this fixture, so tests can drive it
        // directly.
        product.setLayoutController(controller);
        product.canvasProject().projectBean = KXCanvasProject::createProjectBean();
    }
    void TearDown() override {
        // A number field that still has the focus leaves the canvas keys off, so they are turned
        // on again here.
        canvas().enableKeyboardEdit = true;
        QvsBox::instance().close();
        IntlLookup::resetForTesting();
        setFileDirectoryForTesting(previousFolder);
    }

    CanvasDelegate& canvas() { return product.canvasDelegate(); }
    CanvasElementManager& elements() { return canvas().canvasElementManager(); }
    size_t undoSteps() { return canvas().canvasUndoManager().undoList().size(); }

    std::shared_ptr<KXPathElement> addShape(qint64 kind, qint64 side = 3) {
        auto shape = KXCanvasProject::createShapeElementPainter(kind, side);
        elements().addElement(shape);
        return shape;
    }
    // Builds the text through the import path, which answers with a future, then adds it to the
    // canvas. The cast gives null if the import made some other kind of element.
    std::shared_ptr<KXTextElement> addText(const QString& text) {
        ElementList list;
        KXCanvasProject::ImportSource source;
        source.text = text;
        source.mtype = ElementKind::text;
        auto made = KXCanvasProject::createElementPainter(list, source);
        EXPECT_TRUE(::kx::waitForFuture(made));
        auto element = std::dynamic_pointer_cast<KXTextElement>(made.result());
        elements().addElement(element);
        return element;
    }

    // Types the text into the field and presses Enter, as the user does.
    static void enter(CanvasNumberInputWidget* field, const QString& text) {
        ASSERT_TRUE(field);
        auto* edit = qobject_cast<QLineEdit*>(field->editor());
        ASSERT_TRUE(edit);
        // The typed text replaces the old value instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Lets deferred rebuilds and queued work run.
    static void settle() {
        // Work done in one pass may queue more, so a single pass might not be enough.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    QString previousFolder;
    // Members are destroyed in reverse order, so the host outlives the product and the controller
    // that refer to it.
    FakeDesignHost host;
    KXProduct product;
    std::shared_ptr<CanvasDesignLayoutController> controller;
};

}  // namespace kx::test
