/*
 * Helpers shared by the canvas tests: builders for path elements, short text forms of numbers,
 * rectangles and element trees, and waits that keep the event loop turning. The text forms let a
 * test state an expected geometry or element order as one string, with numbers rounded to
 * hundredths so that floating-point noise does not matter. The waits return false on a timeout and
 * leave it to the caller to fail the test.
 */
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <cmath>
#include <functional>

#include "canvas/element/element_group_painter.h"
#include "canvas/element/path_element_painter.h"
#include "test_support/wait_until.h"

namespace kx::test {

// A path element drawing the path, given in its own units, at the given scene rectangle.
inline std::shared_ptr<PathElementPainter> pathElementAt(const QPainterPath& path, const QRectF& rect) {
    // The path keeps its own coordinates; the paint property alone decides where it lands in the
    // scene.
    auto element = std::make_shared<PathElementPainter>();
    element->path = path;
    PaintProperty property;
    property.initWith(rect);
    element->setPaintProperty(property);
    return element;
}

// A named rectangle path element at the given scene rectangle.
inline std::shared_ptr<PathElementPainter> rectElement(const QString& name, double left, double top,
                                                       double width, double height) {
    auto element = std::make_shared<PathElementPainter>();
    // Starts from the element's present state, so setting the name leaves its other fields as they
    // were.
    PaintState state = element->paintState();
    state.elementName = name;
    element->setPaintState(state);
    PaintProperty property;
    property.initWith(QRectF(left, top, width, height));
    element->setPaintProperty(property);
    QPainterPath path;
    // Starts at (0, 0) and not at left and top, because the paint property already carries the
    // position and would otherwise move it twice.
    path.addRect(QRectF(0, 0, width, height));
    element->path = path;
    return element;
}

// Rounds to hundredths and drops trailing zeros, so 6.3501 gives "6.35". A tiny negative such as
// -0.004 rounds to minus zero, which is turned into plain "0".
inline QString num(double v) {
    const double r = std::round(v * 100) / 100;
    return QString::number(r == 0 ? 0.0 : r, 'g', 10);
}

// Left, top, width and height in that order, so a 40 by 40 square at (280, 40) reads
// "280,40,40,40".
inline QString rectText(const QRectF& r) {
    return num(r.left()) + QLatin1Char(',') + num(r.top()) + QLatin1Char(',') + num(r.width()) +
           QLatin1Char(',') + num(r.height());
}

// "a" for a named element, "G(a,b)" for a group.
inline QString nameOf(const ElementPtr& e) {
    if (auto group = std::dynamic_pointer_cast<ElementGroupPainter>(e)) {
        QStringList names;
        // Recurses, so nested groups come out as "G(a,G(b,c))". An element without a name reads
        // "?".
        for (const auto& child : group->children()) names << nameOf(child);
        return QStringLiteral("G(") + names.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return e->paintState().elementName.value_or(QStringLiteral("?"));
}

// Keeps the list's order, and an empty list gives "[]".
inline QString namesOf(const ElementList& list) {
    QStringList names;
    for (const auto& e : list) names << nameOf(e);
    return QLatin1Char('[') + names.join(QLatin1Char(' ')) + QLatin1Char(']');
}

// Runs the event loop until the condition holds or a generous limit passes.
inline bool waitFor(const std::function<bool()>& condition, int limitMs = kWaitLimitMs) {
    QDeadlineTimer deadline(limitMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of 0, and the last batch of events still gets its check.
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Polls instead of blocking on the future, so work that has to come back through this thread's
// event loop can still finish.
template <class T>
bool waitForFuture(const QFuture<T>& future) {
    return waitFor([&] { return future.isFinished(); });
}

}  // namespace kx::test
