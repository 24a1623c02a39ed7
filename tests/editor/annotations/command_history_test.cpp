/*
 * Exercises CommandHistory and its add, delete, move and resize commands against an AnnotationList
 * of fakes. Each fake increments m_destroyed when it is destroyed, so a test can tell whether an
 * annotation was freed by the list, by a command dropped from the redo stack or the depth bound,
 * or by the history's destructor. AddThroughHistory pushes an add and returns the raw pointer for
 * identity checks. Fill seeds the list directly, bypassing the history. Raw snapshots the list's
 * pointers so that order can be compared across undo and redo.
 */
#include "editor/annotations/command_history.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/annotations/fake_annotation.h"

namespace tesselora::editor {
namespace {

using testing::FakeAnnotation;

// A list of fakes that all report their destruction into one counter.
class CommandHistoryTest : public ::testing::Test {
protected:
    // The raw pointer is taken before the unique_ptr moves into the command, so tests can later
    // check that redo restores this very object. The default point {} puts every added fake at the
    // origin.
    Annotation* AddThroughHistory(CommandHistory& history, Point2F at = {}) {
        auto annotation = std::make_unique<FakeAnnotation>(&m_destroyed, at);
        Annotation* raw = annotation.get();
        history.PushAndExecute(std::make_unique<AddAnnotationCommand>(m_list, std::move(annotation)));
        return raw;
    }
    // These fakes bypass the history, so no command owns them. The i-th one sits at x = i, which
    // the move test relies on: entry 1 starts at x 1.
    void Fill(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            m_list.push_back(std::make_unique<FakeAnnotation>(&m_destroyed, Point2F(static_cast<float>(i), 0)));
        }
    }
    // Snapshot in list order, so comparing two snapshots checks both identity and position.
    std::vector<Annotation*> Raw() const {
        std::vector<Annotation*> raw;
        for (const auto& entry : m_list) {
            raw.push_back(entry.get());
        }
        return raw;
    }

