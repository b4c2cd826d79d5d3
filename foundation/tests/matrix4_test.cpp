/*
 * Checks the 4x4 matrix against points worked out by hand, against QTransform and against its own
 * unabridged product. The first tests fix the conventions, right-hand factor first and clockwise
 * angles, that the later ones rely on for pivots, anchors and the QR parts. Tests of both groups
 * start from busyMatrix, so that a dropped or swapped term shows up as a difference. Results that
 * go through trigonometry are compared within a tolerance, while claims that nothing changed use
 * exact equality.
 */
#include "foundation/geometry/matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include <numbers>

#include "foundation/geometry/matrix4_ex.h"

using namespace kx;
using std::numbers::pi;

namespace {

// The tolerance is absolute, so it suits coordinates of moderate size only. A miss does not stop
// the test, so both axes get reported.
void expectNear(const QPointF& actual, const QPointF& expected, const char* what = "") {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

void expectNear(const Matrix4& a, const Matrix4& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), 1e-9) << "entry " << r << "," << c;
}

// A matrix with rotation, scale, skew and translation all present.
Matrix4 busyMatrix() {
    // Adding to entry (0, 1) after the rotation and the scale makes the two columns lean, which is
    // the skew. The determinant comes to about -3.23, so the matrix mirrors and can be inverted.
    Matrix4 m = Matrix4::translation(7, -3);
    m.rotateZ(0.4);
    m.scale(2, -1.5);
    m(0, 1) += 0.3;
    return m;
}

}  // namespace

TEST(Matrix4, TheRightHandFactorActsFirst) {
    Matrix4 m;
    m.translate(10, 0);
    m.scale(2, 2);
    expectNear(m.map({1, 0}), {12, 0}, "scale then translate");
    // Scaling first gives 1 * 2 + 10 = 12; with the factors swapped the shift is doubled as well,
    // (1 + 10) * 2 = 22.
    expectNear((Matrix4::translation(10, 0) * Matrix4::scaling(2, 2)).map({1, 0}), {12, 0});
    expectNear((Matrix4::scaling(2, 2) * Matrix4::translation(10, 0)).map({1, 0}), {22, 0});
    // Positive angles turn clockwise on the y-down plane.
    expectNear(Matrix4::rotationZ(pi / 2).map({1, 0}), {0, 1});
}

TEST(Matrix4, AgreesWithQTransformWhenPainting) {
    const Matrix4 m = busyMatrix();
    const QTransform t = m.toTransform();
    for (const QPointF p : {QPointF(0, 0), QPointF(3, -2), QPointF(-10.5, 4)}) expectNear(t.map(p), m.map(p));
    // QTransform has no z row or column, so the round trip is exact only for a matrix that is
    // identity there, as this one is.
    expectNear(Matrix4::fromTransform(t), m);
}

TEST(Matrix4, InverseUndoesAndSingularGivesIdentity) {
    const Matrix4 m = busyMatrix();
    bool ok = false;
    expectNear(m * m.inverted(&ok), Matrix4());
    EXPECT_TRUE(ok);
    expectNear(Matrix4Ex::invertedMatrix(m).map(m.map({5, 6})), {5, 6});

    // A zero factor makes the determinant 0. Since ok is still true from the inversion above, the
    // call itself has to write false.
    EXPECT_TRUE(Matrix4::scaling(0, 1).inverted(&ok).isIdentity());
    EXPECT_FALSE(ok);
}

