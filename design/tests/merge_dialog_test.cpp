/*
 * Runs MergeDialog::doMerge on the canvas of a KXProduct and checks what is left there, comparing
 * merged circles with Qt's own path operations in millimetres. Each merging test adds elements,
 * selects the ones to combine, waits for the merge's future and then reads the element list, the
 * undo list or the selection. Texts reach the image library as pixels and come back as path text,
 * so the tests that trace them first point product.nativeApi at a tracing double or at the real
 * binding, and clear it when done.
 */
#include "design/editing/merge_dialog.h"

#include <gtest/gtest.h>

#include <QPromise>

#include "canvas/manager/canvas_undo_manager.h"
#include "canvas/manager/element_select_component.h"
#include "design/engrave/tests/engrave_test_support.h"
#include "design/tests/editing_test_support.h"
#include "project/native/tq_native_image_handle.h"
#include "project/product/kx_product.h"
#include "test_support/wait_until.h"

namespace kx {
namespace {

// Traces what the merge hands it into squares of its pixels, answering in the frame the library
// uses (x + A, B − y, in tenths), and records the offsets it was given.
class TracingNativeImageHandle : public TqNativeImageHandle {
public:
    // Gets one (a, b) pair per bitmapOutline call, so its size also tells how often the merge
    // asked for a trace.
    QList<QPoint> offsets;

    // Apart from bitmapOutline, the overrides only satisfy the interface. A default-constructed
    // QFuture is already canceled and holds no result, so a merge relying on one of them would get
    // no value.
    QFuture<QString> helloWorld() override { return {}; }
    QFuture<qint64> addInt() override { return {}; }
    QFuture<QByteArray> bitmapDither(const QByteArray&, int, int, double, double, bool) override {
        return {};
    }
    QFuture<QByteArray> bitmapPrint(const QByteArray&, int, int, int) override { return {}; }
    QFuture<QByteArray> bitmapRelief(const QByteArray&, int, int, int, double, bool) override { return {}; }
    QFuture<QByteArray> bitmapTrimEdge(const QByteArray&, int, int) override { return {}; }
    QFuture<qint64> imagePixel2GCode(const QByteArray&, int, int, int, int, int, int, bool, double, double,
                                     const QString&) override {
        return {};
    }
    // Turns each horizontal run of inked pixels into one closed rectangle, one pixel high. With a
    // = 200 and b = 700, pixels 3 and 4 of row 2 give x from 20.3 to 20.5 and y from 69.8 to 69.7,
    // that is "M20.3,69.8L20.5,69.8L20.5,69.7L20.3,69.7Z".
    QFuture<QString> bitmapOutline(const QByteArray& pixels, int a, int b, int width, int height, int,
                                   bool) override {
        offsets << QPoint(a, b);
        QString text;
        const auto number = [](double v) { return QString::number(v, 'f', 1); };
        for (int y = 0; y < height; ++y) {
            int run = -1;
            // Goes one column past the row, where ink is false, so that a run touching the right
            // edge is closed too.
            for (int x = 0; x <= width; ++x) {
                // Pixels are four bytes each with no padding between rows, and any nonzero fourth
                // byte counts as ink. The range check comes first, so the extra column reads no
                // pixel.
                const bool ink = x < width && pixels[(y * width + x) * 4 + 3] != 0;
                if (ink && run < 0) run = x;
                if (!ink && run >= 0) {
                    const double x0 = (run + a) / 10.0, x1 = (x + a) / 10.0;
                    const double y0 = (b - y) / 10.0, y1 = (b - y - 1) / 10.0;
                    text += QStringLiteral("M%1,%2L%3,%2L%3,%4L%1,%4Z")
                                .arg(number(x0), number(y0), number(x1), number(y1));
                    run = -1;
                }
            }
        }
        return QtFuture::makeReadyFuture(text);
    }
};

QPainterPath ellipseMm(double left, double top, double side) {
    QPainterPath path;
    path.addEllipse(QRectF(left, top, side, side));
    return path;
}

// The merged element's outline in millimetres.
QPainterPath mergedPathMm(const ElementPtr& element) {
    // Expects a KXPathElement, which the caller has asserted beforehand. If the transform gives no
    // path, the result is an empty one that contains no point.
    auto* path = dynamic_cast<KXPathElement*>(element.get());
    const QPainterPath dp = path->transformElementOperatePath(path->path).value_or(QPainterPath());
    const double mm = UnitNumEx::toMmFromDp(1);
    return QTransform::fromScale(mm, mm).map(dp);
}

class MergeDialogTest : public ::testing::Test {
protected:
    KXProduct product;
    CanvasElementManager& manager() { return product.canvasDelegate().canvasElementManager(); }