    // Declared before m_list so it outlives it. Members are destroyed in reverse order, and the
    // fakes still in m_list increment this counter while the fixture tears down.
    int m_destroyed = 0;
    AnnotationList m_list;
};

// Undoing an add takes the annotation out of the list without destroying it, so the count stays 0.
// The command keeps it so that redo can put back the same pointer.
TEST_F(CommandHistoryTest, AddUndoRedoGivesTheSameObjectBack) {
    CommandHistory history(100);
    Annotation* a = AddThroughHistory(history);
    ASSERT_EQ(m_list.size(), 1u);
    history.Undo();
    EXPECT_TRUE(m_list.empty());
    EXPECT_EQ(m_destroyed, 0);
    EXPECT_TRUE(history.CanRedo());
    history.Redo();
    ASSERT_EQ(m_list.size(), 1u);
    EXPECT_EQ(m_list[0].get(), a);
    EXPECT_EQ(m_destroyed, 0);
}

// Deleting index 1 of three leaves [0, 2], and undo must reinsert at index 1 rather than append.
// Clear drops the command and the one annotation it held, making the count 1.
TEST_F(CommandHistoryTest, DeleteUndoPutsTheSameObjectBackAtItsIndex) {
    CommandHistory history(100);
    Fill(3);
    const std::vector<Annotation*> before = Raw();
    history.PushAndExecute(std::make_unique<DeleteAnnotationCommand>(m_list, 1));
    EXPECT_EQ(Raw(), (std::vector<Annotation*>{before[0], before[2]}));
    EXPECT_EQ(m_destroyed, 0);
    history.Undo();
    EXPECT_EQ(Raw(), before);
    history.Redo();
    EXPECT_EQ(Raw(), (std::vector<Annotation*>{before[0], before[2]}));
    history.Clear();
    EXPECT_EQ(m_destroyed, 1);  // the deleted one, owned by the dropped command
}

TEST_F(CommandHistoryTest, DeletingSeveralFromTheBackThenUndoingRestoresTheOrder) {
    CommandHistory history(100);
    Fill(5);
    const std::vector<Annotation*> before = Raw();
    // Deleting from the back keeps each later index valid. Five items minus index 4 leaves
    // [0,1,2,3], minus 2 leaves [0,1,3], minus 1 leaves [0,3]. Undoing in reverse reinserts at 1,
    // 2 and 4.
    for (size_t index : {4u, 2u, 1u}) {
        history.PushAndExecute(std::make_unique<DeleteAnnotationCommand>(m_list, index));
    }
    EXPECT_EQ(Raw(), (std::vector<Annotation*>{before[0], before[3]}));
    history.Undo();
    history.Undo();
    history.Undo();
    EXPECT_EQ(Raw(), before);
}

TEST_F(CommandHistoryTest, DeleteUndoOnAShortenedListAppends) {
    CommandHistory history(100);
    Fill(3);
    Annotation* b = m_list[1].get();
    history.PushAndExecute(std::make_unique<DeleteAnnotationCommand>(m_list, 1));
    m_list.resize(1);  // behind the history's back
    // resize(1) destroyed the old index 2, which the history never held.
    EXPECT_EQ(m_destroyed, 1);
    // The list now has one entry, so the stored index 1 equals its size and the restored
    // annotation lands at the end.
    history.Undo();
    ASSERT_EQ(m_list.size(), 2u);
    EXPECT_EQ(m_list[1].get(), b);
}

TEST_F(CommandHistoryTest, OutOfRangeIndicesAreNoOps) {
    CommandHistory history(100);
    Fill(2);
    // Index 7 is past the end of a two-entry list: execute removes nothing and undo inserts
    // nothing.
    history.PushAndExecute(std::make_unique<DeleteAnnotationCommand>(m_list, 7));
    EXPECT_EQ(m_list.size(), 2u);
    history.Undo();
    EXPECT_EQ(m_list.size(), 2u);
    // An add whose entry vanished behind the history's back takes nothing on undo.
    AddThroughHistory(history);
    m_list.clear();
    history.Undo();
    EXPECT_TRUE(m_list.empty());
    // The count of 3 is the two Fill entries plus the added one, all freed by clear(); the add's
    // undo freed nothing more.
    EXPECT_EQ(m_destroyed, 3);
}

TEST_F(CommandHistoryTest, MoveAppliesAndRevertsTheOffsetSkippingNulls) {
    CommandHistory history(100);
    Fill(2);
    // The null in the middle is skipped and each real target moves by (10, -5), so entry 1 goes
    // from x 1 to 11. Undo moves it back by the same offset.
    history.PushAndExecute(std::make_unique<MoveAnnotationCommand>(
        std::vector<Annotation*>{m_list[0].get(), nullptr, m_list[1].get()}, 10.0f, -5.0f));
    auto at = [&](size_t i) { return static_cast<FakeAnnotation&>(*m_list[i]).At(); };
    EXPECT_EQ(at(0).x, 10.0f);
    EXPECT_EQ(at(0).y, -5.0f);
    EXPECT_EQ(at(1).x, 11.0f);
    history.Undo();
    EXPECT_EQ(at(0).x, 0.0f);
    EXPECT_EQ(at(0).y, 0.0f);
    EXPECT_EQ(at(1).x, 1.0f);

    // The single-pointer form ignores a null target altogether.
    history.PushAndExecute(std::make_unique<MoveAnnotationCommand>(static_cast<Annotation*>(nullptr), 3.0f, 3.0f));
    history.Undo();
    history.Redo();
    // The null single-pointer move, through undo and redo, leaves the real entries where the
    // earlier undo put them.
    EXPECT_EQ(at(0).x, 0.0f);
}

TEST_F(CommandHistoryTest, ResizeOnAKindThatCannotResizeChangesNothing) {
    CommandHistory history(100);
    Fill(1);
    const Rect2F before = m_list[0]->GetRect();
    // With the fake as target, execute and undo both leave its rect's right edge where it was. A
    // null target, pushed below, is accepted the same way.
    history.PushAndExecute(std::make_unique<ResizeAnnotationCommand>(m_list[0].get(), before, Rect2F(0, 0, 90, 90)));
    EXPECT_EQ(m_list[0]->GetRect().right, before.right);
    history.Undo();
    EXPECT_EQ(m_list[0]->GetRect().right, before.right);
    history.PushAndExecute(std::make_unique<ResizeAnnotationCommand>(nullptr, before, Rect2F(0, 0, 9, 9)));
    history.Undo();
}

TEST_F(CommandHistoryTest, APushAfterAnUndoDestroysWhatTheUndoneAddHeld) {
    CommandHistory history(100);
    AddThroughHistory(history);
    history.Undo();
    EXPECT_EQ(m_destroyed, 0);
    // Pushing after an undo clears the redo stack. The undone add held the first fake, so it is
    // destroyed here (count 1) and redo is no longer possible.
    AddThroughHistory(history);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(m_destroyed, 1);
    EXPECT_EQ(m_list.size(), 1u);
}

TEST_F(CommandHistoryTest, DepthBoundDropsTheOldestCommandAndWhatItOwns) {
    CommandHistory history(100);
    Fill(1);
    // One delete plus 99 empty moves fill the bound of 100 exactly. The delete owns the removed
    // fake, so nothing is destroyed yet.
    history.PushAndExecute(std::make_unique<DeleteAnnotationCommand>(m_list, 0));
    for (int i = 0; i < 99; ++i) {
        history.PushAndExecute(std::make_unique<MoveAnnotationCommand>(std::vector<Annotation*>{}, 1.0f, 1.0f));
    }
    EXPECT_EQ(history.UndoDepth(), 100u);
    EXPECT_EQ(m_destroyed, 0);
    // The 101st push drops the oldest command, the delete, together with the fake it owned (count
    // 1), and the depth stays 100.
    history.PushAndExecute(std::make_unique<MoveAnnotationCommand>(std::vector<Annotation*>{}, 1.0f, 1.0f));
    EXPECT_EQ(history.UndoDepth(), 100u);
    EXPECT_EQ(m_destroyed, 1);
    int undos = 0;
    while (history.CanUndo()) {
        history.Undo();
        ++undos;
    }
    EXPECT_EQ(undos, 100);
    EXPECT_TRUE(m_list.empty());  // the dropped delete can no longer be undone
    // Redoing the 100 undone commands brings the depth back to the bound with nothing left to
    // redo.
    for (int i = 0; i < 100; ++i) {
        history.Redo();
    }
    EXPECT_EQ(history.UndoDepth(), 100u);
    EXPECT_FALSE(history.CanRedo());
}

// Each case runs on a fresh history of depth 10 and counts m_onChanged calls. An add, an undo and
// a redo that act each notify once. A null push, an undo or redo with nothing to act on, and Clear
// do not notify.
TEST_F(CommandHistoryTest, CallbackCountOverOperations) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        int expected;
    };
    const Case cases[] = {
        {"null push", {"null"}, 0},
        {"undo and redo on empty stacks", {"undo", "redo"}, 0},
        {"clear", {"add", "clear"}, 1},
        {"add, undo, redo", {"add", "undo", "redo"}, 3},
        {"redo with nothing undone", {"add", "redo"}, 1},
        {"undo past the start", {"add", "undo", "undo"}, 2},
    };
    // m_list is not reset between cases, so adds accumulate in the fixture's list; no case checks
    // its size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandHistory history(10);
        int calls = 0;
        history.m_onChanged = [&] { ++calls; };
        for (const std::string& step : c.steps) {
            if (step == "null") {
                history.PushAndExecute(nullptr);
            } else if (step == "add") {
                AddThroughHistory(history);
            } else if (step == "undo") {
                history.Undo();
            } else if (step == "redo") {
                history.Redo();
            } else if (step == "clear") {
                history.Clear();
            }
        }
        EXPECT_EQ(calls, c.expected);
    }
}

