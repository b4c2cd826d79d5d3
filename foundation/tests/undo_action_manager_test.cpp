/*
 * Checks an undo manager against a tiny document, a string that gains one letter per step. A step
 * is applied first and then handed over as an undo and redo pair, which later moves between two
 * lists. A recording subclass keeps the notification types while a listener counts calls, so tests
 * can compare document, lists and notifications.
 */
#include "foundation/undo/undo_action_manager.h"

#include <gtest/gtest.h>

#include <QString>
#include <stdexcept>
#include <vector>

using namespace kx;

namespace {

// Records every notification with its type, and the document as a list of applied step names.
class RecordingManager : public UndoActionManager {
public:
    std::vector<UndoType> types;

protected:
    void notifyChange(UndoType type) override {
        UndoActionManager::notifyChange(type);
        types.push_back(type);
    }
};

class Undo : public ::testing::Test {
protected:
    RecordingManager manager;
    QString doc;
    int listenerCalls = 0;

    void SetUp() override {
        manager.addChangeListener([this] { ++listenerCalls; });
    }
    // A step that was already done: appends c to the document.
    void step(QChar c) {
        doc += c;
        // c is captured by value because the parameter is gone when the closures run. The undo
        // cuts the last letter whatever it is, so the document comes out right only if steps are
        // undone in reverse order.
        manager.addRunRedo([this] { doc.chop(1); }, [this, c] { doc += c; });
    }
};

}  // namespace

TEST_F(Undo, AddingRecordsWithoutRunningTheRedo) {
    step('a');
    EXPECT_EQ(doc, "a");
    EXPECT_TRUE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
    EXPECT_EQ(manager.types, std::vector{UndoType::normal});
    EXPECT_EQ(listenerCalls, 1);
}

TEST_F(Undo, UndoUndoRedoMovesStepsBetweenTheLists) {
    step('a');
    step('b');
    step('c');
    manager.types.clear();
    manager.undo();
    manager.undo();
    EXPECT_EQ(doc, "a");
    manager.redo();
    EXPECT_EQ(doc, "ab");
    EXPECT_EQ(manager.undoList().size(), 2u);
    EXPECT_EQ(manager.redoList().size(), 1u);
    EXPECT_EQ(manager.types, (std::vector{UndoType::undo, UndoType::undo, UndoType::redo}));
    // Clearing types leaves the listener count alone: three steps, two undos and one redo make six
    // calls.
    EXPECT_EQ(listenerCalls, 6);
}

TEST_F(Undo, ANewStepAfterUndoDropsTheRedoList) {
    step('a');
    step('b');
    step('c');
    manager.undo();
    manager.undo();
    step('x');
    EXPECT_FALSE(manager.canRedo());
    EXPECT_EQ(doc, "ax");
    manager.undo();
    manager.undo();
    EXPECT_EQ(doc, "");
    EXPECT_FALSE(manager.canUndo());
}

TEST_F(Undo, ClearForgetsBothListsAndTellsTheListeners) {
    step('a');
    step('b');
    manager.undo();
    const int before = listenerCalls;
    manager.clear();
    EXPECT_FALSE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
    EXPECT_EQ(listenerCalls, before + 1);
    manager.undo();
    EXPECT_EQ(doc, "a") << "a cleared step is never undone";
}

TEST_F(Undo, NothingToDoNotifiesNobody) {
    manager.undo();
    manager.redo();
    EXPECT_TRUE(manager.types.empty());
    EXPECT_EQ(listenerCalls, 0);
}

TEST_F(Undo, AThrowingActionIsDroppedAndListenersStillHear) {
    step('a');
    manager.addRunRedo([] { throw std::runtime_error("undo failed"); }, [] {});
    manager.types.clear();
    listenerCalls = 0;

    EXPECT_NO_THROW(manager.undo());
    // The throwing step was on top. It leaves the undo list without entering the redo list, so the
    // step for a is what remains.
    EXPECT_EQ(manager.types, std::vector{UndoType::undo});
    EXPECT_EQ(listenerCalls, 1);
    EXPECT_FALSE(manager.canRedo()) << "a failed step must not be redone";
    EXPECT_EQ(manager.undoList().size(), 1u);

    manager.undo();
    // The undo above made the step for a redoable; this addition drops it, so the redo below meets
    // the throwing step alone.
    manager.addRunRedo([] {}, [] { throw std::runtime_error("redo failed"); });
    manager.undo();
    EXPECT_NO_THROW(manager.redo());
    EXPECT_EQ(manager.types.back(), UndoType::redo);
    EXPECT_FALSE(manager.canRedo());
}

TEST_F(Undo, ListenersRunInOrderAndSurviveAFailingOne) {
    std::vector<int> order;
    manager.addChangeListener([&] { order.push_back(1); });
    manager.addChangeListener([] { throw std::runtime_error("listener failed"); });
    // The failing listener stands between the two recording ones, so a 3 after the 1 shows that
    // the round went on past the exception.
    const int third = manager.addChangeListener([&] { order.push_back(3); });
    step('a');
    EXPECT_EQ(order, (std::vector{1, 3}));

    manager.removeChangeListener(third);
    step('b');
    EXPECT_EQ(order, (std::vector{1, 3, 1}));
}
