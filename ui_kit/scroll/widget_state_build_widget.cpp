/*
 * Shows one widget for a paging state and swaps it as the state changes, with the empty and error
 * pictures painted by code. The state shown is the owner's, unless a click on the error view has
 * put a local loading state over it; setState clears that override. Each change goes through
 * rebuild, which deletes the old content and asks the virtual buildStateWidget for the next.
 */
#include "ui_kit/scroll/widget_state_build_widget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "foundation/config/global_config.h"

namespace kx {

StatePicture::StatePicture(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    // The coordinates in paintEvent are fixed pixels for this size; changing it does not scale the
    // drawing.
    setFixedSize(160, 160);
}

void StatePicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor line(0xFFD8C4A0u), accent(0xFF785900u);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFF7EFE7u));
    p.drawEllipse(QRectF(20, 120, 120, 20));
    p.setPen(QPen(line, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (kind_ == Kind::noData) {
        // An open, empty tray.
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(36, 60, 88, 62), 8, 8);
        p.drawLine(QPointF(36, 84), QPointF(64, 84));
        p.drawLine(QPointF(96, 84), QPointF(124, 84));
        // Angles are in sixteenths of a degree: half a turn from the left end through the bottom
        // makes a dip that joins the two lines at y = 84.
        p.drawArc(QRectF(64, 72, 32, 24), 180 * 16, 180 * 16);
        p.drawLine(QPointF(50, 60), QPointF(40, 40));
        p.drawLine(QPointF(110, 60), QPointF(120, 40));
    } else {
        // A cloud with an exclamation mark.
        QPainterPath cloud;
        cloud.addEllipse(QRectF(34, 62, 50, 46));
        cloud.addEllipse(QRectF(60, 44, 56, 56));
        cloud.addEllipse(QRectF(94, 66, 38, 40));
        cloud.addRoundedRect(QRectF(50, 80, 70, 30), 12, 12);
        // The shapes overlap; the default odd-even rule would leave holes there, and simplified
        // then drops the inner outlines.
        cloud.setFillRule(Qt::WindingFill);
        p.setBrush(Qt::white);
        p.drawPath(cloud.simplified());
        p.setPen(QPen(accent, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(84, 62), QPointF(84, 84));
        p.drawPoint(QPointF(84, 96));
    }
}

namespace {

QWidget* pictureWithMessage(StatePicture::Kind kind, const QString& message, const TextStyle& style,
                            QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below keep picture and text centred as a group.
    column->addStretch(1);
    column->addWidget(new StatePicture(kind), 0, Qt::AlignHCenter);
    auto* text = new QLabel(message);
    text->setObjectName(QStringLiteral("stateMessage"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setContentsMargins(16, 16, 16, 16);
    text->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-size: %2px; }").arg(style.color.name()).arg(style.fontSize));
    column->addWidget(text);
    column->addStretch(1);
    return box;
}

}  // namespace

QWidget* WidgetStateBuildWidget::defBuildEmptyWidget(const QString& message, QWidget* parent) {
    return pictureWithMessage(StatePicture::Kind::noData, message, GlobalTheme::of(parent).textSubTitleStyle,
                              parent);
}

QWidget* WidgetStateBuildWidget::defBuildErrorWidget(const QString& message, QWidget* parent) {
    return pictureWithMessage(StatePicture::Kind::loadError, message, TextStyle{QColor(0xFF333333u), 14},
                              parent);
}

QWidget* WidgetStateBuildWidget::loadingIndicator(QWidget* parent) {
    const auto& builder = GlobalConfig::def().loadingIndicatorBuilder;
    // The configured builder may be unset or return null; a plain ellipsis label then takes its
    // place.
    QWidget* indicator = builder ? builder(parent, QString(), std::nullopt) : nullptr;
    return indicator ? indicator : new QLabel(QStringLiteral("…"), parent);
}

WidgetStateBuildWidget::WidgetStateBuildWidget(WidgetBuildState state, const QString& message,
                                               StateChange onStateChange, QWidget* parent)
    : QWidget(parent), state_(state), message_(message), onStateChange_(std::move(onStateChange)) {
    // No content is built yet, since buildStateWidget is virtual; a call of rebuild or setState
    // has to follow.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QString WidgetStateBuildWidget::messageText() const {
    if (!message_.isEmpty()) return message_;
    return shownState() == WidgetBuildState::error ? QStringLiteral("加载失败, 点击重试")
                                                   : QStringLiteral("暂无数据");
}

void WidgetStateBuildWidget::setState(WidgetBuildState state, const QString& message) {
    state_ = state;
    message_ = message;
    // Must come before rebuild, or shownState would still return the local state.
    localState_.reset();
    rebuild();
}

QWidget* WidgetStateBuildWidget::buildStateWidget(WidgetBuildState state) {
    switch (state) {
        case WidgetBuildState::preLoading:
        case WidgetBuildState::loading:
            return loadingIndicator(this);
        case WidgetBuildState::none:
            return nullptr;
        case WidgetBuildState::empty:
            return defBuildEmptyWidget(messageText(), this);
        case WidgetBuildState::error:
            return defBuildErrorWidget(messageText(), this);
    }
    return nullptr;
}

void WidgetStateBuildWidget::rebuild() {
    delete content_;
    content_ = buildStateWidget(shownState());
    if (content_) static_cast<QVBoxLayout*>(layout())->addWidget(content_, 1, Qt::AlignCenter);
}

void WidgetStateBuildWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Once the loading state is up this test turns further clicks away, so they ask for no second
    // load until an error is shown again.
    if (shownState() != WidgetBuildState::error || !rect().contains(event->position().toPoint())) return;
    // Taken before the override, since the callback is told the state the click left.
    const WidgetBuildState shown = shownState();
    // Show the indicator at once; the callback may start the load that replaces this view.
    localState_ = WidgetBuildState::loading;
    rebuild();
    // Runs last because the callback may call setState, whose result must not be overwritten; its
    // return value is not used.
    if (onStateChange_) onStateChange_(shown, WidgetBuildState::loading);
}

}  // namespace kx
