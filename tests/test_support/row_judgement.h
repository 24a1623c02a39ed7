#pragma once

// Judges an image's rows against the true rows they should show: how many were expected and
// got, the first that differs, and which true rows are missing, repeated or shown wrong. Rows
// are compared over their first `width` columns, 24-bit colour only, leaving out masked columns
// (a blinking caret's).

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesselora::testing_support {

struct PixelRows {
    const uint32_t* first = nullptr;  // the top row's first pixel
    int stride = 0;                   // pixels from one row to the next
    int count = 0;
};

struct ColumnSpan {
    int begin = 0;
    int end = 0;  // past the last
};

// A stretch of true rows the image does not show: the image row that follows it (the image's
// height when it is at the end), the first true row missing and how many.
struct RowGap {
    int imageRow = 0;
    int truthRow = 0;
    int rows = 0;
};

// A run of image rows that show no new true row: each one a true row again (`truthRow`, the true
// row the run's first image row repeats) or, with `truthRow` -1, no true row at all (a torn
// row, a bar of the window, invented pixels).
struct RowRun {
    int imageRow = 0;
    int rows = 0;
    int truthRow = -1;
};

// A view whose place in the document is known from elsewhere than its pixels (a text control's
// first visible line): image rows `imageRow` on show true rows from `truthRow` on, `rows` of
// them. A control that draws whole lines only leaves its rows past `paintedRows` blank where
// the truth goes on with the top of the line it cut. Where the image's rows there are not the
// true rows pixel for pixel, the image does not show that view at that place, and the view
// tells nothing.
struct KnownView {
    int imageRow = 0;
    int truthRow = 0;
    int rows = 0;
    int paintedRows = 0;
};

struct RowJudgement {
    int expected = 0;
    int got = 0;
    int firstDifference = -1;  // the first row index where they disagree; -1 when exact
    int missing = 0;           // true rows shown nowhere in their order
    int repeated = 0;          // rows of the image that show a true row again
    int differing = 0;         // rows of the image that show no true row at all
    std::vector<RowGap> gaps;  // the missing rows, stretch by stretch, in the image's order
    std::vector<RowRun> repeats;    // the repeated rows, run by run, in the image's order
    std::vector<RowRun> strangers;  // the differing rows, run by run
    int unpainted = 0;              // rows of a known view's blank strip below its last whole line

    bool Exact() const { return firstDifference < 0; }
    // Every row of the image is a true row, in the truth's order, once: only stretches are missing.
    bool InOrder() const { return repeated == 0 && differing == 0; }
    std::string Describe() const {
        std::ostringstream text;
        text << "rows expected " << expected << ", got " << got;
        if (Exact()) {
            text << ", exact";
        } else {
            text << ", first differing row " << firstDifference << ", missing " << missing << ", repeated " << repeated
                 << ", differing " << differing;
            if (unpainted > 0) {
                text << ", " << unpainted << " of a view's unpainted strip";
            }
        }
        return text.str();
    }
};

inline bool Masked(int x, const std::vector<ColumnSpan>& masked) {
    return std::any_of(masked.begin(), masked.end(), [&](const ColumnSpan& span) { return x >= span.begin && x < span.end; });
}

inline uint64_t HashRow(const uint32_t* row, int width, const std::vector<ColumnSpan>& masked) {
    uint64_t hash = 1469598103934665603ull;
    for (int x = 0; x < width; ++x) {
        hash = (hash ^ (Masked(x, masked) ? 0x1000000u : (row[x] & 0xFFFFFFu))) * 1099511628211ull;
    }
    return hash;
}

// Whether a row's compared columns are all one colour (masked ones aside): a blank row.
inline bool PlainRow(const uint32_t* row, int width, const std::vector<ColumnSpan>& masked) {
    int first = 0;
    while (first < width && Masked(first, masked)) {
        ++first;
    }
    for (int x = first + 1; x < width; ++x) {
        if (!Masked(x, masked) && (row[x] & 0xFFFFFFu) != (row[first] & 0xFFFFFFu)) {
            return false;
        }
    }
    return true;
}

// `views`: views whose place is known (see KnownView), in the image's order.
inline RowJudgement JudgeRows(const PixelRows& truth, const PixelRows& got, int width,
                              const std::vector<ColumnSpan>& masked = {}, const std::vector<KnownView>& views = {}) {
    const auto hashes = [&](const PixelRows& rows) {
        std::vector<uint64_t> out;
        for (int y = 0; y < rows.count; ++y) {
            out.push_back(HashRow(rows.first + static_cast<size_t>(y) * rows.stride, width, masked));
        }
        return out;
    };
    const std::vector<uint64_t> t = hashes(truth);
    const std::vector<uint64_t> g = hashes(got);
    RowJudgement judgement;
    judgement.expected = truth.count;
    judgement.got = got.count;
    const size_t common = std::min(t.size(), g.size());
    for (size_t y = 0; y < common && judgement.firstDifference < 0; ++y) {
        if (t[y] != g[y]) {
            judgement.firstDifference = static_cast<int>(y);
        }
    }
    if (judgement.firstDifference < 0 && t.size() != g.size()) {
        judgement.firstDifference = static_cast<int>(common);
    }
    if (judgement.Exact()) {
        return judgement;
    }
    // The known views the image shows where they are said to be: each one's painted rows are the
    // true rows pixel for pixel, below the one before it in the image and in the truth. A view's
    // blank strip ends where the next view begins (the image may leave the strip out).
    std::vector<KnownView> known;
    for (const KnownView& view : views) {
        const int painted = std::min(view.paintedRows, view.rows);
        if (!known.empty() && view.imageRow >= known.back().imageRow + known.back().paintedRows &&
            view.imageRow < known.back().imageRow + known.back().rows) {
            known.back().rows = view.imageRow - known.back().imageRow;
        }
        const bool fits = view.imageRow >= 0 && view.truthRow >= 0 && painted > 0 &&
                          view.imageRow + view.rows <= got.count && view.truthRow + painted <= truth.count &&
                          (known.empty() || (view.imageRow >= known.back().imageRow + known.back().rows &&
                                             view.truthRow >= known.back().truthRow + known.back().paintedRows));
        bool shown = fits;
        for (int k = 0; shown && k < painted; ++k) {
            shown = g[static_cast<size_t>(view.imageRow + k)] == t[static_cast<size_t>(view.truthRow + k)];
        }
        if (shown) {
            known.push_back(KnownView{view.imageRow, view.truthRow, view.rows, painted});
        }
    }
    // A control that draws whole lines only leaves the same strip below every view.
    size_t longestStrip = 0;
    for (const KnownView& view : known) {
        longestStrip = std::max(longestStrip, static_cast<size_t>(std::max(0, view.rows - view.paintedRows)));
    }
    const auto plain = [&](size_t y) { return PlainRow(got.first + y * static_cast<size_t>(got.stride), width, masked); };
    // Walk the image against the truth. A row that is the next true row moves on; one that is a
    // later true row (with the next rows agreeing, so that plain background cannot pass for it)
    // skips what lies between as missing; one that is an earlier true row is repeated. Of the
    // later true rows it may be, the walk takes the one the most rows agree with: look-alike
    // lines agree for a few rows and then part, the document's own continuation to the next seam.
    // Above a known view the walk stays above its true rows: what lies between is missing.
    constexpr size_t kRun = 6;
    constexpr size_t kLongest = 256;
    std::unordered_map<uint64_t, std::vector<size_t>> where;
    for (size_t y = 0; y < t.size(); ++y) {
        where[t[y]].push_back(y);
    }
    size_t view = 0;  // the first known view that does not end above the walk's row
    // The image row where the next known view begins (the image's end past the last), and the
    // true row it shows (the truth's end).
    const auto boundary = [&] { return view < known.size() ? static_cast<size_t>(known[view].imageRow) : g.size(); };
    const auto limit = [&] { return view < known.size() ? static_cast<size_t>(known[view].truthRow) : t.size(); };
    const auto agreeing = [&](size_t gotAt, size_t truthAt) {
        size_t k = 0;
        while (k < kLongest && gotAt + k < boundary() && truthAt + k < limit() && g[gotAt + k] == t[truthAt + k]) {
            ++k;
        }
        // Rows that agree up to the image's end (or a known view) agree as far as they can. (Up
        // to the truth's end they may be a few look-alike rows: the image goes on past them.)
        return gotAt + k == boundary() ? kLongest : k;
    };
    // Extends the last run when `y` follows it and is of its kind.
    const auto note = [](std::vector<RowRun>& runs, size_t y, int truthRow) {
        if (!runs.empty()) {
            RowRun& last = runs.back();
            if (last.imageRow + last.rows == static_cast<int>(y) &&
                (truthRow < 0 ? last.truthRow < 0 : last.truthRow >= 0)) {
                ++last.rows;
                return;
            }
        }
        runs.push_back(RowRun{static_cast<int>(y), 1, truthRow});
    };
    size_t next = 0;  // the true row the walk expects
    // The true rows from `next` to `at` missing before image row `y`.
    const auto skipTo = [&](size_t y, size_t at) {
        judgement.missing += static_cast<int>(at - next);
        judgement.gaps.push_back(RowGap{static_cast<int>(y), static_cast<int>(next), static_cast<int>(at - next)});
    };
    for (size_t y = 0; y < g.size(); ++y) {
        if (view < known.size() && y == static_cast<size_t>(known[view].imageRow)) {
            const KnownView& at = known[view];
            if (next < static_cast<size_t>(at.truthRow)) {
                skipTo(y, static_cast<size_t>(at.truthRow));
            }
            next = static_cast<size_t>(at.truthRow + at.paintedRows);
            y += static_cast<size_t>(at.paintedRows) - 1;
            ++view;
            // Below its last whole line the view goes on with the true rows, or is blank down to
            // its end: the control's strip, where whatever follows it begins.
            const size_t end = static_cast<size_t>(at.imageRow + at.rows);
            while (y + 1 < end && next < limit() && g[y + 1] == t[next]) {
                ++y;
                ++next;
            }
            bool blank = true;
            for (size_t k = y + 1; blank && k < end; ++k) {
                blank = plain(k);
            }
            if (blank) {
                judgement.unpainted += static_cast<int>(end - (y + 1));
                y = end - 1;
            }
            continue;
        }
        if (next < limit() && g[y] == t[next]) {
            ++next;
            continue;
        }
        // Blank rows that are not the next true rows and run down to where a known view begins,
        // no longer than a known view's strip: the strip of a view above them whose place is not
        // known, not true rows the walk would skip to.
        if (view < known.size() && plain(y)) {
            size_t end = y + 1;
            while (end < boundary() && plain(end)) {
                ++end;
            }
            if (end == boundary() && end - y <= longestStrip) {
                judgement.unpainted += static_cast<int>(end - y);
                y = end - 1;
                continue;
            }
        }
        const auto found = where.find(g[y]);
        bool placed = false;
        if (found != where.end()) {
            size_t best = 0;
            size_t bestRows = kRun - 1;
            for (size_t at : found->second) {
                if (at > next && at < limit()) {
                    if (const size_t rows = agreeing(y, at); rows > bestRows) {
                        best = at;
                        bestRows = rows;
                    }
                }
            }
            if (best > next) {
                skipTo(y, best);
                next = best + 1;
                placed = true;
            }
            // A row shown again: before the walk's place, or of a known view below it that
            // shows it in its place.
            if (!placed && found->second.front() < next) {
                ++judgement.repeated;
                // The true row it shows again: the latest before the walk's place.
                const auto before = std::lower_bound(found->second.begin(), found->second.end(), next);
                note(judgement.repeats, y, static_cast<int>(*(before - 1)));
                placed = true;
            }
            if (!placed && found->second.back() >= limit()) {
                ++judgement.repeated;
                note(judgement.repeats, y,
                     static_cast<int>(*std::lower_bound(found->second.begin(), found->second.end(), limit())));
                placed = true;
            }
        }
        if (!placed) {
            ++judgement.differing;
            note(judgement.strangers, y, -1);
        }
    }
    if (next < t.size()) {
        skipTo(g.size(), t.size());
    }
    return judgement;
}

// What the program told of the stretches it left out: how many, and the image row each follows
// (as it counts them, from the image's top). `stretches` is -1 when it told nothing.
struct ToldGaps {
    int stretches = -1;
    std::vector<int> afterRows;
};

// What the program's log told at the end of a capture: its last line that speaks of missing
// stretches, as "... 2 stretches of the page are missing, after rows 740 and 1480 ..." (the
// number before "stretch", then every number after the "after" that follows it).
inline ToldGaps ParseToldGaps(const std::vector<std::string>& logLines) {
    ToldGaps told;
    for (auto line = logLines.rbegin(); line != logLines.rend(); ++line) {
        const size_t stretch = line->find(" stretch");
        if (stretch == std::string::npos || line->find("missing") == std::string::npos) {
            continue;
        }
        size_t digits = stretch;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>((*line)[digits - 1]))) {
            --digits;
        }
        if (digits == stretch) {
            continue;
        }
        told.stretches = std::stoi(line->substr(digits, stretch - digits));
        const size_t after = line->find("after", stretch);
        for (size_t at = after; after != std::string::npos && at < line->size();) {
            if (std::isdigit(static_cast<unsigned char>((*line)[at]))) {
                size_t end = at;
                while (end < line->size() && std::isdigit(static_cast<unsigned char>((*line)[end]))) {
                    ++end;
                }
                told.afterRows.push_back(std::stoi(line->substr(at, end - at)));
                at = end;
            } else {
                ++at;
            }
        }
        return told;
    }
    return told;
}

