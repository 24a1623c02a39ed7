#include "editor/pointer_history.h"

#include <algorithm>
#include <iterator>

namespace tesselora::editor {

namespace {

constexpr int kMoveHistoryLength = 64;

// Display points come back as 16-bit values: a point left of or above the primary monitor
// reads as a large positive one.
int SignedDisplayCoordinate(int value) { return value > 32767 ? value - 65536 : value; }

}  // namespace

std::vector<TimedPoint> MissedMoves(const std::vector<TimedPoint>& newestFirst,
                                    const std::optional<TimedPoint>& lastHandled) {
    // A release at the place and time of the move handled last misses nothing: within one
    // millisecond the time stamps cannot tell the moves before it from the merged ones.
    if (!lastHandled || newestFirst.size() < 2 || newestFirst.front() == *lastHandled) {
        return {};
    }
    std::vector<TimedPoint> missed;
    for (auto it = std::next(newestFirst.begin()); it != newestFirst.end(); ++it) {
        // Time stamps wrap after 49 days: compared as a signed difference.
        if (*it == *lastHandled || static_cast<LONG>(it->time - lastHandled->time) < 0) {
            break;
        }
        missed.push_back(*it);
    }
    std::reverse(missed.begin(), missed.end());
    return missed;
}

std::vector<TimedPoint> ReadMoveHistory(const TimedPoint& current) {
    MOUSEMOVEPOINT wanted{};
    wanted.x = current.x & 0xFFFF;
    wanted.y = current.y & 0xFFFF;
    wanted.time = current.time;
    MOUSEMOVEPOINT found[kMoveHistoryLength]{};
    int count = GetMouseMovePointsEx(sizeof(MOUSEMOVEPOINT), &wanted, found, kMoveHistoryLength,
                                     GMMP_USE_DISPLAY_POINTS);
    if (count <= 0) {
        // The message's time may not be the move's own (a move the window saw late): the newest
        // move at that place will do.
        wanted.time = 0;
        count = GetMouseMovePointsEx(sizeof(MOUSEMOVEPOINT), &wanted, found, kMoveHistoryLength,
                                     GMMP_USE_DISPLAY_POINTS);
    }
    std::vector<TimedPoint> history;
    for (int i = 0; i < count; ++i) {
        history.push_back(TimedPoint{SignedDisplayCoordinate(found[i].x), SignedDisplayCoordinate(found[i].y),
                                     found[i].time});
    }
    return history;
}

}  // namespace tesselora::editor