TEST_F(CommandHistoryTest, DestroyingTheHistoryFreesEveryHeldAnnotationOnce) {
    {
        CommandHistory history(100);
        AddThroughHistory(history);
        AddThroughHistory(history);
        history.Undo();  // one held by an undone add
        history.PushAndExecute(std::make_unique<DeleteAnnotationCommand>(m_list, 0));  // redo dropped: 1 freed
        EXPECT_EQ(m_destroyed, 1);
        EXPECT_TRUE(m_list.empty());
    }
    // Leaving the scope destroys the history. The delete command still holds the first fake, which
    // is freed once, making 2 with the one freed earlier.
    EXPECT_EQ(m_destroyed, 2);
}

TEST_F(CommandHistoryTest, DiscardLastForgetsTheNewestCommandWithoutUndoingIt) {
    CommandHistory history(100);
    int notified = 0;
    history.m_onChanged = [&notified] { ++notified; };
    Annotation* kept = AddThroughHistory(history);
    Annotation* dropped = AddThroughHistory(history);
    // Its maker takes the annotation back itself, then the history forgets the addition.
    m_list.pop_back();
    EXPECT_EQ(m_destroyed, 1);
    // Forgets the newest command without running its undo and without calling m_onChanged:
    // notified stays at the 2 from the two adds.
    history.DiscardLast();
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(history.UndoDepth(), 1u);
    EXPECT_FALSE(history.CanRedo());
    history.Undo();  // the older addition, not the forgotten one
    EXPECT_TRUE(m_list.empty());
    history.Redo();
    ASSERT_EQ(m_list.size(), 1u);
    EXPECT_EQ(m_list[0].get(), kept);
    EXPECT_FALSE(history.CanRedo());
    (void)dropped;

    CommandHistory empty(100);
    empty.DiscardLast();  // nothing to forget
    EXPECT_FALSE(empty.CanUndo());
}

}  // namespace
}  // namespace tesselora::editor
