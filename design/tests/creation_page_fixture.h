#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "canvas/core/canvas_widget.h"
#include "design/tests/workspace_test_support.h"
#include "design/workspace/canvas_design_layout_widget.h"
#include "design/workspace/kx_creation_page.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_image_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/native/tq_native_image_handle.h"
#include "test_support/wait_until.h"

namespace kx::test {

// The real design page in a shown window, with a line edit beside it that can take the keys.
class CreationPageFixture : public WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        // The real library is not needed here, and only one binding may exist per process.
        KXCreationPage::nativeOpener() = []() -> std::unique_ptr<TqNativeImageHandle> {
            throw std::runtime_error("not in this test");
        };
        openPage();
    }
    void TearDown() override {
        product().canvasProject().waitForSaves();
        product().canvasProject().beforePictureWrite = nullptr;
        window.reset();
        WorkspaceFixture::TearDown();
    }

    // The exit save to its end: true when it wrote what it had to.
    static bool exitSave() {
        const QFuture<bool> saved = saveDesignBeforeExit(product());
        return waitForFuture(saved) && saved.result();
    }

    void openPage() {
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        input = new QLineEdit(window.get());
        column->addWidget(input);
        page = new KXCreationPage(host, std::nullopt, std::nullopt, window.get());
        column->addWidget(page, 1);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(waitUntil([&] { return page->registeredHotKeyCount() == 13; }));
        // Saves wait for the stored project to be read.
        ASSERT_TRUE(waitUntil([] { return !KXCreationPage::isReadingStoredProject(); }));
    }
    CanvasDesignLayoutController& controller() { return *page->designLayout()->controller(); }

    // A key typed on the keyboard: it reaches the window first, then the focused widget.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), k, modifiers);
    }
    void focusCanvas() {
        page->canvasWidget()->setFocus();
        QCoreApplication::processEvents();
    }
    ElementPtr addRect(double left, double top) {
        auto element = mmRect(left, top, 10, 10);
        elements().addElement(element);
        return element;
    }

    // A picture element: its source picture makes the save call the picture-write hook.
    void addPicture() {
        auto element = std::make_shared<KXImageElement>();
        element->originalImage = QImage(4, 4, QImage::Format_RGBA8888);
        element->originalImage.fill(Qt::gray);
        ElementBean bean;
        bean.mtype = 10010;
        bean.width = 4;
        bean.height = 4;
        element->initElementFromBean(bean);
        elements().addElement(element);
    }
    int savedRecordCount() const {
        QFile file(QDir(*product().canvasProject().projectPath).filePath(CanvasFolderProject::kProjectFile));
        if (!file.open(QIODevice::ReadOnly)) return -1;
        const auto bean = ProjectBean::fromJson(BeanJson::parse(file.readAll(), ProjectBean::kRecordName));
        return bean.data ? int(BeanJson::listFromJsonText<ElementBean>(*bean.data).size()) : 0;
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* input = nullptr;
    KXCreationPage* page = nullptr;
};

}  // namespace kx::test
