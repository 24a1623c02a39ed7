#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "editor/pointer_history.h"

namespace tesselora::editor {
namespace {

struct MissedCase {
    const char* name;
    std::vector<TimedPoint> newestFirst;
    std::optional<TimedPoint> lastHandled;
    std::vector<TimedPoint> expected;  // oldest first
};

TEST(PointerHistoryTest, MissedMovesAreThoseBetweenTheLastHandledAndTheCurrentOldestFirst) {
    const MissedCase cases[] = {
        {"three merged moves",
         {{40, 0, 130}, {30, 10, 120}, {20, 0, 110}, {10, 10, 100}, {0, 0, 90}, {-5, 0, 80}},
         TimedPoint{0, 0, 90},
         {{10, 10, 100}, {20, 0, 110}, {30, 10, 120}}},
        {"nothing merged", {{40, 0, 130}, {0, 0, 90}}, TimedPoint{0, 0, 90}, {}},
        // A batch of moves within one millisecond: the place tells them apart.
        {"moves of one time stamp",
         {{40, 0, 100}, {30, 10, 100}, {20, 0, 100}, {10, 10, 100}, {0, 0, 100}},
         TimedPoint{10, 10, 100},
         {{20, 0, 100}, {30, 10, 100}}},
        // The press came after its move: its own time stamp is not the move's.
        {"last handled at a later time than its move",
         {{40, 0, 130}, {20, 0, 110}, {0, 0, 90}},
         TimedPoint{0, 0, 95},
         {{20, 0, 110}}},
        // The release comes where and when the move handled last did: its batch's moves were
        // taken with that move.
        {"the release at the last handled move",
         {{40, 0, 100}, {30, 10, 100}, {20, 0, 100}, {10, 10, 100}, {0, 0, 100}},
         TimedPoint{40, 0, 100},
         {}},
        {"no last handled move", {{40, 0, 130}, {20, 0, 110}}, std::nullopt, {}},
        {"the current move alone", {{40, 0, 130}}, TimedPoint{0, 0, 90}, {}},
        {"empty history", {}, TimedPoint{0, 0, 90}, {}},
        {"the last handled move has left the history",
         {{40, 0, 130}, {30, 10, 120}, {20, 0, 110}},
         TimedPoint{0, 0, 90},
         {{20, 0, 110}, {30, 10, 120}}},
        {"time stamps across their wrap",
         {{40, 0, 20}, {20, 0, 0xFFFFFFF0u}, {0, 0, 0xFFFFFFE0u}},
         TimedPoint{0, 0, 0xFFFFFFE0u},
         {{20, 0, 0xFFFFFFF0u}}},
    };
    for (const MissedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MissedMoves(c.newestFirst, c.lastHandled), c.expected);
    }
}

}  // namespace
}  // namespace tesselora::editor
