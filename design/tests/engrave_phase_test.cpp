/*
 * Checks that the engraving phase lives in the open store and that its signal goes out only when
 * the value changes. The tests set phases through EngravePhase, compare them with the stored key,
 * and swap stores by closing one and opening another.
 */
#include "design/engrave/engrave_phase.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "design/tests/engrave_test_support.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "project/product/tq_canvas_keys.h"

namespace kx {
namespace {

using EngravePhaseOwner = test::EngraveStoreTest;

// The phase outlives the process in the store; followers hear only of real changes.
TEST_F(EngravePhaseOwner, StoresEveryPhaseAndAnnouncesOnlyChanges) {
    // A spy records only what is emitted after it is made, so it comes before the first set.
    QSignalSpy changes(&EngravePhase::instance(), &EngravePhase::changed);
    EngravePhase::set(EngraveType::parameters);
    EngravePhase::set(EngraveType::parameters);
    EngravePhase::set(EngraveType::generating);
    EXPECT_EQ(EngravePhase::current(), EngraveType::generating);
    EXPECT_EQ(tqCanvasKeys.engraveType(), EngraveType::generating);
    // Three sets give two signals, as the repeated parameters is silent. The reads below need both
    // entries.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).toInt(), EngraveType::parameters);
    EXPECT_EQ(changes.at(1).at(0).toInt(), EngraveType::generating);
}

// Another store (a restart, a test's fresh folder) brings its own phase.
TEST_F(EngravePhaseOwner, AnotherStoreIsReadAnew) {
    EngravePhase::set(EngraveType::engraving);
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    QvsBox::instance().close();
    QvsBox::instance().open(other.path());
    EXPECT_EQ(EngravePhase::current(), 0);
    // Written straight to the store, past EngravePhase::set, so joinHeld can be seen later only by
    // reading this store again.
    QvsStringEx::qvsPut(QString::fromLatin1(TqCanvasKeys::kEngraveType), int(EngraveType::joinHeld));
    QvsBox::instance().close();
    // Back in the first store, the engraving set at the start must return, untouched by what the
    // other store holds.
    QvsBox::instance().open(root() + "/qvs");
    EXPECT_EQ(EngravePhase::current(), EngraveType::engraving);
    QvsBox::instance().close();
    QvsBox::instance().open(other.path());
    EXPECT_EQ(EngravePhase::current(), EngraveType::joinHeld);
}

}  // namespace
}  // namespace kx
