/*
 * Drives the file dialog, the share window and the information calls through the futures they
 * return. The window tests keep one order: start the call and hold its future, find the dialog
 * with openTopLevel, act on it as a user would, wait for the future, then read the result. At
 * their end flushClosedWindows removes the closed dialogs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include "foundation/build_info.h"
#include "foundation/platform/app_permissions.h"
#include "foundation/platform/device_info.h"
#include "foundation/platform/file_picker.h"
#include "foundation/platform/package_info.h"
#include "foundation/platform/share_string_ex.h"
#include "foundation/tests/zip_test_util.h"
#include "test_support/wait_until.h"

using namespace kx;

namespace {

// Windows closed by a test are deleted before it ends, not at process exit.
void flushClosedWindows() {
    // The null receiver takes in every object, and naming DeferredDelete makes the pending
    // deletions run now instead of waiting for control to return to an outer event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <class T>
T* openTopLevel() {
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                // A dialog closed earlier can stay in the list until its deferred deletion runs;
                // without the visibility check the second search of a test could return that one.
                if (auto* typed = qobject_cast<T*>(widget); typed && typed->isVisible()) found = typed;
            }
            return found != nullptr;
        },
        kx::kWaitLimitMs);
    return found;
}

}  // namespace

TEST(FilePicker, CancelAnswersNoneAndAChosenFileAnswersItsPath) {
    test::ensureApp();
    QTemporaryDir dir;
    const QString chosen = dir.filePath("picture.png");
    test::writeFile(chosen, "png");

    QFuture<std::optional<FilePickerResult>> cancelled = pickFiles(FileType::image);
    QFileDialog* dialog = openTopLevel<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->nameFilters().join(' ').contains("*.png"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->reject();
    // The wait has to come before result(), which would block this thread until an answer is
    // there.
    ASSERT_FALSE(test::waitFailed(cancelled));
    EXPECT_FALSE(cancelled.result().has_value());

    QFuture<std::optional<FilePickerResult>> picked = pickFiles(FileType::custom, {"svg", "png"});
    dialog = openTopLevel<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->nameFilters().join(' ').contains("*.svg *.png"));
    dialog->setDirectory(dir.path());
    dialog->selectFile(chosen);
    // accept() is protected in QFileDialog but public in QDialog; the cast makes the call compile,
    // and virtual dispatch still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_FALSE(test::waitFailed(picked));
    ASSERT_TRUE(picked.result().has_value());
    // Comparing as QFileInfo asks whether both name the same file, so a different spelling of the
    // path does not fail the test.
    EXPECT_EQ(QFileInfo(picked.result()->path), QFileInfo(chosen));
    EXPECT_EQ(picked.result()->name, "picture.png");
    flushClosedWindows();
}

TEST(ShareWindow, CopyPathPutsThePathOnTheClipboardAndCloseIsADismissal) {
    test::ensureApp();
    const QString path = QDir::temp().filePath("LOG_1_1.0.0_x.zip");
    QFuture<ShareResult> copied = ShareStringEx::showShareWindow(path, nullptr);
    QDialog* window = openTopLevel<QDialog>();
    ASSERT_NE(window, nullptr);
    QPushButton* copy = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == "Copy path" || button->text() == QStringLiteral("复制路径")) copy = button;
    }
    ASSERT_NE(copy, nullptr);
    copy->click();
    ASSERT_FALSE(test::waitFailed(copied));
    EXPECT_EQ(copied.result().status, ShareResult::Status::success);
    EXPECT_EQ(copied.result().raw, "copyPath");
    EXPECT_EQ(QApplication::clipboard()->text(), QDir::toNativeSeparators(path));

    QFuture<ShareResult> closed = ShareStringEx::showShareWindow(path, nullptr);
    window = openTopLevel<QDialog>();
    ASSERT_NE(window, nullptr);
    window->reject();
    ASSERT_FALSE(test::waitFailed(closed));
    EXPECT_EQ(closed.result().status, ShareResult::Status::dismissed);
    flushClosedWindows();
}

TEST(ApplicationInformation, PackageAndHostInformationComeFromTheBuildAndTheSystem) {
    // No event loop is run in this test, so these futures must be able to finish without one, or
    // result() would never return.
    const PackageInfo info = platformPackageInfo().result();
    EXPECT_EQ(info.version, appVersionName());
    EXPECT_EQ(info.buildNumber, appBuildNumber());
    EXPECT_EQ(appVersionCode().result(), appBuildNumber());
    EXPECT_TRUE(info.toString().startsWith("PackageInfo(appName: "));
    // The comma after the version pins the whole field: a text with 1.0.1 would not pass for
    // version 1.0.
    EXPECT_TRUE(info.toString().contains(", version: " + appVersionName() + ", "));

    const QVariantMap device = platformDeviceInfo().result();
    EXPECT_FALSE(device.value("kernelType").toString().isEmpty());
    EXPECT_FALSE(device.value("cpuArchitecture").toString().isEmpty());

    EXPECT_FALSE(
        requestAppPermissions(PermissionType::storage, "deniedStorage", "reason", "denied").result());
}
