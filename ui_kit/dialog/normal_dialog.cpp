/*
 * Builds two confirm/cancel dialogs that differ in their shell: one has right-aligned buttons in a
 * plain panel, the other equal-width buttons and dividing lines in a blurred one. The content is
 * assembled by rebuild() through the virtual buildContent(), on the first polish or on a change of
 * texts, whichever comes first. Both layouts share the title, message and button builders. A
 * button's answer travels up the parent chain to the enclosing DialogPageRoute, which completes
 * with true or false; dismissal by Escape or the barrier yields an empty QVariant instead.
 */
#include "ui_kit/dialog/normal_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/config/global_theme.h"
#include "ui_kit/dialog/dialog_buttons.h"
#include "ui_kit/dialog/dialog_page_route.h"
#include "ui_kit/view/line.h"
#include "ui_kit/widget_ex/view_helpers.h"

namespace kx {

namespace {
// Does nothing when no route encloses the context. A second answer is harmless too, since
// complete() ignores calls after the first.
void closeWith(QWidget* context, const QVariant& result) {
    if (auto* route = DialogPageRoute::of(context)) route->complete(result);
}
}  // namespace

AndroidNormalDialog::AndroidNormalDialog(Texts texts, QWidget* messageView, ConfirmInterceptor interceptor,
                                         QWidget* parent)
    : QWidget(parent),
      texts_(std::move(texts)),
      messageView_(messageView),
      interceptor_(std::move(interceptor)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (messageView_) messageView_->setParent(this);
    // Built by the first show, so that a subclass's shell is the one used.
}

bool AndroidNormalDialog::event(QEvent* event) {
    // Polish arrives after construction, when virtual calls reach the subclass. If setTexts() has
    // already built the shell, it is kept.
    if (event->type() == QEvent::Polish && !shell_) rebuild();
    return QWidget::event(event);
}

void AndroidNormalDialog::setTexts(Texts texts) {
    texts_ = std::move(texts);
    rebuild();
}

void AndroidNormalDialog::rebuild() {
    // The message view sits inside the old shell after a build, so it must be moved out first:
    // deleting the shell deletes its children, and the same view is used again in the next one.
    if (messageView_) messageView_->setParent(this);
    delete shell_;
    shell_ = buildContent();
    layout()->addWidget(shell_);
}

QWidget* AndroidNormalDialog::buildTitle() {
    auto* label = new QLabel(texts_.title);
    const auto& style = GlobalTheme::of(this).textTitleStyle;
    QFont f = label->font();
    f.setPixelSize(int(style.fontSize));
    f.setWeight(QFont::Bold);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, style.color);
    label->setPalette(pal);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // A title on its own closes with 12 px below; otherwise the gap is left to the message, whose
    // label brings its own 12 px on top.
    const bool alone = !texts_.message && !messageView_;
    label->setContentsMargins(12, 12, 12, alone ? 12 : 0);
    return label;
}

// A custom view wins over the message text. Null means there is neither, and the callers then add
// no row.
QWidget* AndroidNormalDialog::buildMessage() {
    if (messageView_) return messageView_;
    if (!texts_.message) return nullptr;
    auto* label = new QLabel(*texts_.message);
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, KitColors::text);
    label->setPalette(pal);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(12, 12, 12, 12);
    return label;
}

QWidget* AndroidNormalDialog::buildCancelButton() {
    cancel_ = new CancelButton(false, texts_.cancelText, [this] { closeWith(this, false); });
    return cancel_;
}

QWidget* AndroidNormalDialog::buildConfirmButton() {
    confirm_ = new ConfirmButton(true, nullptr, false, texts_.confirmText, [this] { confirm(); });
    return confirm_;
}

void AndroidNormalDialog::confirm() {
    if (!interceptor_) {
        closeWith(this, true);
        return;
    }
    // The dialog stays open, buttons and all, while the interceptor decides.
    QPointer<AndroidNormalDialog> self(this);
    // The dialog may close before the interceptor answers: the application, which outlives the
    // future, receives the answer.
    interceptor_(true).then(QCoreApplication::instance(), [self](bool keepOpen) {
        if (self && !keepOpen) closeWith(self, true);
    });
}

QWidget* AndroidNormalDialog::buildContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTitle());
    if (QWidget* message = buildMessage()) column->addWidget(message);
    auto* buttons = new QHBoxLayout;
    // The stretch takes up the spare width and pushes both buttons to the right.
    buttons->addStretch(1);
    buttons->addWidget(buildCancelButton());
    buttons->addWidget(buildConfirmButton());
    column->addLayout(buttons);
    return buildCenterDialog(content);
}

IosNormalDialog::IosNormalDialog(Texts texts, std::optional<QMargins> insets, QWidget* messageView,
                                 ConfirmInterceptor interceptor, QWidget* parent)
    : AndroidNormalDialog(std::move(texts), messageView, std::move(interceptor), parent), insets_(insets) {}

QWidget* IosNormalDialog::buildContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* shadow = ttb();
    shadow->setObjectName(QStringLiteral("topShadow"));
    column->addWidget(shadow);
    column->addWidget(buildTitle());
    if (QWidget* message = buildMessage()) column->addWidget(message);
    column->addWidget(new Line(Qt::Horizontal));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    // Equal stretch factors share the width left beside the divider evenly between the two
    // buttons.
    buttons->addWidget(buildCancelButton(), 1);
    buttons->addWidget(new Line(Qt::Vertical));
    buttons->addWidget(buildConfirmButton(), 1);
    column->addLayout(buttons);
    // Explicit zero margins, since leaving the padding out would give the default 12 and keep the
    // lines and buttons from reaching the panel's edges.
    return buildCenterDialog(content, insets_, true, QMargins());
}

}  // namespace kx