    // Merges the current selection and returns the one element left on the canvas. Any other count
    // gives null, so a merge that leaves two shapes untouched returns null, and a test with a
    // bystander element has to read the list itself.
    ElementPtr merge(MergeOperation operation) {
        auto done = MergeDialog::doMerge(product, manager().elementSelectComponent(), operation);
        // An ASSERT would not compile here, because it returns without a value and this method has
        // to return one.
        EXPECT_TRUE(waitForFuture(done));
        return manager().elements().size() == 1 ? manager().elements().front() : nullptr;
    }
};

TEST_F(MergeDialogTest, TwoCirclesCombineInPlaceByEveryOperation) {
    // Two equal circles, the second lower and to the right, so a mirrored result would show.
    const QPainterPath a = ellipseMm(0, 0, 20);
    const QPainterPath b = ellipseMm(10, 6, 20);
    struct Case {
        const char* name;
        MergeOperation operation;
        QPainterPath expected;
    };
    // The expected shapes come from QPainterPath on the same two circles. It has no exclusive-or
    // call, so that case is the union of the two one-sided differences.
    const Case cases[] = {
        {"union", MergeOperation::unionMerge, a.united(b)},
        {"difference", MergeOperation::difference, a.subtracted(b)},
        {"intersect (the lens)", MergeOperation::intersect, a.intersected(b)},
        {"xor", MergeOperation::xorMerge, a.subtracted(b).united(b.subtracted(a))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's result, since merge() returns an element only when exactly
        // one remains.
        manager().resetElementList({});
        auto first = test::shapeElement(ElementKind::oval, 0, 0, 20, 20);
        auto second = test::shapeElement(ElementKind::oval, 10, 6, 20, 20);
        manager().addElementList({first, second});
        manager().resetSelectElement({first, second});

        const ElementPtr merged = merge(c.operation);
        ASSERT_TRUE(merged);
        auto* bound = dynamic_cast<KXPathElement*>(merged.get());
        ASSERT_TRUE(bound);
        EXPECT_EQ(bound->elementBean()->mtype, ElementKind::path);
        EXPECT_EQ(bound->elementBean()->paintStyle, 1);
        EXPECT_EQ(merged->paintState().elementName, QStringLiteral("Shape"));

        const QRectF want = c.expected.boundingRect();
        const QRectF got = test::boundsMm(merged);
        EXPECT_NEAR(got.left(), want.left(), 0.2);
        EXPECT_NEAR(got.top(), want.top(), 0.2);
        EXPECT_NEAR(got.width(), want.width(), 0.3);
        EXPECT_NEAR(got.height(), want.height(), 0.3);

        // Inside and outside agree with the plain operation away from the edges.
        const QPainterPath shape = mergedPathMm(merged);
        int compared = 0;
        // Samples the centre of every 1 mm cell in the box of the united circles, which is 30 by
        // 26 mm, so 780 points in all.
        for (double x = 0.5; x < 30; x += 1.0) {
            for (double y = 0.5; y < 26; y += 1.0) {
                const QPointF p(x, y);
                QPainterPath probe;
                probe.addEllipse(p, 0.4, 0.4);
                // A probe of radius 0.4 that is neither wholly inside nor wholly outside means an
                // edge passes close to the point, where a small difference in the curves could
                // flip the answer.
                if (c.expected.intersects(probe) && !c.expected.contains(probe)) continue;  // on an edge
                EXPECT_EQ(shape.contains(p), c.expected.contains(p)) << x << "," << y;
                ++compared;
            }
        }
        // Guards against a pass in which nearly all points were skipped as lying on an edge.
        EXPECT_GT(compared, 500);
        EXPECT_EQ(manager().getAllSelectedElement(), ElementList{merged});
    }
}

TEST_F(MergeDialogTest, OneUndoStepPutsTheShapesBack) {
    auto first = test::shapeElement(ElementKind::rectangle, 0, 0, 20, 10);
    auto second = test::shapeElement(ElementKind::oval, 10, 0, 20, 20);
    manager().addElementList({first, second});
    manager().resetSelectElement({first, second});
    const size_t steps = product.canvasDelegate().canvasUndoManager().undoList().size();

    ASSERT_TRUE(merge(MergeOperation::unionMerge));
    EXPECT_EQ(product.canvasDelegate().canvasUndoManager().undoList().size(), steps + 1);

    // The list holds element pointers, so the undo has to bring back the same two objects in the
    // same order.
    product.canvasDelegate().canvasUndoManager().undo();
    EXPECT_EQ(manager().elements(), (ElementList{first, second}));
}

TEST_F(MergeDialogTest, AnEmptyResultLeavesTheCanvasAsItWas) {
    // Apart: nothing in common; the same circle twice: nothing left by difference.
    struct Case {
        const char* name;
        double secondLeft;
        MergeOperation operation;
    };
    const Case cases[] = {{"intersect apart", 40, MergeOperation::intersect},
                          {"difference of equals", 0, MergeOperation::difference}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager().resetElementList({});
        auto first = test::shapeElement(ElementKind::oval, 0, 0, 20, 20);
        auto second = test::shapeElement(ElementKind::oval, c.secondLeft, 0, 20, 20);
        manager().addElementList({first, second});
        manager().resetSelectElement({first, second});
        const size_t steps = product.canvasDelegate().canvasUndoManager().undoList().size();

        // The return value says nothing here: with both shapes still on the canvas it is null.
        merge(c.operation);
        EXPECT_EQ(manager().elements(), (ElementList{first, second}));
        EXPECT_EQ(product.canvasDelegate().canvasUndoManager().undoList().size(), steps);
    }
}

TEST_F(MergeDialogTest, TextsAreTracedWhereTheyStand) {
    TracingNativeImageHandle native;
    product.nativeApi = &native;
    auto text = test::textElement(QStringLiteral("H"), 20, 30, 4);
    auto box =
        test::shapeElement(ElementKind::rectangle, 0, 0, 100, 32);  // covers the upper part of the letter
    manager().addElementList({text, box});
    manager().resetSelectElement({text, box});
    // Both bounds are read before the merge, which takes the text off the canvas.
    const QRectF textDp = text->elementsBounds().value();
    const QRectF textMm = test::boundsMm(text);

    const ElementPtr merged = merge(MergeOperation::intersect);
    // The double is a local and dies before the fixture's product, so the pointer is cleared ahead
    // of the first assertion that could leave the test early.
    product.nativeApi = nullptr;
    ASSERT_TRUE(merged);
    ASSERT_EQ(native.offsets.size(), 1);
    // Offsets are whole tenths of a dp, cut towards zero, with y counted upwards from 1000. A text
    // at left 75.68 and top 113.42 would give 756 and 1000 - 1134 = -134. The single entry also
    // shows that the box was not traced.
    EXPECT_EQ(native.offsets[0], QPoint(int(textDp.left() * 10), 1000 - int(textDp.top() * 10)));
    // The overlap lies within the letter and above the box's lower edge, not mirrored elsewhere.
    const QRectF got = test::boundsMm(merged);
    EXPECT_GE(got.left(), textMm.left() - 0.1);
    EXPECT_LE(got.right(), textMm.right() + 0.1);
    EXPECT_GE(got.top(), textMm.top() - 0.1);
    // The overlap ends at the box's lower edge, 32 mm, which a vertically mirrored trace would
    // miss.
    EXPECT_NEAR(got.bottom(), 32, 0.2);
}

TEST_F(MergeDialogTest, TheImageLibrarysOutlineLandsWhereTheTextStands) {
    // The process's one binding: a second one is refused, and other tests may have made it first.
    product.nativeApi = &test::nativeLibrary();
    auto first = test::textElement(QStringLiteral("H"), 20, 30, 4);
    auto second = test::textElement(QStringLiteral("H"), 20, 30, 4);
    auto box = test::shapeElement(ElementKind::rectangle, 0, 0, 100, 32);
    manager().addElementList({first, second, box});
    // The second text stays unselected, so two elements remain after the merge and the result is
    // read from the end of the list instead of from merge().
    manager().resetSelectElement({box, first});
    const QRectF textMm = test::boundsMm(first);

    merge(MergeOperation::intersect);
    ASSERT_EQ(manager().elements().size(), 2u);
    const ElementPtr merged = manager().elements().back();
    ASSERT_EQ(merged->paintState().elementName, QStringLiteral("Shape"));
    const QRectF got = test::boundsMm(merged);
    EXPECT_GE(got.left(), textMm.left() - 0.2);
    EXPECT_LE(got.right(), textMm.right() + 0.2);
    EXPECT_GE(got.top(), textMm.top() - 0.2);
    EXPECT_NEAR(got.bottom(), 32, 0.3);

    // A text less the same text leaves nothing, and nothing changes.
    auto same = test::textElement(QStringLiteral("H"), 20, 30, 4);
    manager().addElement(same);
    manager().resetSelectElement({second, same});
    const ElementList before = manager().elements();
    auto done = MergeDialog::doMerge(product, manager().elementSelectComponent(), MergeOperation::difference);
    // Stops the test if the merge has not finished, so the list is not compared while it could
    // still change.
    ASSERT_TRUE(waitForFuture(done));
    EXPECT_EQ(manager().elements(), before);
    product.nativeApi = nullptr;
}

TEST_F(MergeDialogTest, ATextWithoutTheImageLibraryChangesNothing) {
    auto first = test::textElement(QStringLiteral("A"), 0, 0);
    auto second = test::shapeElement(ElementKind::oval, 0, 0, 20, 20);
    manager().addElementList({first, second});
    manager().resetSelectElement({first, second});

    // No image library is set, so the text cannot be traced. The future still has to finish, and
    // the oval must not become a result by itself.
    merge(MergeOperation::unionMerge);
    EXPECT_EQ(manager().elements(), (ElementList{first, second}));
}

TEST_F(MergeDialogTest, OnlyPathsAndTextsAreMergeable) {
    auto path = test::shapeElement(ElementKind::oval, 0, 0, 20, 20);
    auto text = test::textElement(QStringLiteral("A"), 0, 0);
    manager().addElementList({path, text});
    manager().resetSelectElement({path, text});
    EXPECT_TRUE(MergeDialog::isMergeable(product.canvasDelegate()));
    manager().clearSelectedElement();
    // The same two elements are still on the canvas, so it is the selection that decides.
    EXPECT_FALSE(MergeDialog::isMergeable(product.canvasDelegate()));
}

}  // namespace
}  // namespace kx
