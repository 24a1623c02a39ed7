#include "capture/scroll_missing_ledger.h"

#include <algorithm>

namespace tesselora::capture::scroll {

void MissingStretchLedger::NoteAfter(int row) {
    row = std::max(0, row);
    const auto at = std::lower_bound(m_after.begin(), m_after.end(), row);
    if (at == m_after.end() || *at != row) {
        m_after.insert(at, row);
    }
}

void MissingStretchLedger::NoteStep(const LedgerStep& step) {
    const int added = std::max(0, step.heightAfter - step.heightBefore);
    if (step.up) {
        // Rows go in under the header: every place noted so far moves down with them.
        for (int& row : m_after) {
            row += added;
        }
    }
    if (step.jump) {
        // Between the frame's content and what came before.
        NoteAfter(step.up ? step.header + added - 1 : step.heightBefore - step.footer - 1);
    }
    if (added < step.rows) {
        // The image had no room for all of them: down, the first went in and the rest follow the
        // last row of the page; up, the lowest went in and the rest lie above them.
        NoteAfter(step.up ? step.header - 1 : step.heightAfter - step.footer - 1);
    }
}

void MissingStretchLedger::NoteEnd(bool up, int height, int header, int footer) {
    NoteAfter(up ? header - 1 : height - footer - 1);
}

}  // namespace tesselora::capture::scroll
