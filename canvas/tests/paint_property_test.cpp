/*
 * Checks how a PaintProperty turns its fields into a matrix and bounds, and how scales, rotations
 * and whole matrices are folded back into those fields. Most tests set a few fields, call one
 * apply method, then compare fields or mapped corners, with small tolerances where rounding can
 * creep in. sample() supplies a turned, skewed and unevenly scaled element to the composition
 * tests. The last test moves to nested groups: it takes a state stack of a tree, changes the tree
 * and expects restore() to undo everything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "canvas/element/element_state_stack.h"
#include "canvas_test_support.h"
#include "foundation/geometry/matrix4_ex.h"

namespace kx {
namespace {

constexpr double pi = std::numbers::pi;

void expectNear(const QPointF& actual, const QPointF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

TEST(PaintProperty, NewPropertyIsThePointAtTheOrigin) {
    const PaintProperty p;
    EXPECT_EQ(p.rect(), QRectF(0, 0, 0, 0));
    EXPECT_TRUE(p.operateMatrix().isIdentity());
    EXPECT_EQ(p.paintBounds(), QRectF(0, 0, 0, 0));
}

// left and top name where the local origin lands after the turn, so the rotation pivots on that
// corner and not on the centre of the box.
TEST(PaintProperty, RotatedCornerStaysOnLeftTop) {
    PaintProperty p;
    p.left = 100;
    p.top = 50;
    p.width = 10;
    p.height = 20;
    p.angle = pi / 2;
    expectNear(p.operateMatrix().map(QPointF(0, 0)), QPointF(100, 50));
    // With y pointing down, a quarter turn sends local (x, y) to (-y, x). The 10 by 20 box
    // therefore reaches from 100 - 20 = 80 to 100 in x and from 50 to 50 + 10 = 60 in y.
    const QRectF b = p.paintBounds();
    EXPECT_NEAR(b.left(), 80, 1e-9);
    EXPECT_NEAR(b.top(), 50, 1e-9);
    EXPECT_NEAR(b.right(), 100, 1e-9);
    EXPECT_NEAR(b.bottom(), 60, 1e-9);
}

// The whole string is compared, so adding, renaming or reordering a field breaks this test. Two
// fields differ from their defaults to show that real values are printed.
TEST(PaintProperty, TextFormListsTheFieldsInOrder) {
    PaintProperty p;
    p.width = 2.5;
    p.flipY = true;
    EXPECT_EQ(
        p.toString(),
        "PaintProperty{left: 0, top: 0, width: 2.5, height: 0, scaleX: 1, scaleY: 1, skewX: 0, skewY: 0, "
        "angle: 0, flipX: false, flipY: true}");
}

TEST(PaintProperty, ScaleKeepsMagnitudesAndMirrorsOnlyOnNegativeFactors) {
    struct Case {
        const char* name;
        bool flipX;
        double sx, sy;
        double scaleX, scaleY;
        bool expectFlipX, expectFlipY;
    };
    // Both scales start at 2, so factors 3 and 0.5 give 6 and 1. A factor of -1 leaves the
    // magnitude at 2 and toggles flipX: false becomes true in the second case, true becomes false
    // in the last.
    const Case cases[] = {
        {"plain", false, 3, 0.5, 6, 1, false, false},
        {"negative factor mirrors", false, -1, 1, 2, 2, true, false},
        // A mirrored element stays mirrored when it is only made larger.
        {"mirrored keeps mirroring", true, 2, 2, 4, 4, true, false},
        {"mirrored mirrored back", true, -1, 1, 2, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintProperty p;
        p.scaleX = 2;
        p.scaleY = 2;
        p.flipX = c.flipX;
        p.applyScale(c.sx, c.sy);
        EXPECT_DOUBLE_EQ(p.scaleX, c.scaleX);
        EXPECT_DOUBLE_EQ(p.scaleY, c.scaleY);
        EXPECT_EQ(p.flipX, c.expectFlipX);
        EXPECT_EQ(p.flipY, c.expectFlipY);
    }
}

TEST(PaintProperty, RotateSanitisesTheSummedAngle) {
    PaintProperty p;
    p.angle = 3 * pi / 2;
    p.applyRotate(createRotateMatrix(QPointF(), pi / 2), false);
    // 3π/2 + π/2 makes a full turn, which stays 2π and is not folded to 0.
    EXPECT_DOUBLE_EQ(p.angle, 2 * pi);
    PaintProperty q;
    q.applyRotate(Matrix4(), false);
    EXPECT_EQ(q.angle, 0);
}

// The two differ in flipY alone. The state stack test below compares properties with the same
// operators, so a flip left out of them would go unnoticed there too.
TEST(PaintProperty, EqualityCoversFlips) {
    PaintProperty a;
    PaintProperty b;
    b.flipY = true;
    EXPECT_NE(a, b);
}

// Angle, skew and unequal scales are all set, so a wrong multiplication order shows up in the
// mapped corners. The composition test repeats the 30 by 15 size in its corner list and must
// change along with it.
PaintProperty sample() {
    PaintProperty p;
    p.left = 10;
    p.top = 20;
    p.width = 30;
    p.height = 15;
    p.scaleX = 1.5;
    p.scaleY = 0.5;
    p.angle = 0.4;
    p.skewX = 0.2;
    return p;
}

// Whatever outside matrix is composed in, the element must land exactly where that matrix puts it.
TEST(PaintProperty, ComposingAnOutsideMatrixMatchesTheMatrixTimesTheElement) {
    struct Case {
        const char* name;
        Matrix4 matrix;
    };
    Matrix4 rotateScale = createRotateMatrix(QPointF(5, 5), 1.1);
    rotateScale.scale(2, 0.7);
    const Case cases[] = {
        {"translation", Matrix4::translation(7, -3)},
        {"scale about a point", createScaleMatrix(2, 3, QPointF(40, 40))},
        {"rotation", createRotateMatrix(QPointF(-20, 8), 2.5)},
        {"mirror in x", createScaleMatrix(-1, 1, QPointF(25, 0))},
        {"mirror in y", createScaleMatrix(1, -1, QPointF(0, 25))},
        {"rotation and scale", rotateScale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintProperty p = sample();
        // Taken before the call, because applyScaleWithCenter changes p. The outside matrix stands
        // on the left, so it acts after the element's own matrix.
        const Matrix4 expected = c.matrix * p.operateMatrix();
        p.applyScaleWithCenter(c.matrix);
        // The size fields must stay as they are: the change has to be carried by position, scale,
        // skew, angle and flips.
        EXPECT_DOUBLE_EQ(p.width, 30);
        EXPECT_DOUBLE_EQ(p.height, 15);
        // Three corners not in one line fix a flat affine map, so agreement at these four places
        // the whole element correctly.
        for (const QPointF& corner : {QPointF(0, 0), QPointF(30, 0), QPointF(0, 15), QPointF(30, 15)}) {
            expectNear(p.operateMatrix().map(corner), expected.map(corner));
        }
    }
}

TEST(PaintProperty, PureTranslationOnlyMovesLeftAndTop) {
    PaintProperty p = sample();
    p.applyScaleWithCenter(Matrix4::translation(7, -3));
    PaintProperty expected = sample();
    // Left goes from 10 to 17 and top from 20 to 17, while scale, angle and skew may drift by no
    // more than 1e-12.
    EXPECT_NEAR(p.left, expected.left + 7, 1e-9);
    EXPECT_NEAR(p.top, expected.top - 3, 1e-9);
    EXPECT_NEAR(p.scaleX, expected.scaleX, 1e-12);
    EXPECT_NEAR(p.scaleY, expected.scaleY, 1e-12);
    EXPECT_NEAR(p.angle, expected.angle, 1e-12);
    EXPECT_NEAR(p.skewX, expected.skewX, 1e-12);
}

TEST(PaintProperty, SingularOrBrokenMatricesNeverProduceNaN) {
    Matrix4 nan;
    nan(0, 0) = std::nan("");
    // Collapses both axes, then x alone, then y alone, and last tries a matrix with one NaN entry.
    // No particular result is asked for, just finite fields; isfinite also rejects the infinities
    // that dividing by a zero scale would give.
    for (const Matrix4& m : {Matrix4::scaling(0, 0), Matrix4::scaling(0, 1), Matrix4::scaling(1, 0), nan}) {
        PaintProperty p = sample();
        p.applyScaleWithCenter(m);
        for (double v : {p.left, p.top, p.scaleX, p.scaleY, p.skewX, p.skewY, p.angle})
            EXPECT_TRUE(std::isfinite(v));
        const QRectF b = p.paintBounds();
        EXPECT_TRUE(std::isfinite(b.left()) && std::isfinite(b.width()));
    }
}

TEST(ElementStateStack, RestoresAGroupAndEveryDescendant) {
    auto a = test::rectElement("a", 0, 0, 10, 10);
    auto b = test::rectElement("b", 20, 0, 10, 10);
    auto inner = ElementGroupPainter::createGroup({a, b});
    auto c = test::rectElement("c", 50, 50, 5, 5);
    auto outer = ElementGroupPainter::createGroup({inner, c});
    auto bare = std::make_shared<ElementPainter>();
    auto holder = ElementGroupPainter::createGroup({outer, bare});

    auto stack = holder->createStateStack();
    // Seven entries: holder, outer, inner, a, b, c and bare, so groups count as well as leaves.
    EXPECT_EQ(stack->size(), 7u);
    // Reads the live elements anew at each call. The values are optionals, so having no property
    // at all takes part in the comparison.
    const auto before = [&] {
        return std::vector<std::optional<PaintProperty>>{holder->paintProperty(), outer->paintProperty(),
                                                         a->paintProperty(), c->paintProperty(),
                                                         bare->paintProperty()};
    };
    const auto saved = before();
    holder->translateElement(Matrix4::translation(5, 5));
    holder->scaleElement(std::nullopt, 2, 3);
    PaintProperty given;
    // bare had no property, so restoring must take this one away again, not just put old numbers
    // back.
    bare->setPaintProperty(given);
    // Proves that the tree really changed; otherwise the check after restore() would pass even if
    // it did nothing.
    EXPECT_NE(before(), saved);

    stack->restore();
    EXPECT_EQ(before(), saved);
    EXPECT_FALSE(bare->paintProperty().has_value());
}

}  // namespace
}  // namespace kx