// Each case is multiplied with each, itself included and in both orders, because a shortcut may
// depend on either factor alone.
TEST(Matrix4, AProductOfThePlaneIsTheFullProductToTheBit) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Takes the matrix by value, so calls can be nested and the argument's source stays as it was.
    const auto with = [](Matrix4 m, int row, int column, double value) {
        m(row, column) = value;
        return m;
    };
    // The cases mix plain plane matrices with values on which a shortened product could differ:
    // negative zeros, which compare equal to 0, factors whose product overflows or underflows, and
    // entries off the plane. Infinity times a skipped zero would be NaN in the full product, so
    // such factors matter too.
    const std::vector<std::pair<const char*, Matrix4>> cases = {
        {"identity", Matrix4()},
        {"translation", Matrix4::translation(7.25, -3.5)},
        {"negative zero translation", Matrix4::translation(-0.0, 0.0)},
        {"turn", Matrix4::rotationZ(0.4)},
        {"turn about a pivot", createRotateMatrix({3, -8}, 2.9)},
        {"mirror", createFlipMatrix({1.5, 2}, true, false)},
        {"stretch", createScaleMatrix(1e-3, 37.5, {-4, 9})},
        {"collapse", Matrix4::scaling(0, 1)},
        {"busy", busyMatrix()},
        {"negative zeros in the plane", with(with(Matrix4::scaling(-0.0, 2), 0, 1, -0.0), 1, 3, -0.0)},
        {"a negative zero off the plane", with(busyMatrix(), 2, 0, -0.0)},
        {"huge", createScaleMatrix(1e300, -1e300, {1e10, 3})},
        {"tiny", Matrix4::scaling(4.9e-324, 1e-310)},
        {"infinite in the plane", with(busyMatrix(), 0, 3, inf)},
        {"not a number in the plane", with(busyMatrix(), 1, 0, std::nan(""))},
        {"infinite off the plane", with(busyMatrix(), 2, 1, -inf)},
        {"depth", Matrix4::translation(1, 2, 5)},
        {"depth stretch", Matrix4::scaling(2, 3, 4)},
        {"perspective", Matrix4::fromTransform(QTransform(1, 0, 0.001, 0, 1, 0.002, 5, 6, 1))},
    };
    for (const auto& [aName, a] : cases) {
        for (const auto& [bName, b] : cases) {
            const Matrix4 fast = a * b;
            const Matrix4 full = Matrix4::productInFull(a, b);
            // Bytes are compared because == would take -0.0 for 0.0 and would reject a NaN that
            // both products share.
            EXPECT_EQ(std::memcmp(fast.storage().data(), full.storage().data(), sizeof(double) * 16), 0)
                << aName << " * " << bName;
        }
    }
}

TEST(Matrix4Ex, RotateByAboutAPivotAndWholeTurnsDoNothing) {
    Matrix4 m;
    // The point (20, 10) lies 10 to the right of the pivot; a clockwise quarter turn puts it 10
    // below, at (10, 20).
    Matrix4Ex::rotateBy(m, pi / 2, QPointF(10, 10));
    expectNear(m.map({20, 10}), {10, 20});
    expectNear(m, createRotateMatrix({10, 10}, pi / 2));
    EXPECT_NEAR(Matrix4Ex::rotation(m), pi / 2, 1e-12);

    // The sine of 2 * pi is not quite 0 in floating point, so multiplying a whole turn in could
    // leave a residue that the exact comparison would catch.
    for (const double turn : {0.0, 2 * pi, -4 * pi}) {
        Matrix4 same = busyMatrix();
        Matrix4Ex::rotateBy(same, turn, QPointF(3, 4));
        EXPECT_EQ(same, busyMatrix()) << turn;
    }
}

TEST(Matrix4Ex, ScaleHelpers) {
    Matrix4 m = busyMatrix();
    Matrix4Ex::scaleBy(m, std::nullopt, std::nullopt, QPointF(5, 5));
    EXPECT_EQ(m, busyMatrix()) << "no factors, no change";

    Matrix4 onlyX;
    Matrix4Ex::scaleBy(onlyX, 3);
    expectNear(onlyX.map({1, 1}), {3, 1});

    Matrix4 anchored;
    Matrix4Ex::scaleBy(anchored, 2, 2, QPointF(10, 10));
    expectNear(anchored.map({10, 10}), {10, 10}, "the anchor stays");
    // The point is (1, 2) away from the anchor, which doubles to (2, 4) and lands on (12, 14).
    expectNear(anchored.map({11, 12}), {12, 14});
    expectNear(anchored, createScaleMatrix(2, 2, {10, 10}));

    Matrix4 pivoted;
    // Here the pivot comes as two separate numbers instead of a point. With no y factor, a point
    // on the line x = 10 stays put.
    Matrix4Ex::scaleBy(pivoted, 2, std::nullopt, std::nullopt, 10, 0);
    expectNear(pivoted.map({10, 5}), {10, 5});

    // scaleTo overwrites the entry, which held cos 0.5, and does not multiply a scale in, so the
    // result is no longer a rotation times a scale.
    Matrix4 rotated = Matrix4::rotationZ(0.5);
    Matrix4Ex::scaleTo(rotated, 2);
    Matrix4 expected = Matrix4::rotationZ(0.5);
    expected(0, 0) = 2;
    EXPECT_EQ(rotated, expected) << "only entry (0, 0) is written";

    expectNear(createFlipMatrix({5, 0}, true, false).map({7, 3}), {3, 3});
}

