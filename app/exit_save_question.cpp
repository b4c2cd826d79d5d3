/*
 * Builds the centred dialog with a title, a message and three buttons, and turns a click into the
 * number its caller receives. The message is picked once, in the constructor, and kept for
 * message(). Nothing is saved or ended here: the button completes the dialog's route, and
 * Kestrix::askAfterFailedSave acts on the result.
 */
#include "app/exit_save_question.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/config/global_theme.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/view/line.h"

namespace kx {

namespace {

// The colour goes into the WindowText role, with which QLabel draws its text. Word wrap lets a
// long translation grow downwards instead of widening the dialog.
QLabel* label(const QString& text, int pixelSize, bool bold, const QColor& color) {
    auto* shown = new QLabel(text);
    QFont font = shown->font();
    font.setPixelSize(pixelSize);
    if (bold) font.setWeight(QFont::Bold);
    shown->setFont(font);
    QPalette palette = shown->palette();
    palette.setColor(QPalette::WindowText, color);
    shown->setPalette(palette);
    shown->setAlignment(Qt::AlignCenter);
    shown->setWordWrap(true);
    return shown;
}

}  // namespace

ExitSaveQuestion::ExitSaveQuestion(bool noAnswer, QWidget* parent)
    : QWidget(parent), message_(noAnswer ? TQModule::exitSaveNoAnswer() : TQModule::exitSaveFailed()) {
    setObjectName(QStringLiteral("exitSaveQuestion"));
    const auto closeWith = [this](Choice choice) {
        // The route is looked up at the click, since the question is built before it is shown. A
        // click on the retry button completes it with 0, on the leaving one with 1, on the back
        // one with 2. A close without a valid result is read by the caller as going back to the
        // design.
        if (auto* route = DialogPageRoute::of(this)) route->complete(int(choice));
    };
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto& titleStyle = GlobalTheme::of(this).textTitleStyle;
    QLabel* title = label(TQModule::tip(), int(titleStyle.fontSize), true, titleStyle.color);
    title->setContentsMargins(12, 12, 12, 0);
    column->addWidget(title);
    QLabel* message = label(message_, 14, false, KitColors::text);
    message->setObjectName(QStringLiteral("exitSaveMessage"));
    message->setContentsMargins(12, 12, 12, 12);
    column->addWidget(message);
    column->addWidget(new Line(Qt::Horizontal));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    // The handlers hold closeWith by value, since that local is gone by the time a button is
    // clicked.
    back_ = new CancelButton(false, TQModule::exitBackToDesign(), [closeWith] { closeWith(backToDesign); });
    back_->setObjectName(QStringLiteral("exitSaveBack"));
    leave_ = new CancelButton(false, TQModule::exitWithoutSaving(), [closeWith] { closeWith(leaveUnsaved); });
    leave_->setObjectName(QStringLiteral("exitSaveLeave"));
    retry_ =
        new ConfirmButton(true, nullptr, false, TQModule::exitSaveRetry(), [closeWith] { closeWith(retry); });
    retry_->setObjectName(QStringLiteral("exitSaveRetry"));
    // The stretch comes before the buttons, so they sit together at the row's far end.
    buttons->addStretch(1);
    buttons->addWidget(back_);
    buttons->addWidget(leave_);
    buttons->addWidget(retry_);
    column->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content goes in through the centred frame, so this widget's own layout needs no margins.
    layout->addWidget(buildCenterDialog(content));
}

QString ExitSaveQuestion::message() const {
    return message_;
}

}  // namespace kx
