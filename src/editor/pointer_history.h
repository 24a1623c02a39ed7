#pragma once

#include <windows.h>

#include <optional>
#include <vector>

namespace tesselora::editor {

// A pointer position in screen pixels with the system's time stamp of the move.
struct TimedPoint {
    int x = 0;
    int y = 0;
    DWORD time = 0;
    bool operator==(const TimedPoint&) const = default;
};

// The moves the system merged away between the last move a window handled and the current one.
// `newestFirst` is the system's history of pointer moves, beginning with the current move;
// the result holds the moves after `lastHandled` and before the current one, oldest first.
// Nothing without a last handled move; the whole history when the last handled one has already
// left it.
std::vector<TimedPoint> MissedMoves(const std::vector<TimedPoint>& newestFirst,
                                    const std::optional<TimedPoint>& lastHandled);

// The system's history of pointer moves ending at `current` (newest first, at most 64), read
// with GetMouseMovePointsEx in display pixels; empty when the system does not hold `current`.
std::vector<TimedPoint> ReadMoveHistory(const TimedPoint& current);

}  // namespace tesselora::editor