enum class Verdict { Exact, InOrderGapsTold, Wrong };

inline const char* VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Exact: return "exact";
    case Verdict::InOrderGapsTold: return "in order, gaps told";
    case Verdict::Wrong: return "wrong";
    }
    return "wrong";
}

// A run's verdict. Short of exact, the image may only leave stretches out: every row it shows is a
// true row in order, once, and the program told as many stretches as are missing, each after
// the image row where it is missing (`imageTop`: the judged rows' first row in the image; the
// program may name the row before or after the seam, `slack` rows either way). A whole image
// told to miss stretches is wrong too: the user is told the opposite of what happened. A stretch
// missing at the end may be told after any row from the seam to the image's last
// (`imageRows`, when given): below the judged rows the image holds only the window's bottom bars.
inline Verdict JudgeVerdict(const RowJudgement& judgement, const ToldGaps& told, int imageTop, int slack = 2,
                            int imageRows = -1) {
    if (judgement.Exact()) {
        return told.stretches > 0 ? Verdict::Wrong : Verdict::Exact;
    }
    if (!judgement.InOrder() || judgement.gaps.empty() || told.stretches != static_cast<int>(judgement.gaps.size())) {
        return Verdict::Wrong;
    }
    if (told.afterRows.size() != judgement.gaps.size()) {
        return Verdict::Wrong;
    }
    for (size_t k = 0; k < judgement.gaps.size(); ++k) {
        const int seam = imageTop + judgement.gaps[k].imageRow;  // the first image row after the gap
        const bool atTheEnd = judgement.gaps[k].imageRow == judgement.got && imageRows > seam;
        if (told.afterRows[k] < seam - 1 - slack || told.afterRows[k] > (atTheEnd ? imageRows - 1 : seam + slack)) {
            return Verdict::Wrong;
        }
    }
    return Verdict::InOrderGapsTold;
}

}  // namespace tesselora::testing_support
