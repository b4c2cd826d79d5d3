/*
 * Builds the white top bar of the image edit screens and the icon buttons in it. The back button
 * and the screens' own actions come from imageEditAction, which draws its icons through
 * editingSvgIcon, so they share one look.
 */
#include "design/editing/image_edit_app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QToolButton>

#include "ui_kit/dialog/dialog_mixin.h"

namespace kx {

// Draws at twice the asked side and marks the pixmap as ratio 2: a side of 24 is 48 pixels, sharp
// on dense displays. An asset that cannot be read gives a transparent icon.
QIcon editingSvgIcon(const QString& name, int side) {
    QPixmap pixmap(side * 2, side * 2);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/assets/svg/") + name);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

QAbstractButton* imageEditAction(const QString& svgName, const QString& tooltip,
                                 std::function<void()> onTap) {
    auto* button = new QToolButton;
    button->setIcon(editingSvgIcon(svgName));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    // The asset name doubles as object name, so a button can be looked up by it.
    button->setObjectName(svgName);
    QObject::connect(button, &QToolButton::clicked, button, [onTap] {
        if (onTap) onTap();
    });
    return button;
}

QWidget* buildImageEditAppBar(const QString& title, const QList<QWidget*>& actions) {
    auto* bar = new QWidget;
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, Qt::white);
    bar->setPalette(palette);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    QPointer<QWidget> self(bar);
    row->addWidget(imageEditAction(QStringLiteral("image_edit_back.svg"), QString(),
                                   [self] { DialogMixin::closeDialogIf(self); }));
    auto* label = new QLabel(title);
    QFont font = label->font();
    font.setPixelSize(18);
    font.setBold(true);
    label->setFont(font);
    row->addWidget(label, 1);
    // The layout makes the bar the parent of the actions, which from then on are deleted with it.
    for (QWidget* action : actions) row->addWidget(action);
    return bar;
}

}  // namespace kx
