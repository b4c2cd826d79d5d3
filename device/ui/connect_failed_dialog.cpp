/*
 * Builds the modal notice for a failed connection and keeps it open until its button is clicked.
 * The constructor lays out the texts once, so an open dialog keeps the language it was made with.
 * The button sets confirmed_, and the two event handlers turn away Escape and close requests that
 * come without it. showOver() is the way to get a dialog that deletes itself.
 */
#include "device/ui/connect_failed_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

QFrame* line(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

QLabel* label(const QString& text, const QString& style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(style);
    l->setWordWrap(true);
    return l;
}

}  // namespace

ConnectFailedDialog::ConnectFailedDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("connectFailedDialog"));
    setWindowTitle(TQModule::connectFail());
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 0;
    // A fifth of the screen, but at least 420: a width of 1920 gives 384 and so 420, while 2560
    // gives 512. Without a screen the width counts as 0 and 420 applies.
    setMinimumWidth(std::max(420, screenWidth / 5));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label(TQModule::connectFail(), QStringLiteral("font-weight: bold;"), this));
    layout->addWidget(line(this));

    auto* body = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    body->addWidget(icon);
    auto* texts = new QVBoxLayout;
    const QString red = QStringLiteral("color: red;");
    texts->addWidget(label(TQModule::reason(), red, this));
    texts->addWidget(label(TQModule::reasonTip1(), red, this));
    texts->addWidget(label(TQModule::reasonTip2(), red, this));
    texts->addWidget(line(this));
    texts->addWidget(label(TQModule::solution(), red, this));
    texts->addWidget(label(TQModule::solutionTip(),
                           QStringLiteral("color: grey; font-weight: bold; font-size: 16px;"), this));
    body->addLayout(texts, 1);
    layout->addLayout(body);
    layout->addWidget(line(this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* confirm = new QPushButton(TQModule::confirm(), this);
    confirm->setObjectName(QStringLiteral("confirm"));
    // Enter triggers the default button, so the keyboard can still confirm although Escape is
    // blocked.
    confirm->setDefault(true);
    confirm->setFocus();
    connect(confirm, &QPushButton::clicked, this, [this] {
        // Set before accept(), so that closeEvent() lets through any close event that follows.
        confirmed_ = true;
        accept();
    });
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
}

// A null context gives a dialog without a parent. open() returns at once, and the dialog deletes
// itself after closing, so callers must not keep the returned pointer beyond that.
ConnectFailedDialog* ConnectFailedDialog::showOver(QWidget* context) {
    auto* dialog = new ConnectFailedDialog(context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->open();
    return dialog;
}

void ConnectFailedDialog::keyPressEvent(QKeyEvent* event) {
    // Escape is the back navigation here; the dialog closes only through its button.
    if (event->key() == Qt::Key_Escape) return event->ignore();
    // Other keys need the base class, which among other things turns Enter into a click on the
    // default button.
    QDialog::keyPressEvent(event);
}

// Reached by the window's close button and by calls to close(); ignoring the event keeps the
// dialog on screen.
void ConnectFailedDialog::closeEvent(QCloseEvent* event) {
    if (!confirmed_) return event->ignore();
    QDialog::closeEvent(event);
}

}  // namespace kx
