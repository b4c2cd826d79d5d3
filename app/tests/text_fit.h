#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kx::test {

// Texts that their own widget shortens on purpose, so their full text is not expected to fit.
struct DeliberateCut {
    const char* className;
    const char* why;
};

// Finds the texts a user cannot read whole on a screen: a one-line text wider than its room (the
// text of a field included: a spin box shows its text in a line edit), a wrapped text taller than
// its room, a text running out of the panel or window that holds it, and two texts lying over each
// other. A scroll bar that has nothing to scroll is a fault too: it takes room and promises more.
class TextFitWalker {
public:
    TextFitWalker(std::vector<DeliberateCut> deliberate) : deliberate_(std::move(deliberate)) {}

    // Every problem on the screen under root, each one line naming the text and what cuts it.
    QStringList problems(QWidget* root) const {
        QStringList found;
        std::vector<std::pair<const QWidget*, QRect>> shown;
        const auto widgets = root->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            if (!widget->isVisible() || isDeliberate(widget)) continue;
            if (const QString cut = pictureProblem(widget); !cut.isEmpty()) found << cut;
            if (const QString idle = idleScrollBar(root, widget); !idle.isEmpty()) found << idle;
            const QString text = textOf(widget);
            if (text.trimmed().isEmpty()) continue;
            QRect visible;
            if (!visibleIn(root, widget, &visible)) continue;  // scrolled or clipped out of view
            const QString name =
                QStringLiteral("\"%1\" (%2)").arg(text.left(40), widget->metaObject()->className());
            QRect drawn;
            if (const QString cut = roomProblem(widget, text, &drawn); !cut.isEmpty()) found << name + cut;
            const QRect inRoot(widget->mapTo(root, drawn.topLeft()), drawn.size());
            if (!clippedByScroll(root, widget) && !visible.contains(inRoot))
                found << name + QStringLiteral(" runs out of view: shown %1 of %2")
                                    .arg(rectText(visible), rectText(inRoot));
            shown.push_back({widget, inRoot.intersected(visible)});
        }
        for (size_t i = 0; i < shown.size(); ++i) {
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const auto& [a, ra] = shown[i];
                const auto& [b, rb] = shown[j];
                if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
                const QRect both = ra.intersected(rb);
                if (both.width() < 2 || both.height() < 2) continue;
                found << QStringLiteral("\"%1\" and \"%2\" overlap at %3")
                             .arg(textOf(const_cast<QWidget*>(a)).left(40),
                                  textOf(const_cast<QWidget*>(b)).left(40), rectText(both));
            }
        }
        return found;
    }

