/*
 * Dims a window, shows a spinner with a text, and swallows input for the whole application through
 * an event filter. The block lasts as long as the object: the constructor installs the filter and
 * the destructor removes it. showOver is the way to get one, as the constructor is private.
 */
#include "app/exit_saving_overlay.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "foundation/overlay/loading_indicator.h"
#include "foundation/overlay/overlay_host.h"
#include "foundation/overlay/pointer_events.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

// Keys come in several forms: Qt sends ShortcutOverride before the key press and Shortcut when a
// key sequence matches, so stopping KeyPress alone would still let hot keys act.
bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return isPointerEvent(type);
    }
}

}  // namespace

ExitSavingOverlay::ExitSavingOverlay() {
    setObjectName(QStringLiteral("exitSaving"));
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("exitSavingBox"));
    // The selector names the box by its object name, so the label and the spinner inside don't
    // take on the background.
    box->setStyleSheet(
        QStringLiteral("#exitSavingBox { background: rgba(0, 0, 0, 180); border-radius: 8px; }"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(new LoadingIndicator(std::nullopt, true, box), 0, Qt::AlignHCenter);
    text_ = new QLabel(TQModule::exitSaving(), box);
    text_->setObjectName(QStringLiteral("exitSavingText"));
    text_->setAlignment(Qt::AlignCenter);
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    text_->setPalette(palette);
    QFont font = text_->font();
    font.setPixelSize(14);
    text_->setFont(font);
    column->addWidget(text_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box, 0, Qt::AlignCenter);
    // Installed last, so it hears every event before the hot keys' filter does.
    qApp->installEventFilter(this);
}

ExitSavingOverlay::~ExitSavingOverlay() {
    // Input flows again from here. Kestrix deletes the overlay before it asks about a failed save;
    // otherwise the question's own buttons would get no clicks.
    qApp->removeEventFilter(this);
}

ExitSavingOverlay* ExitSavingOverlay::showOver(QWidget* window) {
    auto* overlay = new ExitSavingOverlay();
    if (OverlayHost* host = OverlayHost::install(window)) {
        host->insert(overlay);
    } else {
        // Without an overlay host the overlay becomes a plain child. A child given to a visible
        // window stays hidden until show, and raise puts it over its siblings.
        overlay->setParent(window);
        overlay->setGeometry(window->rect());
        overlay->show();
        overlay->raise();
    }
    return overlay;
}

QString ExitSavingOverlay::text() const {
    return text_->text();
}

bool ExitSavingOverlay::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the application, so the watched object can be one in another window too.
    // Returning true ends the delivery; paint, timer and close events go on to the base class.
    if (isInput(event->type())) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ExitSavingOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An alpha of 60 out of 255 darkens the window by about a quarter, so the design stays visible
    // behind the box.
    painter.fillRect(rect(), QColor(0, 0, 0, 60));
}

}  // namespace kx
