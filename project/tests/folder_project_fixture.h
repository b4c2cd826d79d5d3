/*
 * Builds small named elements, reads and writes project files as plain bytes, and sums up an
 * element tree as one line of text. Tests put the elements on a delegate, save, parse the stored
 * project into a new list and compare that line with the expected one.
 */
#pragma once

// The folder project's tests share these: elements named for the shape they restore to, and a
// delegate in a private folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "canvas/core/canvas_delegate.h"
#include "canvas/element/element_group_painter.h"
#include "foundation/tests/temp_root.h"
#include "foundation/util/image_ex.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_path_element.h"
#include "project/tests/bean_test_support.h"
#include "project/tests/project_test_support.h"

namespace kx::folderproject {

inline std::shared_ptr<KXPathElement> rect(const QString& name, double left, int paintStyle = 0) {
    return test::rectElement(left, name, paintStyle);
}

// Both tones are the same grey, so a single pixel of originalImage tells which picture was
// restored.
inline std::shared_ptr<KXImageElement> picture(const QString& name, int grey, qint64 filter = 1) {
    ElementBean bean;
    bean.mtype = ElementKind::bitmap;
    bean.width = 6;
    bean.height = 3;
    bean.name = name;
    bean.imageFilter = filter;
    auto element = std::make_shared<KXImageElement>();
    element->originalImage = test::twoToneImage(6, 3, grey, grey);
    element->initElementFromBean(bean);
    return element;
}

inline std::shared_ptr<ElementGroupPainter> group(const QString& name, const ElementList& children) {
    auto g = std::make_shared<ElementGroupPainter>();
    // Changing a copy of the state keeps the group's other values, such as its elementUuid.
    PaintState state = g->paintState();
    state.elementName = name;
    g->setPaintState(state);
    g->resetChildren(children);
    return g;
}

// "name" for a leaf, "name(children)" for a group.
inline QString shape(const ElementList& list) {
    // An element without a name shows as "?", an empty group as "name()".
    QStringList parts;
    for (const auto& e : list) {
        const QString name = e->paintState().elementName.value_or(QStringLiteral("?"));
        if (auto g = std::dynamic_pointer_cast<ElementGroupPainter>(e)) {
            parts << name + QLatin1Char('(') + shape(g->children()) + QLatin1Char(')');
        } else {
            parts << name;
        }
    }
    return parts.join(QLatin1Char(' '));
}

// A file that cannot be opened reads the same as an empty one.
inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, so res/p0.png can be written before res exists; old content is
// replaced.
inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A small PNG of one colour.
inline QByteArray pngOf(QRgb colour) {
    QImage image(5, 3, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgb(colour));
    return ImageEx::toBytes(image).value_or(QByteArray());
}

class FolderProjectTest : public TempRootTest {
protected:
    QString folder() const { return root() + QStringLiteral("/.project"); }
    // Sorted by name, QDir's default, so the lists of two saves can be compared; a missing res
    // folder gives an empty list.
    QStringList resFiles() const { return QDir(folder() + QStringLiteral("/res")).entryList(QDir::Files); }

    CanvasDelegate delegate;
};

}  // namespace kx::folderproject
