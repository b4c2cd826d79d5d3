#include "design/engrave/engrave_session.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "design/engrave/tests/engrave_test_support.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "project/product/tq_canvas_keys.h"

namespace kx {
namespace {

using EngravePhaseOwner = test::EngraveStoreTest;

void storeRaw(int value) {
    QvsStringEx::qvsPut(QString::fromLatin1(TqCanvasKeys::kEngraveType), value);
}

// The phase outlives the process in the store; followers hear only of real changes.
TEST_F(EngravePhaseOwner, StoresEveryPhaseAndAnnouncesOnlyChanges) {
    EngraveSession session;
    QSignalSpy changes(&session, &EngraveSession::phaseChanged);
    session.openNewJob(1000);
    session.openNewJob(2000);
    const auto element = test::shape(ElementKind::rectangle, 0, 0, 0, 10, 10);
    session.startGenerating({element});
    EXPECT_EQ(session.phase(), EngraveType::generating);
    EXPECT_EQ(tqCanvasKeys.engraveType(), int(EngraveType::generating));
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).value<EngraveType>(), EngraveType::parameters);
    EXPECT_EQ(changes.at(1).at(0).value<EngraveType>(), EngraveType::generating);
    // A new job restarts the clock even when the parameters already showed.
    EXPECT_EQ(session.engraveStartTime(), 2000);
    ASSERT_EQ(session.jobElements().size(), 1u);
    EXPECT_EQ(session.jobElements().front().lock(), element);
}

// Another store (a restart, a test's fresh folder) brings its own phase.
TEST_F(EngravePhaseOwner, AnotherStoreIsReadAnew) {
    EngraveSession session;
    session.engrave();
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    QvsBox::instance().close();
    QvsBox::instance().open(other.path());
    EXPECT_EQ(session.phase(), EngraveType::none);
    storeRaw(int(EngraveType::joinHeld));
    QvsBox::instance().close();
    QvsBox::instance().open(root() + "/qvs");
    EXPECT_EQ(session.phase(), EngraveType::engraving);
    QvsBox::instance().close();
    QvsBox::instance().open(other.path());
    EXPECT_EQ(session.phase(), EngraveType::joinHeld);
}

// Each transition from the stored value: what is stored after it, and whether followers hear of it.
// A number the program does not know stays that number until a transition replaces it.
TEST_F(EngravePhaseOwner, TransitionsStoreTheirPhaseAndKeepAnUnknownValue) {
    using Step = std::function<void(EngraveSession&)>;
    struct Case {
        const char* name;
        int stored;
        Step step;
        int expected;
        bool announced;
    };
    const Case cases[] = {
        {"new job", 20099, [](EngraveSession& s) { s.openNewJob(5); }, 20009, true},
        {"join running", 20099, [](EngraveSession& s) { s.joinRunningJob(); }, 20017, true},
        {"join held", 0, [](EngraveSession& s) { s.joinHeldJob(); }, 20018, true},
        {"running job taken over", 20017, [](EngraveSession& s) { s.takeOverJoinedJob(); }, 20012, true},
        {"held job taken over", 20018, [](EngraveSession& s) { s.takeOverJoinedJob(); }, 20013, true},
        {"take-over of a new job", 20009, [](EngraveSession& s) { s.takeOverJoinedJob(); }, 20009, false},
        {"take-over of an unknown value", 12345, [](EngraveSession& s) { s.takeOverJoinedJob(); }, 12345,
         false},
        {"start", 20009, [](EngraveSession& s) { s.startGenerating({}); }, 20010, true},
        {"generation failed", 20010, [](EngraveSession& s) { s.returnToParameters(); }, 20009, true},
        {"written", 20010, [](EngraveSession& s) { s.startSending(); }, 20011, true},
        {"retransmit", 20015, [](EngraveSession& s) { s.startSending(); }, 20011, true},
        {"sent", 20011, [](EngraveSession& s) { s.engrave(); }, 20012, true},
        {"pause", 20012, [](EngraveSession& s) { s.pause(); }, 20013, true},
        {"continue", 20013, [](EngraveSession& s) { s.engrave(); }, 20012, true},
        {"stop", 20012, [](EngraveSession& s) { s.finish(); }, 20014, true},
        {"transfer error", 20011, [](EngraveSession& s) { s.failTransfer(); }, 20015, true},
        {"exit", 20012, [](EngraveSession& s) { s.exit(); }, 20099, true},
        {"exit from an unknown value", 777, [](EngraveSession& s) { s.exit(); }, 20099, true},
        {"exit twice", 20099, [](EngraveSession& s) { s.exit(); }, 20099, false},
    };
    for (const Case& c : cases) {
        storeRaw(c.stored);
        // A fresh session reads the store as a new process would.
        EngraveSession session;
        ASSERT_EQ(int(session.phase()), c.stored) << c.name;
        QSignalSpy changes(&session, &EngraveSession::phaseChanged);
        c.step(session);
        EXPECT_EQ(int(session.phase()), c.expected) << c.name;
        EXPECT_EQ(tqCanvasKeys.engraveType(), c.expected) << c.name;
        EXPECT_EQ(changes.count(), c.announced ? 1 : 0) << c.name;
        // And the next process reads what was stored.
        EXPECT_EQ(int(EngraveSession().phase()), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kx