TEST(Matrix4Ex, TranslateToAndConcat) {
    Matrix4 m = Matrix4::translation(1, 2, 3);
    Matrix4Ex::translateTo(m, std::nullopt, 9);
    EXPECT_EQ(Matrix4Ex::translateX(m), 9);
    EXPECT_EQ(Matrix4Ex::translateY(m), 2);
    // A given point wins over the separate x and y, so the two 100s are ignored, and z keeps its
    // 3.
    Matrix4Ex::translateTo(m, QPointF(4, 5), 100, 100);
    EXPECT_EQ(Matrix4Ex::translateX(m), 4);
    EXPECT_EQ(Matrix4Ex::translateY(m), 5);
    EXPECT_EQ(Matrix4Ex::translateZ(m), 3);

    Matrix4 a = Matrix4::scaling(2, 2);
    const Matrix4 n = Matrix4::translation(10, 0);
    EXPECT_EQ(Matrix4Ex::postConcatIt(a, n), n * a);
    // The result 1 * 2 + 10 = 12 also shows that postConcatIt left a alone; had it changed a, n
    // would act twice and give 22.
    Matrix4Ex::postConcat(a, n);
    expectNear(a.map({1, 0}), {12, 0}, "n acts after");
}

TEST(Matrix4Ex, QrDecomposition) {
    struct Case {
        const char* name;
        Matrix4 matrix;
        std::array<double, 5> expected;
    };
    // The expected values are the angle, the x and y scales and the two skews. A mirror shows as a
    // negative y scale with angle 0. A zero first column has no direction, so angle and skew have
    // to come out as 0 and not as the NaN of a division by zero.
    const Case cases[] = {
        {"rotation 30 with scales 2 and 3",
         Matrix4::rotationZ(pi / 6) * Matrix4::scaling(2, 3),
         {pi / 6, 2, 3, 0, 0}},
        {"mirror in y", Matrix4::scaling(1, -1), {0, 1, -1, 0, 0}},
        {"identity with translation", Matrix4::translation(5, 6), {0, 1, 1, 0, 0}},
        {"collapsed x axis", Matrix4::scaling(0, 2), {0, 0, 2, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto r = Matrix4Ex::qrDecomposition(c.matrix);
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(std::isfinite(r[i])) << c.name << " [" << i << "]";
            EXPECT_NEAR(r[i], c.expected[i], 1e-12) << c.name << " [" << i << "]";
        }
    }

    // The parts rebuild the linear part: R(θ) · S(sx, sy) · K(kx).
    const Matrix4 m = busyMatrix();
    const auto [theta, sx, sy, kx, ky] = Matrix4Ex::qrDecomposition(m);
    EXPECT_EQ(ky, 0);
    Matrix4 skew;
    // The skew part is an angle, so its tangent is the matrix entry.
    skew(0, 1) = std::tan(kx);
    Matrix4 rebuilt = Matrix4::rotationZ(theta) * Matrix4::scaling(sx, sy) * skew;
    // Only the 2x2 linear part is compared, as the decomposition carries no translation.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_NEAR(rebuilt(r, c), m(r, c), 1e-12);
}
