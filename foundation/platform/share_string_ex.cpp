/*
 * Shares a file by path through a replaceable presenter, which by default is a small dialog
 * offering to open the folder or copy the path. shareFile() looks up the current presenter and
 * hands over the path. In the dialog, a button records its action in a shared string and closes;
 * the finished handler then turns that string into the result of the future.
 */
#include "foundation/platform/share_string_ex.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPromise>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace kx::ShareStringEx {

namespace {

// Follows the default QLocale and is asked once per dialog, so an open dialog keeps its language.
bool chinese() {
    return QLocale().language() == QLocale::Chinese;
}

}  // namespace

// Returns a reference to the one static presenter, so assigning to it changes how later
// shareFile() calls are shown.
SharePresenter& sharePresenter() {
    static SharePresenter presenter = showShareWindow;
    return presenter;
}

QFuture<ShareResult> shareFile(const QString& path, QWidget* shareContext) {
    const SharePresenter& presenter = sharePresenter();
    // An emptied presenter must not be called, since an empty std::function throws; the caller
    // gets the unavailable status instead.
    if (!presenter) return QtFuture::makeReadyFuture(ShareResult{ShareResult::Status::unavailable, {}});
    return presenter(path, shareContext);
}

QFuture<ShareResult> showShareWindow(const QString& path, QWidget* shareContext) {
    auto promise = std::make_shared<QPromise<ShareResult>>();
    // Empty until a button is used. It is shared because the click handlers write it and the
    // finished handler reads it after this function has returned.
    auto action = std::make_shared<QString>();
    QFuture<ShareResult> future = promise->future();
    promise->start();

    const bool zh = chinese();
    auto* dialog = new QDialog(shareContext ? shareContext->window() : QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(zh ? QStringLiteral("分享") : QStringLiteral("Share"));
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(QDir::toNativeSeparators(path), dialog);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(dialog);
    // Buttons with ActionRole don't close the dialog by themselves, so their handlers call
    // accept().
    QPushButton* openFolder = buttons->addButton(
        zh ? QStringLiteral("打开文件夹") : QStringLiteral("Open folder"), QDialogButtonBox::ActionRole);
    QPushButton* copyPath = buttons->addButton(zh ? QStringLiteral("复制路径") : QStringLiteral("Copy path"),
                                               QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);

    // The action has to be set before accept(), which emits finished at once and has the string
    // read there.
    QObject::connect(openFolder, &QPushButton::clicked, dialog, [dialog, action, path] {
        *action = QStringLiteral("openFolder");
        // Our own folder, opened in the file manager; no outside text becomes a URL here.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        dialog->accept();
    });
    QObject::connect(copyPath, &QPushButton::clicked, dialog, [dialog, action, path] {
        *action = QStringLiteral("copyPath");
        QApplication::clipboard()->setText(QDir::toNativeSeparators(path));
        dialog->accept();
    });
    // The Close button arrives here as a rejection; no action has been recorded then, so the
    // result is dismissed.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The one place where the promise is completed, whichever way the dialog ends.
    QObject::connect(dialog, &QDialog::finished, dialog, [promise, action](int) {
        promise->addResult(action->isEmpty() ? ShareResult{ShareResult::Status::dismissed, {}}
                                             : ShareResult{ShareResult::Status::success, *action});
        promise->finish();
    });
    if (shareContext)
        dialog->move(shareContext->mapToGlobal(shareContext->rect().center()) - dialog->rect().center());
    // show() returns immediately, so the caller receives a future that is still pending.
    dialog->show();
    return future;
}

}  // namespace kx::ShareStringEx