private:
    static QString rectText(const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    bool isDeliberate(const QWidget* widget) const {
        for (const QWidget* w = widget; w; w = w->parentWidget())
            for (const DeliberateCut& cut : deliberate_)
                if (qstrcmp(w->metaObject()->className(), cut.className) == 0) return true;
        return false;
    }

    static QString textOf(QWidget* widget) {
        // A field shows its hint while it is empty.
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            return edit->text().isEmpty() ? edit->placeholderText() : edit->displayText();
        if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
        if (auto* tool = qobject_cast<QToolButton*>(widget))
            return tool->toolButtonStyle() == Qt::ToolButtonIconOnly ? QString() : tool->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
        return {};
    }

    // The part of the widget left to see once its parents up to the root have clipped it.
    static bool visibleIn(QWidget* root, QWidget* widget, QRect* visible) {
        QRect r(widget->mapTo(root, QPoint(0, 0)), widget->size());
        for (QWidget* p = widget->parentWidget(); p && p != root; p = p->parentWidget())
            r = r.intersected(QRect(p->mapTo(root, QPoint(0, 0)), p->size()));
        r = r.intersected(root->rect());
        *visible = r;
        return !r.isEmpty();
    }

    // Content of a scroll area may lie beyond its view: the user scrolls to it.
    static bool clippedByScroll(QWidget* root, QWidget* widget) {
        for (QWidget* p = widget->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(p)) return true;
        return false;
    }

    // A picture drawn at its own size in a smaller box shows only its middle.
    static QString pictureProblem(QWidget* widget) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label || label->hasScaledContents() || label->pixmap().isNull()) return {};
        const QSize picture = label->pixmap().deviceIndependentSize().toSize();
        const QSize room = label->contentsRect().size();
        if (picture.width() <= room.width() + 1 && picture.height() <= room.height() + 1) return {};
        return QStringLiteral("a picture of %1x%2 (%3) is cut to %4x%5")
            .arg(picture.width())
            .arg(picture.height())
            .arg(label->objectName())
            .arg(room.width())
            .arg(room.height());
    }

    static QString idleScrollBar(QWidget* root, QWidget* widget) {
        auto* bar = qobject_cast<QScrollBar*>(widget);
        QRect visible;
        if (!bar || bar->maximum() > bar->minimum() || !visibleIn(root, bar, &visible)) return {};
        const QWidget* owner = bar->parentWidget() ? bar->parentWidget()->parentWidget() : nullptr;
        return QStringLiteral("a %1 scroll bar (%2) has nothing to scroll, shown at %3")
            .arg(bar->orientation() == Qt::Horizontal ? QStringLiteral("horizontal")
                                                      : QStringLiteral("vertical"),
                 owner ? QString::fromLatin1(owner->metaObject()->className()) : QString(),
                 rectText(visible));
    }

    // A line edit scrolls a text longer than its room: the user sees only a part of the number.
    static QString lineEditProblem(QLineEdit* edit, const QString& text, QRect* drawn) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->contentsRect();
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        // The line edit keeps 2 pixels on either side of its text.
        const QRect room = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins())
                               .adjusted(2, 0, -2, 0);
        const QFontMetrics fm(edit->font());
        const int width = fm.horizontalAdvance(text);
        *drawn = QStyle::alignedRect(
            edit->layoutDirection(), QStyle::visualAlignment(edit->layoutDirection(), edit->alignment()),
            QSize(std::min(width, room.width()), std::min(fm.height(), room.height())), room);
        if (width > room.width())
            return QStringLiteral(" is a field %1 wide inside, its text needs %2")
                .arg(room.width())
                .arg(width);
        return {};
    }

    // What keeps the widget's own text from showing whole; the drawn text's rectangle in drawn.
    static QString roomProblem(QWidget* widget, const QString& text, QRect* drawn) {
        *drawn = widget->rect();
        if (auto* label = qobject_cast<QLabel*>(widget)) return labelProblem(label, text, drawn);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) return lineEditProblem(edit, text, drawn);
        if (qobject_cast<QPushButton*>(widget) || qobject_cast<QToolButton*>(widget)) {
            const QSize needed = widget->sizeHint();
            if (widget->width() < needed.width())
                return QStringLiteral(" is %1 wide, its text and icon need %2")
                    .arg(widget->width())
                    .arg(needed.width());
            return {};
        }
        const QFontMetrics fm(widget->font());
        const int width = fm.horizontalAdvance(text);
        if (width > widget->width() + 1)
            return QStringLiteral(" is %1 wide, its text needs %2").arg(widget->width()).arg(width);
        return {};
    }

    static QString labelProblem(QLabel* label, const QString& text, QRect* drawn) {
        const QRect room = label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
        QSize needed;
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (rich) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            doc.setDocumentMargin(0);
            doc.setHtml(text);
            if (label->wordWrap()) doc.setTextWidth(room.width());
            needed = QSize(int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height())));
        } else {
            const QFontMetrics fm(label->font());
            const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
            needed =
                fm.boundingRect(QRect(0, 0, label->wordWrap() ? room.width() : 100000, 100000), flags, text)
                    .size();
        }
        const bool multiLine = label->wordWrap() || text.contains(QLatin1Char('\n')) || rich;
        *drawn = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                     needed.boundedTo(room.size()), room);
        if (needed.width() > room.width() + 1)
            return QStringLiteral(" is %1 wide inside, its text needs %2")
                .arg(room.width())
                .arg(needed.width());
        if (multiLine && needed.height() > room.height() + 2)
            return QStringLiteral(" is %1 high inside, its lines need %2")
                .arg(room.height())
                .arg(needed.height());
        return {};
    }

    std::vector<DeliberateCut> deliberate_;
};

}  // namespace kx::test
