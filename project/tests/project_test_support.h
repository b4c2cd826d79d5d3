#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/zip/zip_file_encoder.h"
#include "project/bean/bean_json.h"
#include "project/bean/element_bean.h"
#include "project/bean/element_kind.h"
#include "project/element/kx_path_element.h"
#include "project/io/kx_canvas_project.h"
#include "test_support/wait_until.h"

namespace kx::test {

// Runs the event loop until the future is done; answers whether it was done within the limit,
// which only turns a hung run into a failure (a wait is no speed check). Past the limit it still
// waits for the work to end: an import or a read appends to a list the test owns, so the test may
// not return while it runs. One that never ends meets ctest's own time-out.
template <class T>
bool waitForFuture(const QFuture<T>& future, int limitMs = kWaitLimitMs) {
    QDeadlineTimer deadline(limitMs);
    while (!future.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (future.isFinished()) return true;
    ADD_FAILURE() << "the work was not done after " << limitMs << " ms; waiting for its end";
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return false;
}

// Runs the event loop until the condition holds (the limit guards a hung run).
inline bool waitFor(const std::function<bool()>& condition, int limitMs = kWaitLimitMs) {
    QDeadlineTimer deadline(limitMs);
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// A picture with a left half of one grey and a right half of another.
inline QImage twoToneImage(int width, int height, int leftGrey, int rightGrey) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int g = x < width / 2 ? leftGrey : rightGrey;
            image.setPixelColor(x, y, QColor(g, g, g));
        }
    }
    return image;
}

// A 10 x 5 rectangle, two down and this far along.
inline std::shared_ptr<KXPathElement> rectElement(double left, std::optional<QString> name = std::nullopt,
                                                  std::optional<int> paintStyle = std::nullopt) {
    ElementBean bean;
    bean.mtype = ElementKind::rectangle;
    bean.left = left;
    bean.top = 2;
    bean.width = 10;
    bean.height = 5;
    bean.name = std::move(name);
    if (paintStyle) bean.paintStyle = *paintStyle;
    auto element = std::make_shared<KXPathElement>();
    element->initElementFromBean(bean);
    return element;
}

// The record of a square of this size, as a project stores it.
inline ElementBean rectangleRecord(double sizeMm) {
    ElementBean shape;
    shape.mtype = ElementKind::rectangle;
    shape.width = shape.height = sizeMm;
    return shape;
}

// A project archive (".tq2") holding these records.
inline void writeArchive(const QString& path, const QList<ElementBean>& records) {
    ProjectBean project = KXCanvasProject::createProjectBean();
    project.data = BeanJson::listToJsonText(records);
    ZipFileEncoder encoder;
    encoder.create(path);
    encoder.addBytes(QStringLiteral(".tqproject"), BeanJson::toJsonBytes(project.toJson()));
    encoder.close();
}

}  // namespace kx::test
