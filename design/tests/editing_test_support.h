/*
 * Builds shape and text elements from records and gives tests small helpers to measure elements
 * and to find and click widgets. Both builders fill an ElementBean, pass it to a new element
 * through initElementFromBean and return the shared element.
 */
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QTest>
#include <memory>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/units/unit_num_ex.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "ui_kit/tile/icon_text_tile.h"

namespace kx::test {

// A shape element of the record's kind placed by its record, in millimetres.
inline std::shared_ptr<KXPathElement> shapeElement(qint64 mtype, double left, double top, double width,
                                                   double height) {
    ElementBean bean;
    bean.mtype = mtype;
    bean.left = left;
    bean.top = top;
    bean.width = width;
    bean.height = height;
    auto element = std::make_shared<KXPathElement>();
    element->initElementFromBean(bean);
    return element;
}

inline std::shared_ptr<KXTextElement> textElement(const QString& text, double left, double top,
                                                  double fontSize = 10) {
    ElementBean bean;
    bean.mtype = ElementKind::text;
    bean.text = text;
    bean.fontSize = fontSize;
    bean.fontFamily = QStringLiteral("Lato");
    bean.left = left;
    bean.top = top;
    auto element = std::make_shared<KXTextElement>();
    element->initElementFromBean(bean);
    // Text needs this second step, which shapeElement does without. It comes after
    // initElementFromBean, which hands over the bean it parses.
    element->parseDataFromBean({.parseOriginData = true});
    return element;
}

// The element's bounds on the canvas, in millimetres.
inline QRectF boundsMm(const ElementPtr& element) {
    // An element without bounds falls back to a null rectangle, so a missing size shows as zero
    // and not as a failure.
    const QRectF dp = element->elementsBounds().value_or(QRectF());
    return QRectF(UnitNumEx::toMmFromDp(dp.left()), UnitNumEx::toMmFromDp(dp.top()),
                  UnitNumEx::toMmFromDp(dp.width()), UnitNumEx::toMmFromDp(dp.height()));
}

inline QList<IconTextTile*> tilesOf(QWidget* view) {
    return view->findChildren<IconTextTile*>();
}

inline void tap(QWidget* widget) {
    // A widget with no width or no height has no inside to click. At 120 by 40 the click lands on
    // (59, 19).
    if (widget->size().isEmpty()) widget->resize(120, 40);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}  // namespace kx::test
