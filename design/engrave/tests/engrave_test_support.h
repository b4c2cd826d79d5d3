#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "device/tests/tq_status_fixture.h"
#include "device/tq_helper.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/units/display_metrics.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/file_folders.h"
#include "project/bean/project_bean.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/io/kx_canvas_project.h"
#include "project/native/tq_native_image_handle_impl.h"
#include "test_support/wait_until.h"

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace kx::test {

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fresh file folder and key-value store for each test, the engraver's status as at start, and
// lengths at a device pixel ratio of 1 unless a test says otherwise.
class EngraveStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = fileDirectory();
        setFileDirectoryForTesting(dir_.path());
        initQvs();
        test::TqStatusFixture::reset();
    }
    void TearDown() override {
        test::TqStatusFixture::reset();
        DisplayMetrics::setDevicePixelRatioSource([] { return 1.0; });
        QvsBox::instance().close();
        setFileDirectoryForTesting(previous_);
    }

    QString root() const { return dir_.path(); }
    static QByteArray readAll(const QString& path) { return readFile(path); }
    static QByteArray readData(const QString& name) {
        return readAll(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
    }

    QTemporaryDir dir_;
    QString previous_;
};

// The native library's one binding of this test process.
inline TqNativeImageHandle& nativeLibrary() {
    static std::unique_ptr<TqNativeImageHandleImpl> handle = TqNativeImageHandleImpl::open();
    return *handle;
}

// A stroked path record drawn from (x1, y) to (x2, y) in millimetres.
inline std::shared_ptr<KXPathElement> strokedSegment(double x1, double x2, double y) {
    ElementBean bean;
    bean.mtype = ElementKind::path;
    bean.paintStyle = 1;
    // Path text keeps y as 100 - y.
    bean.path = QStringLiteral("M%1 %2 L%3 %2").arg(x1).arg(100 - y).arg(x2);
    bean.left = x1;
    bean.top = y;
    bean.width = x2 - x1;
    bean.height = 0.0;
    auto element = std::make_shared<KXPathElement>();
    element->initElementFromBean(bean);
    return element;
}

// A shape record of the kind, filled (paintStyle 0) or stroked (1).
inline std::shared_ptr<KXPathElement> shape(qint64 kind, int paintStyle, double left, double top,
                                            double width, double height) {
    ElementBean bean;
    bean.mtype = kind;
    bean.paintStyle = paintStyle;
    bean.left = left;
    bean.top = top;
    bean.width = width;
    bean.height = height;
    bean.rx = 0.0;
    bean.ry = 0.0;
    auto element = std::make_shared<KXPathElement>();
    element->initElementFromBean(bean);
    return element;
}

// A bitmap record of the size in millimetres, showing one colour, filtered with the mode.
inline std::shared_ptr<KXImageElement> bitmap(double left, double top, double width, double height,
                                              qint64 filter, QColor colour = Qt::black) {
    QImage picture(std::max(1, int(width * 10 + 0.5)), std::max(1, int(height * 10 + 0.5)),
                   QImage::Format_RGBA8888);
    picture.fill(colour);
    ElementBean bean;
    bean.mtype = ElementKind::bitmap;
    bean.left = left;
    bean.top = top;
    bean.width = width;
    bean.height = height;
    bean.imageFilter = filter;
    auto element = std::make_shared<KXImageElement>();
    element->originalImage = picture;
    element->initElementFromBean(bean);
    return element;
}

// A bold text record at the top left, filled (paintStyle 0) or outlined (1), sized to its layout.
inline ElementPtr boldText(const QString& value, int paintStyle, double fontSizeMm) {
    auto element = std::make_shared<KXTextElement>();
    ElementBean bean;
    bean.mtype = ElementKind::text;
    bean.paintStyle = paintStyle;
    bean.text = value;
    bean.fontSize = fontSizeMm;
    bean.fontWeight = QStringLiteral("bold");
    element->setElementBean(bean);
    const QSizeF size = element->measureTextSize(value);
    bean.left = 0;
    bean.top = 0;
    bean.width = UnitNumEx::toMmFromDp(size.width());
    bean.height = UnitNumEx::toMmFromDp(size.height());
    return KXCanvasProject::parseElementBean(bean, element);
}

// The project's layers with the given numbers; dpi, power or speed of 0 leave the field absent.
struct LayerNumbers {
    const char* layerId;
    int dpi;
    int power;
    int speed;
};
inline ProjectBean projectWith(const std::vector<LayerNumbers>& layers) {
    ProjectBean project = ProjectBean::createNew(0);
    QList<LaserOptionsBean> list;
    for (const LayerNumbers& l : layers) {
        LaserOptionsBean options;
        options.layerId = QString::fromLatin1(l.layerId);
        if (l.dpi) options.dpi = l.dpi;
        if (l.power) options.printPower = l.power;
        if (l.speed) options.printDepth = l.speed;
        list << options;
    }
    project.setLaserOptionsList(list);
    return project;
}

// Bitmaps show their picture once the first filter run is done.
inline bool picturesReady(const ElementList& list) {
    return waitUntil([&] {
        for (const auto& e : list) {
            auto image = std::dynamic_pointer_cast<KXImageElement>(e);
            if (image && image->image.isNull()) return false;
        }
        return true;
    });
}

inline void selectOnCanvas(CanvasDelegate& delegate, const ElementList& list) {
    delegate.canvasElementManager().resetElementList(list);
    delegate.canvasElementManager().resetSelectElement(list);
}

}  // namespace kx::test
