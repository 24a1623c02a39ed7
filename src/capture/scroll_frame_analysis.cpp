#include "capture/scroll_frame_analysis.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TESSELORA_SCROLL_SSE2 1
#endif

namespace tesselora::capture::scroll {

namespace {

// Columns from the right edge a scrollbar may take, its border included, at most.
constexpr int kWidestBar = 34;

// A colour channel that differs by more than this between two samples counts as a difference:
// grabs of a still screen are exact, and the allowance absorbs dithering by a level or two.
constexpr int kChannelTolerance = 2;
// A row with at most 1/50 of its sampled channels changed counts as unchanged, so a blinking
// caret or a cursor neither ends a fixed bar nor makes a still screen look moved.
constexpr int kStaticRowDivisor = 50;
// The overlap a shift must leave: a twelfth of the rows that changed (so moves reach beyond 90 %
// of the content height even when its first or last rows happen to look the same in both
// frames), and never fewer than this many rows.
constexpr int kMinOverlapRows = 8;
constexpr int kMinOverlapDivisor = 12;
// Shifts whose whole-overlap profile score is best, and those that most rows occurring at most
// kMaxHashRepeats times vote for, go on to the exact count. Profiles are blind to faint detail
// (light grey text on white); hashes to dithering. Between them the true shift is a candidate.
constexpr int kCandidateCount = 8;
constexpr int kSmallestShifts = 3;
// When both directions fit, the one not preferred wins only with a share of unequal samples this
// many times smaller.
constexpr double kClearlyBetterFit = 4.0;
constexpr int kMaxHashRepeats = 4;
constexpr int kMinVotes = 2;
// A row's profile difference counts up to this much; a row pair scores cap - 2 x difference, so a
// matching row adds the cap, a clearly different one takes it away, and a row spoiled by an
// overlay costs no more than one clear mismatch.
constexpr int kProfileCap = 64;
// The profile scores take at most this many changed rows, evenly spread: enough for the true
// shift to stand out, while every row still counts in the exact stage.
constexpr int kProfileRows = 256;
// The exact score of a shift is the changed samples it explains, less kContradictionRows rows'
// worth of samples for every row it contradicts (most of the row's change unexplained). Something
// that stays put over the page (a floating button, the cursor) leaves part of some rows
// unexplained at every shift; a wrong shift leaves whole rows unexplained, so one contradicted
// row outweighs several rows of look-alike content. A winner may leave at most
// 1/kMaxUnexplainedDivisor of the changed samples of its overlap unexplained, and must explain at
// least kMinExplainedRows rows' worth of samples.
constexpr int64_t kContradictionRows = 8;
constexpr int64_t kMaxUnexplainedDivisor = 5;
constexpr int64_t kMinExplainedRows = 2;
// Frames whose samples changed in fewer than this many rows' worth are searched again over every
// pixel when the samples show no move: a change confined to a few characters a line falls
// mostly between the sampled columns.
constexpr int64_t kLittleChangeRows = 8;
// Over every pixel, a shift must explain at least this many changed pixels (a caret's blink is
// never a move).
constexpr int64_t kMinExplainedPixels = 256;
// The shifts with the most votes counted over every pixel.
constexpr int kEveryPixelCandidates = 3;

#ifdef TESSELORA_SCROLL_SSE2
inline __m128i AbsoluteDifference(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

// 0xFF in each byte where the two differ by more than the tolerance.
inline __m128i DifferMask(__m128i a, __m128i b) {
    const __m128i over = _mm_subs_epu8(AbsoluteDifference(a, b), _mm_set1_epi8(static_cast<char>(kChannelTolerance)));
    return _mm_xor_si128(_mm_cmpeq_epi8(over, _mm_setzero_si128()), _mm_set1_epi8(static_cast<char>(-1)));
}

inline int64_t SumBytes(__m128i counts) {
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return static_cast<int64_t>(_mm_cvtsi128_si64(sums)) + static_cast<int64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
#endif

// The sum of `bytes` bytes (a multiple of 16).
int64_t SumOfBytes(const uint8_t* bytes, int count) {
#ifdef TESSELORA_SCROLL_SSE2
    __m128i sums = _mm_setzero_si128();
    for (int i = 0; i < count; i += 16) {
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)),
                                                _mm_setzero_si128()));
    }
    return static_cast<int64_t>(_mm_cvtsi128_si64(sums)) + static_cast<int64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#else
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
#endif
}

uint64_t HashRow(const uint8_t* row, int bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int i = 0; i < bytes; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, row + i, sizeof(word));
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    return hash;
}

inline bool Differ(uint8_t a, uint8_t b) { return (a > b ? a - b : b - a) > kChannelTolerance; }

#ifdef TESSELORA_SCROLL_SSE2
// The number of 0xFF bytes in the masks `maskAt(i)` gives for i = 0, 16, ... below `bytes`,
// counted in byte lanes (a 0xFF byte is -1) and summed before a lane can overflow.
template <typename MaskAt>
int64_t CountMarkedBytes(int bytes, MaskAt maskAt) {
    int64_t count = 0;
    __m128i counts = _mm_setzero_si128();
    int pending = 0;
    for (int i = 0; i < bytes; i += 16) {
        counts = _mm_sub_epi8(counts, maskAt(i));
        if (++pending == 255) {
            count += SumBytes(counts);
            counts = _mm_setzero_si128();
            pending = 0;
        }
    }
    return count + SumBytes(counts);
}

inline __m128i Load(const uint8_t* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }
// Four pixels from `row + at` with their alpha bytes cleared: pixels are compared by colour only.
inline __m128i LoadColours(const uint32_t* row, int at) {
    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)), _mm_set1_epi32(0x00FFFFFF));
}
#endif

// Marks the bytes of two packed rows that differ (0xFF) and returns how many do.
int MarkChanged(const uint8_t* a, const uint8_t* b, uint8_t* mask, int bytes) {
#ifdef TESSELORA_SCROLL_SSE2
    return static_cast<int>(CountMarkedBytes(bytes, [&](int i) {
        const __m128i differ = DifferMask(Load(a + i), Load(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mask + i), differ);
        return differ;
    }));
#else
    int count = 0;
    for (int i = 0; i < bytes; ++i) {
        mask[i] = Differ(a[i], b[i]) ? 0xFF : 0;
        count += mask[i] ? 1 : 0;
    }
    return count;
#endif
}

// Bytes that changed (per `changed`) and differ between the anchor row and the moving row.
int64_t UnexplainedInRow(const uint8_t* anchor, const uint8_t* moving, const uint8_t* changed, int bytes) {
#ifdef TESSELORA_SCROLL_SSE2
    return CountMarkedBytes(bytes, [&](int i) {
        return _mm_and_si128(DifferMask(Load(anchor + i), Load(moving + i)), Load(changed + i));
    });
#else
    int64_t count = 0;
    for (int i = 0; i < bytes; ++i) {
        count += (changed[i] && Differ(anchor[i], moving[i])) ? 1 : 0;
    }
    return count;
#endif
}

// Bytes that changed at all (per `changed`) and are not exactly equal between the anchor row and
// the moving row.
int64_t InexactInRow(const uint8_t* anchor, const uint8_t* moving, const uint8_t* changed, int bytes) {
#ifdef TESSELORA_SCROLL_SSE2
    return CountMarkedBytes(bytes, [&](int i) {
        return _mm_andnot_si128(_mm_cmpeq_epi8(Load(anchor + i), Load(moving + i)), Load(changed + i));
    });
#else
    int64_t count = 0;
    for (int i = 0; i < bytes; ++i) {
        count += (changed[i] && anchor[i] != moving[i]) ? 1 : 0;
    }
    return count;
#endif
}

// Marks the bytes of two packed rows that are not exactly equal (0xFF) and returns how many.
int MarkChangedExactly(const uint8_t* a, const uint8_t* b, uint8_t* mask, int bytes) {
#ifdef TESSELORA_SCROLL_SSE2
    const __m128i all = _mm_set1_epi8(static_cast<char>(-1));
    return static_cast<int>(CountMarkedBytes(bytes, [&](int i) {
        const __m128i differ = _mm_xor_si128(_mm_cmpeq_epi8(Load(a + i), Load(b + i)), all);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mask + i), differ);
        return differ;
    }));
#else
    int count = 0;
    for (int i = 0; i < bytes; ++i) {
        mask[i] = a[i] != b[i] ? 0xFF : 0;
        count += mask[i] ? 1 : 0;
    }
    return count;
#endif
}

// Whether `count` pixels are equal in colour (alpha is not read).
bool PixelsEqual(const uint32_t* a, const uint32_t* b, int count) {
    int i = 0;
#ifdef TESSELORA_SCROLL_SSE2
    for (; i + 4 <= count; i += 4) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(LoadColours(a, i), LoadColours(b, i))) != 0xFFFF) {
            return false;
        }
    }
#endif
    for (; i < count; ++i) {
        if (((a[i] ^ b[i]) & 0xFFFFFFu) != 0) {
            return false;
        }
    }
    return true;
}

// Whether a column's changes in place follow the page: nearly every sample that changed shows,
// after the move, what the other frame showed at the moved row. A thumb's edge can meet itself
// by chance; a page's column meets its content at nearly every change.
bool ChangesTravelWithPage(int travelling, int changedInPlace) {
    return travelling > 0 && travelling * 5 >= changedInPlace * 4;
}

inline int ProfileDifference(const uint8_t* a, const uint8_t* b) {
#ifdef TESSELORA_SCROLL_SSE2
    const __m128i sums = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
#else
    int sum = 0;
    for (int i = 0; i < 16; ++i) {
        sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    }
    return sum;
#endif
}

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

inline int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

// The mean colour of the pixels in rows y0..y1-1 and columns x0..x1-1, both stepped by 4, as a
// pixel; false when nothing was sampled.
bool MeanColour(const uint32_t* frame, int width, int y0, int y1, int x0, int x1, uint32_t& colour) {
    int64_t red = 0;
    int64_t green = 0;
    int64_t blue = 0;
    int64_t count = 0;
    for (int y = y0; y < y1; y += 4) {
        const uint32_t* row = frame + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = x0; x < x1; x += 4) {
            red += Red(row[x]);
            green += Green(row[x]);
            blue += Blue(row[x]);
            ++count;
        }
    }
    if (count == 0) {
        return false;
    }
    colour = static_cast<uint32_t>(red / count) << 16 | static_cast<uint32_t>(green / count) << 8 |
             static_cast<uint32_t>(blue / count);
    return true;
}

// The colour a bar is told from: the mean of the columns 10 to 25 from the right edge, which is
// the page's beside a narrow bar and the track's own in a wide one.
uint32_t EdgeColour(const uint32_t* frame, int width, int y0, int y1) {
    uint32_t colour = 0x00FFFFFF;
    MeanColour(frame, width, y0, y1, std::max(0, width - 25), std::max(0, width - 10), colour);
    return colour;
}

// Changes in place a column needs before they can be said to travel with the page.
constexpr int kLeastChangesThatTravel = 3;

// The page's colour beside a bar: the commonest colour of the columns just left of the widest
// bar searched for, rows y0..y1-1. A wide pale track (17 columns of 245 beside white paper, and
// 3 of border) is told from this colour, not from its own.
uint32_t PageColourBesideBar(const uint32_t* frame, int width, int y0, int y1) {
    const int x1 = std::max(1, width - kWidestBar);
    return FindDominantColor(frame, width, std::max(0, x1 - 48), x1, y0, y1) & 0xFFFFFFu;
}

// The column scan shared by both scrollbar searches: `classify(j)` tells whether column
// width - 1 - j looks like part of a bar (and whether strongly so).
struct ColumnVerdict {
    bool part = false;
    bool strong = false;
};

// A bar may be set off from the window's border by a column or two of the page's colour (Wine
// draws one): that many columns that are not the bar's do not end it when more of it follows.
constexpr int kColumnsBetweenBarAndBorder = 2;

template <typename Classify>
int ScanScrollbarColumns(int columns, int maxWidth, Classify classify) {
    int found = 0;
    bool strong = false;
    for (int j = 0; j < columns; ++j) {
        const ColumnVerdict verdict = classify(j);
        if (verdict.part) {
            found = j + 1;
            strong = strong || verdict.strong;
        } else if (((strong && j >= 4) || (!strong && j >= 8)) && j - found >= kColumnsBetweenBarAndBorder) {
            break;
        }
    }
    return strong && found >= 4 && found <= maxWidth ? found : 0;
}

int HorizontalSearch(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset, int maxOffset,
                     bool right) {
    if (!prev || !cur || width <= 20 || height <= 20) {
        return 0;
    }
    minOffset = std::max(minOffset, 0);
    const int x = std::min(40, width / 10);
    int stripWidth = Clamp(width / 4, 30, 80);
    if (x + stripWidth >= width - 10) {
        stripWidth = std::max(10, (width - x) / 2);
    }
    const int room = width - x - stripWidth;
    const int maxShift = (maxOffset > 0 && maxOffset < room) ? maxOffset : room - 2;
    if (!(minOffset < maxShift)) {
        return 0;
    }
    auto meanAt = [&](int shift, double& mean) {
        int64_t sum = 0;
        int64_t count = 0;
        for (int y = 20; y < height - 20; y += 4) {
            const uint32_t* prevRow = prev + static_cast<size_t>(y) * static_cast<size_t>(width);
            const uint32_t* curRow = cur + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int i = 0; i < stripWidth; i += 2) {
                // Right: column x + i of cur shows column x + shift + i of prev; Left the reverse.
                sum += right ? PixelDistance(curRow[x + i], prevRow[x + shift + i])
                             : PixelDistance(curRow[x + shift + i], prevRow[x + i]);
                ++count;
            }
        }
        mean = count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : 9999.0;
    };
    double baseline = 0;
    meanAt(0, baseline);
    if (baseline < 3.0) {
        return 0;
    }
    double best = std::numeric_limits<double>::max();
    int bestShift = 0;
    for (int k = minOffset; k <= maxShift; ++k) {
        double mean = 0;
        meanAt(k, mean);
        if (mean < best) {
            best = mean;
            bestShift = k;
            if (mean < 1.0) {
                break;
            }
        }
    }
    return best < 28.0 && bestShift >= minOffset ? bestShift : 0;
}

}  // namespace

SampledColumns VerticalSearchColumns(int width, int contentLeft, int contentRight) {
    // A scrollbar's thumb moves by its own measure: its few unequal samples under the true shift
    // could let a look-alike stretch of the page win at a wrong one. The bar is learned only from
    // a move, so the columns it may take are never searched.
    int start = std::min(12, width / 10);
    int end = std::max(width - kWidestBar, width * 9 / 10);
    if (contentLeft < contentRight && contentRight - contentLeft > 60) {
        start = std::max(start, contentLeft + 8);
        end = std::min(end, contentRight - 8);
    }
    if (start >= end) {
        start = 0;
        end = width;
    }
    SampledColumns columns;
    columns.start = start;
    columns.step = Clamp((end - start) / 60, 2, 8);
    columns.count = end > start ? (end - start + columns.step - 1) / columns.step : 0;
    return columns;
}

void PackedFrame::Clear() {
    m_frame = nullptr;
    m_bytes.clear();
    m_profiles.clear();
    m_hashes.clear();
    m_width = 0;
    m_height = 0;
    m_rowBytes = 0;
    m_columns = SampledColumns{};
}

void PackedFrame::Pack(const uint32_t* frame, int width, int height, const SampledColumns& columns) {
    if (!frame || width <= 0 || height <= 0 || columns.count <= 0 || columns.start < 0 || columns.step <= 0 ||
        columns.start + (columns.count - 1) * columns.step >= width) {
        Clear();
        return;
    }
    // The buffers keep their size from frame to frame; every byte is written below.
    m_frame = frame;
    m_width = width;
    m_height = height;
    m_columns = columns;
    m_rowBytes = (columns.count * 3 + 15) / 16 * 16;
    // One spare byte at the end: each pixel is stored with a 4-byte write whose last byte spills
    // into the next pixel, the padding, or that spare byte.
    m_bytes.resize(static_cast<size_t>(m_rowBytes) * static_cast<size_t>(height) + 1);
    m_profiles.resize(static_cast<size_t>(height) * kProfileBytes);
    m_hashes.resize(static_cast<size_t>(height));
    const size_t step = static_cast<size_t>(columns.step);
    const int chunks = m_rowBytes / 16;
    const int groups = std::min(kProfileBytes, chunks);
    for (int y = 0; y < height; ++y) {
        const uint32_t* source = frame + static_cast<size_t>(y) * static_cast<size_t>(width) + columns.start;
        uint8_t* target = m_bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(m_rowBytes);
        for (int i = 0; i < columns.count; ++i) {
            const uint32_t colour = source[static_cast<size_t>(i) * step] & 0x00FFFFFFu;
            std::memcpy(target + i * 3, &colour, sizeof(colour));
        }
        std::memset(target + columns.count * 3, 0, static_cast<size_t>(m_rowBytes - columns.count * 3));
        uint8_t* profile = m_profiles.data() + static_cast<size_t>(y) * kProfileBytes;
        std::memset(profile, 0, kProfileBytes);
        for (int g = 0; g < groups; ++g) {
            const int first = g * chunks / groups * 16;
            const int last = (g + 1) * chunks / groups * 16;
            profile[g] = static_cast<uint8_t>(SumOfBytes(target + first, last - first) / (last - first));
        }
        m_hashes[static_cast<size_t>(y)] = HashRow(target, m_rowBytes);
    }
}

bool FramePair::Compare(const PackedFrame& prev, const PackedFrame& cur, int headerHeight, int footerHeight) {
    m_prev = nullptr;
    m_cur = nullptr;
    m_top = 0;
    m_bottom = 0;
    m_contentRows = 0;
    m_samplesChanged = 0;
    m_changedRows.clear();
    const int width = cur.Width();
    const int height = cur.Height();
    if (prev.Empty() || cur.Empty() || width <= 20 || height <= 20 || prev.Width() != width ||
        prev.Height() != height || !(prev.Columns() == cur.Columns()) || prev.RowBytes() != cur.RowBytes()) {
        return false;
    }
    m_prev = &prev;
    m_cur = &cur;
    int header = std::max(headerHeight, 0);
    int footer = std::max(footerHeight, 0);
    if (height - header - footer < 40) {
        header = 0;
        footer = 0;
    }
    const int end = height - footer;
    m_contentTop = header;
    m_contentRows = end - header;
    const int rowBytes = cur.RowBytes();
    const int samples = cur.Columns().count * 3;
    // The change mask covers the content rows; rows without more than a caret's worth of change
    // at the top and bottom are left out of every comparison: they cannot tell one shift from
    // another (a fixed bar not known yet, a blank margin), and leaving them out lets a shift
    // reach as far as the changed rows do.
    m_changed.resize(static_cast<size_t>(m_contentRows) * static_cast<size_t>(rowBytes));
    m_changedExactly.resize(m_changed.size());
    m_top = end;
    m_bottom = header;
    std::vector<int> counts(static_cast<size_t>(m_contentRows));
    std::vector<int> exactCounts(static_cast<size_t>(m_contentRows));
    for (int y = header; y < end; ++y) {
        const size_t at = static_cast<size_t>(y - header) * static_cast<size_t>(rowBytes);
        const int count = MarkChanged(cur.Row(y), prev.Row(y), m_changed.data() + at, rowBytes);
        exactCounts[static_cast<size_t>(y - header)] =
            MarkChangedExactly(cur.Row(y), prev.Row(y), m_changedExactly.data() + at, rowBytes);
        m_samplesChanged += exactCounts[static_cast<size_t>(y - header)];
        counts[static_cast<size_t>(y - header)] = count;
        if (count * kStaticRowDivisor > samples) {
            m_top = std::min(m_top, y);
            m_bottom = y + 1;
            m_changedRows.push_back(y);
        }
    }
    if (m_top >= m_bottom) {
        m_top = m_bottom = header;
        return true;
    }
    m_changedBefore.assign(static_cast<size_t>(m_bottom - m_top + 1), 0);
    m_changedExactlyBefore.assign(m_changedBefore.size(), 0);
    for (int y = m_top; y < m_bottom; ++y) {
        m_changedBefore[static_cast<size_t>(y - m_top + 1)] = m_changedBefore[static_cast<size_t>(y - m_top)] +
                                                              counts[static_cast<size_t>(y - header)];
        m_changedExactlyBefore[static_cast<size_t>(y - m_top + 1)] =
            m_changedExactlyBefore[static_cast<size_t>(y - m_top)] + exactCounts[static_cast<size_t>(y - header)];
    }
    return true;
}

int64_t FramePair::ChangedInOverlap(int shift) const {
    return m_changedBefore[static_cast<size_t>(m_bottom - shift - m_top)];
}

int FramePair::CompareExactness(const ShiftCount& a, const ShiftCount& b) {
    const bool aExact = a.inexact == 0;
    const bool bExact = b.inexact == 0;
    if (aExact != bExact) {
        return aExact ? -1 : 1;
    }
    if (aExact) {
        return 0;
    }
    // The shares cross-multiplied: a.inexact / a.overlapSamples against b's.
    const double aShare = static_cast<double>(a.inexact) * static_cast<double>(b.overlapSamples);
    const double bShare = static_cast<double>(b.inexact) * static_cast<double>(a.overlapSamples);
    return aShare < bShare ? -1 : aShare > bShare ? 1 : 0;
}

std::pair<int, int> FramePair::PixelSpan() const {
    const SampledColumns& columns = m_cur->Columns();
    return {columns.start, std::min(m_cur->Width(), columns.start + columns.step * (columns.count - 1) + 1)};
}

FramePair::ShiftCount FramePair::Count(bool down, int shift, const ShiftCount* best) const {
    // Down: anchor (cur) row r against moving (prev) row r + shift; Up the frames' roles swap.
    const PackedFrame& anchor = down ? *m_cur : *m_prev;
    const PackedFrame& moving = down ? *m_prev : *m_cur;
    const int rowBytes = anchor.RowBytes();
    const int64_t rowCost = kContradictionRows * static_cast<int64_t>(anchor.Columns().count) * 3;
    const int64_t caret = static_cast<int64_t>(anchor.Columns().count) * 3 / kStaticRowDivisor;
    ShiftCount count;
    count.changed = ChangedInOverlap(shift);
    count.overlapSamples = m_changedExactlyBefore[static_cast<size_t>(m_bottom - shift - m_top)];
    int64_t bound = count.changed;  // the score this shift can still reach
    for (int r = m_top; r < m_bottom - shift; ++r) {
        const int64_t unexplained = UnexplainedInRow(
            anchor.Row(r), moving.Row(r + shift),
            m_changed.data() + static_cast<size_t>(r - m_contentTop) * static_cast<size_t>(rowBytes), rowBytes);
        count.inexact += InexactInRow(
            anchor.Row(r), moving.Row(r + shift),
            m_changedExactly.data() + static_cast<size_t>(r - m_contentTop) * static_cast<size_t>(rowBytes), rowBytes);
        const int64_t changed = m_changedBefore[static_cast<size_t>(r - m_top + 1)] - m_changedBefore[static_cast<size_t>(r - m_top)];
        count.unexplained += unexplained;
        bound -= unexplained;
        if (unexplained > caret && 2 * unexplained > changed) {
            ++count.contradicted;
            bound -= rowCost;
        }
        // Given up once it cannot come first any more: its unequal samples only grow.
        if (best && CompareExactness(count, *best) > 0) {
            count.complete = false;
            return count;
        }
    }
    count.score = bound;
    return count;
}

namespace {

// A changed row of the anchor frame (hash, row) votes for every shift 1..reach that brings it to
// a row of the moving frame with its hash (`moving` sorted), unless its hash occurs there more
// than kMaxHashRepeats times: a blank or repeated row says nothing of the move.
void VoteForShifts(uint64_t hash, int row, const std::vector<std::pair<uint64_t, int>>& moving, int reach,
                   std::vector<int>& votes) {
    const auto range = std::equal_range(moving.begin(), moving.end(), std::make_pair(hash, 0),
                                        [](const auto& a, const auto& b) { return a.first < b.first; });
    if (range.second - range.first > kMaxHashRepeats) {
        return;
    }
    for (auto it = range.first; it != range.second; ++it) {
        const int k = it->second - row;
        if (k >= 1 && k <= reach) {
            ++votes[static_cast<size_t>(k)];
        }
    }
}

// Pixels of a row that changed between `before` and `after`, and of those, how many differ
// between `anchor` and `moving` (colour only).
void CountChangedRow(const uint32_t* before, const uint32_t* after, const uint32_t* anchor, const uint32_t* moving,
                     int x0, int x1, int64_t& changed, int64_t& unexplained) {
    int x = x0;
#ifdef TESSELORA_SCROLL_SSE2
    for (; x + 4 <= x1; x += 4) {
        const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(LoadColours(before, x), LoadColours(after, x))));
        if (same == 0xF) {
            continue;
        }
        const int equal =
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(LoadColours(anchor, x), LoadColours(moving, x))));
        for (int lane = 0; lane < 4; ++lane) {
            if (!(same & (1 << lane))) {
                ++changed;
                unexplained += (equal & (1 << lane)) ? 0 : 1;
            }
        }
    }
#endif
    for (; x < x1; ++x) {
        if (((before[x] ^ after[x]) & 0xFFFFFFu) != 0) {
            ++changed;
            unexplained += ((anchor[x] ^ moving[x]) & 0xFFFFFFu) != 0 ? 1 : 0;
        }
    }
}

// A hash of a row's colours, two pixels at a time.
uint64_t HashRow(const uint32_t* row, int x0, int x1) {
    uint64_t hash = 1469598103934665603ull;
    int x = x0;
    for (; x + 2 <= x1; x += 2) {
        uint64_t pair = 0;
        std::memcpy(&pair, row + x, sizeof(pair));
        hash = (hash ^ (pair & 0x00FFFFFF00FFFFFFull)) * 1099511628211ull;
        hash ^= hash >> 29;
    }
    if (x < x1) {
        hash = (hash ^ (row[x] & 0xFFFFFFu)) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

FramePair::ShiftCount FramePair::CountEveryPixel(bool down, int shift, const std::vector<int>& changedRows) const {
    ShiftCount count;
    const uint32_t* prev = m_prev->Pixels();
    const uint32_t* cur = m_cur->Pixels();
    const auto [x0, x1] = PixelSpan();
    const size_t stride = static_cast<size_t>(m_cur->Width());
    const uint32_t* anchor = down ? cur : prev;
    const uint32_t* moving = down ? prev : cur;
    const int end = m_contentTop + m_contentRows;
    for (const int r : changedRows) {
        if (r + shift >= end) {
            break;
        }
        const size_t at = static_cast<size_t>(r) * stride;
        CountChangedRow(prev + at, cur + at, anchor + at, moving + static_cast<size_t>(r + shift) * stride, x0, x1,
                        count.changed, count.unexplained);
    }
    count.inexact = count.unexplained;
    count.overlapSamples = count.changed;
    return count;
}

bool FramePair::SawLittleChange() const {
    return m_cur && m_samplesChanged < kLittleChangeRows * m_cur->Columns().count * 3;
}

VerticalMatches FramePair::MatchEveryPixel(int minOffset, int maxOffset) const {
    VerticalMatches matches;
    matches.down.move = VerticalMove::NoMatch;
    matches.up.move = VerticalMove::NoMatch;
    const uint32_t* prev = m_prev ? m_prev->Pixels() : nullptr;
    const uint32_t* cur = m_cur ? m_cur->Pixels() : nullptr;
    if (!prev || !cur || m_cur->Columns().count <= 0 || m_contentRows <= 0) {
        return matches;
    }
    const auto [x0, x1] = PixelSpan();
    const size_t stride = static_cast<size_t>(m_cur->Width());
    // The rows that changed at all, and the columns their changes span; still frames, the usual
    // poll, cost one comparison.
    std::vector<int> changedRows;
    int spanLeft = x1;
    int spanRight = x0;
    for (int y = m_contentTop; y < m_contentTop + m_contentRows; ++y) {
        const size_t at = static_cast<size_t>(y) * stride;
        const uint32_t* before = prev + at;
        const uint32_t* after = cur + at;
        if (PixelsEqual(before + x0, after + x0, x1 - x0)) {
            continue;
        }
        changedRows.push_back(y);
        int left = x0;
        while (((before[left] ^ after[left]) & 0xFFFFFFu) == 0) {
            ++left;
        }
        int right = x1 - 1;
        while (((before[right] ^ after[right]) & 0xFFFFFFu) == 0) {
            --right;
        }
        spanLeft = std::min(spanLeft, left);
        spanRight = std::max(spanRight, right + 1);
    }
    if (changedRows.empty()) {
        matches.down.move = VerticalMove::Unchanged;
        matches.up.move = VerticalMove::Unchanged;
        return matches;
    }
    int reach = m_contentRows - std::max(kMinOverlapRows, (m_contentRows + kMinOverlapDivisor - 1) / kMinOverlapDivisor);
    if (maxOffset > 0) {
        reach = std::min(reach, maxOffset);
    }
    if (reach < 1) {
        return matches;
    }
    // Every row of both frames as a hash of its pixels in the columns where anything changed
    // (where lines alike differ): a row that changed votes for the shifts that bring it to a row
    // of the other frame with its hash, when there are few such.
    std::vector<std::pair<uint64_t, int>> prevRows;
    std::vector<std::pair<uint64_t, int>> curRows;
    std::vector<uint64_t> prevHash(static_cast<size_t>(m_contentRows));
    std::vector<uint64_t> curHash(static_cast<size_t>(m_contentRows));
    for (int y = m_contentTop; y < m_contentTop + m_contentRows; ++y) {
        const size_t i = static_cast<size_t>(y - m_contentTop);
        prevHash[i] = HashRow(prev + static_cast<size_t>(y) * stride, spanLeft, spanRight);
        curHash[i] = HashRow(cur + static_cast<size_t>(y) * stride, spanLeft, spanRight);
        prevRows.emplace_back(prevHash[i], y);
        curRows.emplace_back(curHash[i], y);
    }
    std::sort(prevRows.begin(), prevRows.end());
    std::sort(curRows.begin(), curRows.end());
    for (const bool down : {true, false}) {
        // The anchor frame's changed rows against the moving frame: cur row y shows prev row y + k
        // after a downward move, prev row y shows cur row y + k after an upward one.
        const std::vector<uint64_t>& anchorHash = down ? curHash : prevHash;
        const std::vector<std::pair<uint64_t, int>>& movingRows = down ? prevRows : curRows;
        std::vector<int> votes(static_cast<size_t>(reach) + 1, 0);
        for (const int y : changedRows) {
            VoteForShifts(anchorHash[static_cast<size_t>(y - m_contentTop)], y, movingRows, reach, votes);
        }
        std::vector<int> shifts;
        for (int k = 1; k <= reach; ++k) {
            if (votes[static_cast<size_t>(k)] >= kMinVotes) {
                shifts.push_back(k);
            }
        }
        const size_t kept = std::min(shifts.size(), static_cast<size_t>(kEveryPixelCandidates));
        std::partial_sort(shifts.begin(), shifts.begin() + static_cast<std::ptrdiff_t>(kept), shifts.end(),
                          [&](int a, int b) {
                              const int va = votes[static_cast<size_t>(a)];
                              const int vb = votes[static_cast<size_t>(b)];
                              return va != vb ? va > vb : a < b;
                          });
        shifts.resize(kept);
        // The candidate that leaves the smallest share of the changed pixels unexplained, when that
        // share is small enough.
        bool found = false;
        int bestShift = 0;
        ShiftCount best;
        for (const int k : shifts) {
            const ShiftCount count = CountEveryPixel(down, k, changedRows);
            if (count.unexplained * kMaxUnexplainedDivisor > count.changed ||
                count.changed - count.unexplained < kMinExplainedPixels) {
                continue;
            }
            if (!found || CompareExactness(count, best) < 0) {
                found = true;
                bestShift = k;
                best = count;
            }
            if (best.unexplained == 0) {
                break;  // nothing beats an exact match
            }
        }
        if (found) {
            VerticalMatch& match = down ? matches.down : matches.up;
            match.move = bestShift < minOffset ? VerticalMove::Tiny : VerticalMove::Moved;
            match.offset = bestShift;
            match.inexactShare = static_cast<double>(best.unexplained) / static_cast<double>(best.changed);
        }
    }
    return matches;
}

VerticalMatch FramePair::Match(bool down, int minOffset, int maxOffset) {
    VerticalMatch match;
    if (!m_cur) {
        match.move = VerticalMove::NoMatch;
        return match;
    }
    if (m_top >= m_bottom) {
        return match;  // Unchanged
    }
    match.move = VerticalMove::NoMatch;
    // The overlap is measured on the rows that changed: fixed bars not known yet are unchanged
    // rows and must not shorten the reach.
    const int minOverlap =
        std::max(kMinOverlapRows, (m_bottom - m_top + kMinOverlapDivisor - 1) / kMinOverlapDivisor);
    int reach = m_bottom - m_top - minOverlap;
    if (maxOffset > 0) {
        reach = std::min(reach, maxOffset);
    }
    if (reach < 1) {
        return match;
    }
    const PackedFrame& anchor = down ? *m_cur : *m_prev;
    const PackedFrame& moving = down ? *m_prev : *m_cur;

    // Every shift scored over its whole overlap from the row profiles: cheap enough to try every
    // shift within reach, and since each changed row votes, a band of look-alike rows cannot win
    // against the rest of the page.
    m_scores.assign(static_cast<size_t>(reach) + 1, 0);
    const size_t every = (m_changedRows.size() + kProfileRows - 1) / kProfileRows;
    for (size_t i = 0; i < m_changedRows.size(); i += every) {
        const int r = m_changedRows[i];
        const uint8_t* anchorProfile = anchor.Profile(r);
        const int last = std::min(reach, m_bottom - 1 - r);
        for (int k = 1; k <= last; ++k) {
            const int difference = std::min(ProfileDifference(anchorProfile, moving.Profile(r + k)), kProfileCap);
            m_scores[static_cast<size_t>(k)] += kProfileCap - 2 * difference;
        }
    }
    // Votes of the changed rows that occur only a few times in the other frame.
    m_votes.assign(static_cast<size_t>(reach) + 1, 0);
    m_movingHashes.clear();
    for (int y = m_top; y < m_bottom; ++y) {
        m_movingHashes.emplace_back(moving.Hash(y), y);
    }
    std::sort(m_movingHashes.begin(), m_movingHashes.end());
    for (const int r : m_changedRows) {
        VoteForShifts(anchor.Hash(r), r, m_movingHashes, reach, m_votes);
    }
    std::vector<int> shifts;
    auto takeBest = [&](const auto& values, auto least) {
        std::vector<int> ranked;
        for (int k = 1; k <= reach; ++k) {
            if (values[static_cast<size_t>(k)] >= least) {
                ranked.push_back(k);
            }
        }
        const auto better = [&values](int a, int b) {
            const auto va = values[static_cast<size_t>(a)];
            const auto vb = values[static_cast<size_t>(b)];
            return va != vb ? va > vb : a < b;
        };
        const size_t kept = std::min(ranked.size(), static_cast<size_t>(kCandidateCount));
        std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept), ranked.end(), better);
        for (size_t i = 0; i < kept; ++i) {
            if (std::find(shifts.begin(), shifts.end(), ranked[i]) == shifts.end()) {
                shifts.push_back(ranked[i]);
            }
        }
    };
    takeBest(m_votes, kMinVotes);
    takeBest(m_scores, int64_t{1});
    // The smallest moves (the end of a smooth scroll, a touchpad) and those below the smallest
    // offset asked for are always counted exactly, so that a move of a row or two is known as
    // such instead of passing for a larger shift or a jump.
    for (int k = 1; k <= std::max(minOffset - 1, kSmallestShifts) && k <= reach; ++k) {
        if (std::find(shifts.begin(), shifts.end(), k) == shifts.end()) {
            shifts.push_back(k);
        }
    }

    // The exact count over every row and sampled column of each candidate's overlap. A still
    // screen is grabbed exactly, so a shift under which the overlap is equal pixel for pixel
    // beats every shift that needs the tolerance, and among those the one that leaves the smaller
    // share of its overlap not exactly equal wins: a list of look-alike items a shade apart, or
    // lines that differ in a few digits, fit a wrong shift within the tolerance but never
    // exactly, while something that stays put over the page (a floating button, the cursor)
    // spoils the same samples at every shift. The tolerance decides only between shifts equally
    // exact, as on dithered or animated content.
    bool found = false;
    int bestShift = 0;
    ShiftCount best;
    const auto better = [](const ShiftCount& a, int ka, const ShiftCount& b, int kb) {
        const int exactness = CompareExactness(a, b);
        if (exactness != 0) return exactness < 0;
        return a.score != b.score ? a.score > b.score : ka < kb;
    };
    for (const int k : shifts) {
        const ShiftCount count = Count(down, k, found ? &best : nullptr);
        if (!count.complete) {
            continue;
        }
        if (!found || better(count, k, best, bestShift)) {
            found = true;
            bestShift = k;
            best = count;
        }
    }
    const int64_t samples = static_cast<int64_t>(anchor.Columns().count) * 3;
    if (!found || best.unexplained * kMaxUnexplainedDivisor > best.changed ||
        best.changed - best.unexplained < kMinExplainedRows * samples) {
        match.partial = found && 2 * (best.changed - best.unexplained) >= best.changed;
        return match;
    }
    match.move = bestShift < minOffset ? VerticalMove::Tiny : VerticalMove::Moved;
    match.offset = bestShift;
    match.inexactShare = best.overlapSamples > 0
                             ? static_cast<double>(best.inexact) / static_cast<double>(best.overlapSamples)
                             : 0.0;
    return match;
}

VerticalMatches MatchBothWays(FramePair& pair, int minOffset, int maxOffset) {
    VerticalMatches matches{pair.Match(true, minOffset, maxOffset), pair.Match(false, minOffset, maxOffset)};
    if (matches.down.move != VerticalMove::Moved && matches.up.move != VerticalMove::Moved && pair.SawLittleChange()) {
        const VerticalMatches everyPixel = pair.MatchEveryPixel(minOffset, maxOffset);
        // Only a move found replaces the samples' answers: a caret's blink seen pixel by pixel is
        // still no move.
        if (everyPixel.down.move == VerticalMove::Moved || everyPixel.up.move == VerticalMove::Moved) {
            matches = everyPixel;
        }
    }
    return matches;
}

int ChooseVerticalMove(const VerticalMatch& down, const VerticalMatch& up, int preferred, int fallback) {
    const bool downMoved = down.move == VerticalMove::Moved;
    const bool upMoved = up.move == VerticalMove::Moved;
    if (downMoved != upMoved) {
        return downMoved ? 1 : -1;
    }
    if (!downMoved) {
        return 0;
    }
    if (preferred != 0) {
        const VerticalMatch& way = preferred > 0 ? down : up;
        const VerticalMatch& other = preferred > 0 ? up : down;
        const bool otherClearlyBetter = (other.inexactShare == 0.0 && way.inexactShare > 0.0) ||
                                        other.inexactShare * kClearlyBetterFit < way.inexactShare;
        return otherClearlyBetter ? -preferred : preferred;
    }
    if (down.inexactShare != up.inexactShare) {
        return down.inexactShare < up.inexactShare ? 1 : -1;
    }
    return fallback;
}

namespace {

int VerticalOffset(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset, int maxOffset,
                   int headerHeight, int footerHeight, int contentLeft, int contentRight, bool down) {
    if (!prev || !cur || width <= 20 || height <= 20) {
        return 0;
    }
    const SampledColumns columns = VerticalSearchColumns(width, contentLeft, contentRight);
    PackedFrame packedPrev;
    PackedFrame packedCur;
    packedPrev.Pack(prev, width, height, columns);
    packedCur.Pack(cur, width, height, columns);
    FramePair pair;
    if (!pair.Compare(packedPrev, packedCur, headerHeight, footerHeight)) {
        return 0;
    }
    const VerticalMatch match = pair.Match(down, minOffset, maxOffset);
    return match.move == VerticalMove::Moved ? match.offset : 0;
}

constexpr int kPixelTolerance = 3 * kChannelTolerance;
// A still row is evidence of a fixed bar when over a quarter of it differs from the content the
// move would have brought there: a bar is drawn across its width, whereas something small that
// stays put over the page (a floating button) covers only part of a row.
constexpr int kBarEvidenceDivisor = 4;

// Whether a row of two frames differs in more than 1/`divisor` of its sampled pixels.
bool RowsDiffer(const uint32_t* a, const uint32_t* b, int x0, int x1, int step, int divisor) {
    int samples = 0;
    int different = 0;
    for (int x = x0; x < x1; x += step) {
        different += PixelDistance(a[x], b[x]) > kPixelTolerance ? 1 : 0;
        ++samples;
    }
    return different * divisor > samples;
}

}  // namespace

int DetectVerticalOffsetDown(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                             int maxOffset, int headerHeight, int footerHeight, int contentLeft, int contentRight) {
    return VerticalOffset(prev, cur, width, height, minOffset, maxOffset, headerHeight, footerHeight, contentLeft,
                          contentRight, true);
}

int DetectVerticalOffsetUp(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                           int maxOffset, int headerHeight, int footerHeight, int contentLeft, int contentRight) {
    return VerticalOffset(prev, cur, width, height, minOffset, maxOffset, headerHeight, footerHeight, contentLeft,
                          contentRight, false);
}

FixedBarEstimate EstimateFixedBars(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                                   bool down) {
    FixedBarEstimate estimate;
    if (!prev || !cur || width <= 20 || height <= 60 || offset <= 0 || offset >= height) {
        return estimate;
    }
    const int limit = std::min(height * 45 / 100, height <= 1200 ? 350 : 500);
    const int x0 = std::min(16, width / 10);
    const int x1 = std::max(width - 16, width * 9 / 10);
    const int step = width <= 800 ? 2 : 4;
    auto row = [width](const uint32_t* frame, int y) { return frame + static_cast<size_t>(y) * static_cast<size_t>(width); };
    auto still = [&](int y) { return !RowsDiffer(row(prev, y), row(cur, y), x0, x1, step, kStaticRowDivisor); };
    // A still row is evidence of a bar only when the move does not explain it: the frame that
    // would show its content `offset` rows further on shows something else there. Rows near the
    // top are checked against the rows below them, rows near the bottom against those above, so
    // the partner lies inside the frame.
    const uint32_t* upper = down ? cur : prev;  // row y here shows what row y + offset shows in `lower`
    const uint32_t* lower = down ? prev : cur;
    auto fixedAtTop = [&](int y) {
        return y + offset < height && RowsDiffer(row(upper, y), row(lower, y + offset), x0, x1, step, kBarEvidenceDivisor);
    };
    auto fixedAtBottom = [&](int y) {
        return y - offset >= 0 && RowsDiffer(row(lower, y), row(upper, y - offset), x0, x1, step, kBarEvidenceDivisor);
    };
    int run = 0;
    while (run < limit && still(run)) {
        ++run;
    }
    if (run == 0) {
        estimate.header = 0;
    } else {
        for (int y = run - 1; y >= 0; --y) {
            if (fixedAtTop(y)) {
                estimate.header = y + 1;
                break;
            }
        }
    }
    run = 0;
    while (run < limit && still(height - 1 - run)) {
        ++run;
    }
    if (run == 0) {
        estimate.footer = 0;
    } else {
        for (int y = height - run; y < height; ++y) {
            if (fixedAtBottom(y)) {
                estimate.footer = height - y;
                break;
            }
        }
    }
    if (estimate.header > 0 && estimate.footer > 0 && estimate.header + estimate.footer > height - 60) {
        estimate = FixedBarEstimate{};
    }
    return estimate;
}

int DetectHorizontalOffsetRight(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                                int maxOffset) {
    return HorizontalSearch(prev, cur, width, height, minOffset, maxOffset, true);
}

int DetectHorizontalOffsetLeft(const uint32_t* prev, const uint32_t* cur, int width, int height, int minOffset,
                               int maxOffset) {
    return HorizontalSearch(prev, cur, width, height, minOffset, maxOffset, false);
}

ScrollBounds DetectScrollBounds(const uint32_t* prev, const uint32_t* cur, int width, int height) {
    ScrollBounds bounds;
    if (!prev || !cur || width <= 40 || height <= 60) {
        return bounds;
    }
    const int rowStep = height > 600 ? 3 : 2;
    const int columnStep = width > 600 ? 3 : 2;
    std::vector<int> columnHits(static_cast<size_t>(width), 0);
    std::vector<int> rowHits(static_cast<size_t>(height), 0);
    int64_t total = 0;
    for (int y = 0; y < height; y += rowStep) {
        const uint32_t* prevRow = prev + static_cast<size_t>(y) * static_cast<size_t>(width);
        const uint32_t* curRow = cur + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; x += columnStep) {
            if (PixelDistance(prevRow[x], curRow[x]) > 18) {
                ++columnHits[static_cast<size_t>(x)];
                ++rowHits[static_cast<size_t>(y)];
                ++total;
            }
        }
    }
    if (total < 30) {
        return bounds;
    }
    // Running sums over windows ending at each index (window - 1 entries before it and itself).
    auto windowSums = [](const std::vector<int>& hits, int window) {
        std::vector<int> sums(hits.size(), 0);
        int running = 0;
        for (size_t i = 0; i < hits.size(); ++i) {
            running += hits[i];
            if (i >= static_cast<size_t>(window)) {
                running -= hits[i - static_cast<size_t>(window)];
            }
            sums[i] = running;
        }
        return sums;
    };
    // First index from the start (or the end) whose window sum reaches the threshold, moved back
    // to the first index of the preceding `reach` entries that has more than `minHits` hits.
    auto findEdge = [](const std::vector<int>& hits, const std::vector<int>& sums, int threshold, int reach,
                       int minHits, bool fromStart, int fallback) {
        const int size = static_cast<int>(hits.size());
        for (int n = 0; n < size; ++n) {
            const int i = fromStart ? n : size - 1 - n;
            if (sums[static_cast<size_t>(i)] < threshold) {
                continue;
            }
            if (fromStart) {
                for (int j = std::max(0, i - reach); j <= i; ++j) {
                    if (hits[static_cast<size_t>(j)] > minHits) {
                        return j;
                    }
                }
            } else {
                for (int j = i; j >= std::max(0, i - reach); --j) {
                    if (hits[static_cast<size_t>(j)] > minHits) {
                        return j;
                    }
                }
            }
            return i;
        }
        return fallback;
    };

    const std::vector<int> columnSums = windowSums(columnHits, 16);
    const int largestColumns = *std::max_element(columnSums.begin(), columnSums.end());
    if (largestColumns <= 5) {
        return bounds;
    }
    const int columnThreshold = std::max(4, largestColumns / 15);
    int left = findEdge(columnHits, columnSums, columnThreshold, 16, 0, true, 0);
    int right = findEdge(columnHits, columnSums, columnThreshold, 16, 0, false, width - 1);

    const std::vector<int> rowSums = windowSums(rowHits, 12);
    const int largestRows = *std::max_element(rowSums.begin(), rowSums.end());
    const int rowThreshold = std::max(3, largestRows / 20);
    int top = findEdge(rowHits, rowSums, rowThreshold, 12, 1, true, 0);
    int bottom = findEdge(rowHits, rowSums, rowThreshold, 12, 1, false, height - 1);

    left = std::max(0, left - 2);
    right = std::min(width - 1, right + 2);
    top = Clamp(top, 0, height - 1);
    bottom = Clamp(bottom, 0, height - 1);
    if (left <= 35) {
        left = 0;
    }
    if (right >= width - 35) {
        right = width - 1;
    }
    bounds.left = left;
    bounds.right = right;
    bounds.top = top;
    bounds.bottom = bottom;
    bounds.narrowerThanFrame = left > 35 || right < width - 35;
    bounds.valid = right - left > 60 && bottom - top > 60;
    return bounds;
}

namespace {

// For each pixel x0..x1-1 that differs between `before` and `after` (one row of two frames):
// changed[x] counts it, and travelling[x] too when the page's move explains it both ways, the new
// pixel having come from `arrived` and the old one gone to `went` (null when the old row's content
// left the moving rows, which cannot contradict). A caret that went out or a highlight that came
// up is explained one way at most.
void CountTravellingPixels(const uint32_t* before, const uint32_t* after, const uint32_t* arrived,
                           const uint32_t* went, int x0, int x1, int* changed, int* travelling) {
    int x = x0;
#ifdef TESSELORA_SCROLL_SSE2
    const __m128i all = _mm_set1_epi32(-1);
    auto add = [](int* counts, __m128i mask) {  // a mask lane is -1 where it counts
        __m128i* target = reinterpret_cast<__m128i*>(counts);
        _mm_storeu_si128(target, _mm_sub_epi32(_mm_loadu_si128(target), mask));
    };
    for (; x + 4 <= x1; x += 4) {
        const __m128i was = LoadColours(before, x);
        const __m128i now = LoadColours(after, x);
        const __m128i same = _mm_cmpeq_epi32(was, now);
        if (_mm_movemask_epi8(same) == 0xFFFF) {
            continue;
        }
        const __m128i differ = _mm_xor_si128(same, all);
        add(changed + x, differ);
        const __m128i came = _mm_cmpeq_epi32(LoadColours(arrived, x), now);
        const __m128i gone = went ? _mm_cmpeq_epi32(LoadColours(went, x), was) : all;
        add(travelling + x, _mm_and_si128(differ, _mm_and_si128(came, gone)));
    }
#endif
    for (; x < x1; ++x) {
        const uint32_t now = after[x] & 0xFFFFFFu;
        const uint32_t was = before[x] & 0xFFFFFFu;
        if (was == now) {
            continue;
        }
        ++changed[x];
        const bool came = (arrived[x] & 0xFFFFFFu) == now;
        const bool gone = !went || (went[x] & 0xFFFFFFu) == was;
        travelling[x] += came && gone ? 1 : 0;
    }
}

// How many rows next to the header and the footer the margin test leaves out (see
// MarginColumnsMovingWithPage).
constexpr int kMarginStripRows = 24;

}  // namespace

std::vector<uint8_t> MarginColumnsMovingWithPage(const uint32_t* prev, const uint32_t* cur, int width, int height,
                                                 int offset, bool down, int header, int footer, int left, int right) {
    const int top = std::max(header, 0);
    const int end = height - std::max(footer, 0);
    if (!prev || !cur || width <= 0 || offset <= 0 || end - top <= offset) {
        return {};
    }
    const size_t stride = static_cast<size_t>(width);
    // cur row y shows what prev showed at y + offset after a downward move, y - offset after an
    // upward one.
    // The rows next to the bars are left out: a text control leaves a blank strip below its last
    // whole line and a blank edge above its first, which never move, and the lines that scroll
    // through them disagree with them in every column.
    const int strip = std::min(kMarginStripRows, (end - top - offset) / 4);
    const int first = (down ? top : top + offset) + strip;
    const int stop = (down ? end - offset : end) - strip;
    const int shift = down ? offset : -offset;
    if (stop <= first) {
        return {};
    }
    // Row by row, so the frames are read in the order they lie in memory. One colour down the
    // shared rows agrees with any move and tells nothing: a blank margin beside a button that
    // floats lower down would let the button into every new row.
    std::vector<uint8_t> agrees(stride, 1);
    std::vector<uint8_t> varies(stride, 0);
    const uint32_t* firstRow = cur + static_cast<size_t>(first) * stride;
    auto scan = [&](int x0, int x1) {
        for (int y = first; y < stop; ++y) {
            const uint32_t* now = cur + static_cast<size_t>(y) * stride;
            const uint32_t* then = prev + static_cast<size_t>(y + shift) * stride;
            for (int x = x0; x < x1; ++x) {
                agrees[static_cast<size_t>(x)] &= ((now[x] ^ then[x]) & 0xFFFFFFu) == 0 ? 1 : 0;
                varies[static_cast<size_t>(x)] |= ((now[x] ^ firstRow[x]) & 0xFFFFFFu) != 0 ? 1 : 0;
            }
        }
    };
    const int contentLeft = std::clamp(left, 0, width);
    const int contentRight = std::clamp(right, contentLeft - 1, width - 1);
    scan(0, contentLeft);
    scan(contentRight + 1, width);
    std::vector<uint8_t> moving(stride, 0);
    for (int x = 0; x < width; ++x) {
        const bool margin = x < contentLeft || x > contentRight;
        moving[static_cast<size_t>(x)] = margin && agrees[static_cast<size_t>(x)] && varies[static_cast<size_t>(x)] ? 1 : 0;
    }
    return moving;
}

std::pair<int, int> WidenContentColumns(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                                        bool down, int header, int footer, int left, int right) {
    left = Clamp(left, 0, std::max(0, width - 1));
    right = Clamp(right, left, std::max(0, width - 1));
    const int top = std::max(header, 0);
    const int end = height - std::max(footer, 0);
    if (!prev || !cur || offset <= 0 || end - top <= offset || (left == 0 && right == width - 1)) {
        return {left, right};
    }
    std::vector<int> changed(static_cast<size_t>(width), 0);
    std::vector<int> travelling(static_cast<size_t>(width), 0);
    // cur row y shows what prev showed at y + offset after a downward move, at y - offset after an
    // upward one; and prev row y went to cur row y - offset (y + offset).
    const int partnerShift = down ? offset : -offset;
    const size_t stride = static_cast<size_t>(width);
    auto scan = [&](int y, int x0, int x1) {
        const uint32_t* before = prev + static_cast<size_t>(y) * stride;
        const uint32_t* after = cur + static_cast<size_t>(y) * stride;
        // Margins are mostly still: a span equal in both frames costs one comparison.
        if (x0 >= x1 || PixelsEqual(before + x0, after + x0, x1 - x0)) {
            return;
        }
        const int wentTo = y - partnerShift;
        const uint32_t* arrived = prev + static_cast<size_t>(y + partnerShift) * stride;
        const uint32_t* went = wentTo >= top && wentTo < end ? cur + static_cast<size_t>(wentTo) * stride : nullptr;
        CountTravellingPixels(before, after, arrived, went, x0, x1, changed.data(), travelling.data());
    };
    // Every third row first: still margins, the usual case, then cost a third of a full read. Rows
    // around one that changed are read in full, so an edge that moved shows at every row it did.
    constexpr int kProbeStep = 3;
    auto marginsDiffer = [&](int y) {
        const uint32_t* before = prev + static_cast<size_t>(y) * stride;
        const uint32_t* after = cur + static_cast<size_t>(y) * stride;
        return !PixelsEqual(before, after, left) ||
               !PixelsEqual(before + right + 1, after + right + 1, width - right - 1);
    };
    // Only rows whose content was on the other frame too can tell: the rows the move brought in
    // are new whatever they show.
    const int first = down ? top : top + offset;
    const int stop = down ? end - offset : end;
    int scannedUpTo = first;  // rows below this were scanned already
    for (int probe = first + kProbeStep / 2; probe < stop; probe += kProbeStep) {
        if (!marginsDiffer(probe)) {
            continue;
        }
        const int last = std::min(stop, probe + kProbeStep);
        for (int y = std::max(scannedUpTo, probe - kProbeStep); y < last; ++y) {
            scan(y, 0, left);
            scan(y, right + 1, width);
        }
        scannedUpTo = last;
    }
    auto travels = [&](int x) {
        return ChangesTravelWithPage(travelling[static_cast<size_t>(x)], changed[static_cast<size_t>(x)]);
    };
    int widenedLeft = left;
    for (int x = 0; x < left; ++x) {
        if (travels(x)) {
            widenedLeft = x;
            break;
        }
    }
    int widenedRight = right;
    for (int x = width - 1; x > right; --x) {
        if (travels(x)) {
            widenedRight = x;
            break;
        }
    }
    return {widenedLeft, widenedRight};
}

void DetectHeaderFooter(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset, bool isDown,
                        int& headerHeight, int& footerHeight) {
    (void)isDown;
    headerHeight = 0;
    footerHeight = 0;
    if (!prev || !cur || width <= 20 || height <= 60 || offset <= 0) {
        return;
    }
    const int limit = std::min(height * 45 / 100, height <= 1200 ? 350 : 500);
    const int x0 = std::min(16, width / 10);
    const int x1 = std::max(width - 16, width * 9 / 10);
    const int step = width <= 800 ? 2 : 4;
    // Row changes are worked out only for the rows the two scans reach.
    std::vector<double> changes(static_cast<size_t>(height), -1.0);
    auto change = [&](int y) {
        double& cached = changes[static_cast<size_t>(y)];
        if (cached < 0) {
            const uint32_t* prevRow = prev + static_cast<size_t>(y) * static_cast<size_t>(width);
            const uint32_t* curRow = cur + static_cast<size_t>(y) * static_cast<size_t>(width);
            int64_t sum = 0;
            int64_t count = 0;
            for (int x = x0; x < x1; x += step) {
                sum += PixelDistance(prevRow[x], curRow[x]);
                ++count;
            }
            cached = count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
        }
        return cached;
    };
    int header = 0;
    for (int y = 0; y < limit; ++y) {
        if (change(y) <= 4.0) {
            continue;
        }
        // A lone changed row (a blinking caret) does not end the header.
        const bool neighbour = (y + 1 < height && change(y + 1) > 3.0) || (y + 2 < height && change(y + 2) > 3.0);
        if (neighbour || y >= height - 2) {
            header = y;
            break;
        }
    }
    int footer = 0;
    for (int i = 0; i < limit; ++i) {
        const int y = height - 1 - i;
        if (change(y) <= 4.0) {
            continue;
        }
        const bool neighbour = (y - 2 >= 0 && change(y - 2) > 3.0) || (y - 1 >= 0 && change(y - 1) > 3.0);
        if (neighbour || y <= 1) {
            footer = i;
            break;
        }
    }
    if (header + footer > height - 60) {
        header = 0;
        footer = 0;
    }
    headerHeight = header;
    footerHeight = footer;
}

namespace {

// A bar found `found` columns wide may have taken blank page columns beside it: they stay put
// like the bar and can look as far from the content's colour as its track. Inner columns of one
// colour all the way down rows y0..y1-1 (in both frames) that the bar shows nowhere in rows
// top..bottom-1, neither as track nor as thumb, go back to the page. The bar is the outer column
// and every column outside the one judged that is not one colour throughout: a window's border
// beyond the bar is one colour, and a track shows its colour beside a thumb or an arrow.
int GiveBackPageColumns(const uint32_t* frame, const uint32_t* other, int width, int top, int bottom, int y0, int y1,
                        int found) {
    if (found <= 0 || y1 <= y0 || bottom <= top) {
        return found;
    }
    auto pixel = [&](const uint32_t* pixels, int x, int y) {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x] & 0xFFFFFFu;
    };
    auto oneColour = [&](int x) {
        for (int y = top + 1; y < bottom; ++y) {
            if (pixel(frame, x, y) != pixel(frame, x, top)) {
                return false;
            }
        }
        return true;
    };
    auto barShows = [&](int x, uint32_t colour) {
        for (int column = x + 1; column < width; ++column) {
            if (column != width - 1 && oneColour(column)) {
                continue;
            }
            for (int y = top; y < bottom; ++y) {
                if (PixelDistance(pixel(frame, column, y), colour) <= 6) {
                    return true;
                }
            }
        }
        return false;
    };
    while (found > 0) {
        const int x = width - found;
        const uint32_t colour = pixel(frame, x, y0);
        bool page = true;
        for (int y = y0; page && y < y1; ++y) {
            page = pixel(frame, x, y) == colour && (!other || pixel(other, x, y) == colour);
        }
        if (!page || barShows(x, colour)) {
            break;
        }
        --found;
    }
    return found;
}

}  // namespace

int FindNarrowOverlapMove(const uint32_t* prev, const uint32_t* cur, int width, int height, int headerHeight,
                          int footerHeight, int contentLeft, int contentRight, bool down) {
    if (!prev || !cur || width < 1 || height < 1) {
        return 0;
    }
    const int x0 = std::clamp(contentLeft, 0, width);
    const int x1 = contentRight < 0 ? width : std::clamp(contentRight, x0, width);
    const auto row = [&](const uint32_t* frame, int y) { return frame + static_cast<size_t>(y) * width; };
    // Rows agree but for a caret's worth of pixels: keys that page also move the caret, which
    // blinks.
    constexpr int kCaretPixels = 3;
    const auto same = [&](const uint32_t* a, const uint32_t* b) {
        int differing = 0;
        for (int x = x0; x < x1 && differing <= kCaretPixels; ++x) {
            differing += (a[x] & 0xFFFFFFu) != (b[x] & 0xFFFFFFu) ? 1 : 0;
        }
        return differing <= kCaretPixels;
    };
    const auto plain = [&](const uint32_t* r) {
        for (int x = x0 + 1; x < x1; ++x) {
            if ((r[x] & 0xFFFFFFu) != (r[x0] & 0xFFFFFFu)) return false;
        }
        return true;
    };
    // The band of rows that changed.
    int top = std::clamp(headerHeight, 0, height);
    int bottom = std::clamp(height - footerHeight, top, height);
    while (top < bottom && same(row(prev, top), row(cur, top))) ++top;
    while (bottom > top && same(row(prev, bottom - 1), row(cur, bottom - 1))) --bottom;
    const int band = bottom - top;
    // Wider overlaps are FramePair::Match's; a quarter of the band leaves room between the two.
    const int widest = band / 4;
    int found = 0;
    for (int overlap = kNarrowOverlapRows; overlap <= widest; ++overlap) {
        // Moving up, the last rows of the band in prev open the band in cur; down, the reverse.
        const int prevFrom = down ? bottom - overlap : top;
        const int curFrom = down ? top : bottom - overlap;
        int shown = 0;
        bool equal = true;
        for (int k = 0; k < overlap && equal; ++k) {
            equal = same(row(prev, prevFrom + k), row(cur, curFrom + k));
            shown += equal && !plain(row(cur, curFrom + k)) ? 1 : 0;
        }
        if (!equal || shown < 2) {
            continue;
        }
        if (found != 0) {
            // What the wider one takes in besides the narrower one must be plain rows.
            const int extraFrom = down ? top + found : bottom - overlap;
            for (int y = extraFrom; y < extraFrom + overlap - found; ++y) {
                if (!plain(row(cur, y))) {
                    return 0;  // two different overlaps fit: nothing says which
                }
            }
        }
        found = overlap;
    }
    return found != 0 ? band - found : 0;
}

int DetectStaticScrollbarWidth(const uint32_t* frame, int width, int height) {
    if (!frame || width < 80 || height < 80) {
        return 0;
    }
    const int y0 = height / 4;
    const int y1 = 3 * height / 4;
    const uint32_t reference = EdgeColour(frame, width, y0, y1);
    int found = ScanScrollbarColumns(std::min(32, width / 5), 32, [&](int j) {
        const int x = width - 1 - j;
        int far = 0;
        int rows = 0;
        for (int y = y0; y < y1; y += 2) {
            far += PixelDistance(frame[static_cast<size_t>(y) * static_cast<size_t>(width) + x], reference) > 20 ? 1 : 0;
            ++rows;
        }
        const double share = rows > 0 ? static_cast<double>(far) / rows : 0.0;
        return ColumnVerdict{share > 0.035, share > 0.14};
    });
    found = GiveBackPageColumns(frame, nullptr, width, 0, height, y0, y1, found);
    if (found <= 0 || found >= width) {
        return 0;
    }
    // A bar stands apart from the page beside it; columns that go on as the page does in nearly
    // every row (a striped table reaching the edge) are the page's.
    const int inner = width - found;
    int same = 0;
    int rows = 0;
    for (int y = y0; y < y1; y += 2) {
        const uint32_t* row = frame + static_cast<size_t>(y) * static_cast<size_t>(width);
        same += ((row[inner] ^ row[inner - 1]) & 0xFFFFFFu) == 0 ? 1 : 0;
        ++rows;
    }
    return same * 5 >= rows * 4 ? 0 : found;
}

int DetectRightScrollbarWidth(const uint32_t* prev, const uint32_t* cur, int width, int height, int offset,
                              bool isDown, int headerHeight, int footerHeight) {
    const int header = std::max(headerHeight, 0);
    const int footer = std::max(footerHeight, 0);
    if (!prev || !cur || width <= 100 || height <= 80 || offset <= 2 || height - header - footer < 60) {
        return 0;
    }
    // Every content row counts towards the share; the motion is judged on the rows whose content
    // both frames show (below the first `offset` content rows after a downward step, above the
    // last ones after an upward step), so a move of most of the view still leaves rows for both.
    const int y0 = header + 10;
    const int y1 = height - footer - 10;
    if (!(y1 > header + 30)) {
        return 0;
    }
    const uint32_t edge = EdgeColour(prev, width, y0, y1);
    const uint32_t page = PageColourBesideBar(prev, width, y0, y1);
    // The content shown at prev row y sits at cur row y - offset after a downward step and at
    // y + offset after an upward one. Rows whose partner falls outside the moving content (above
    // it, below it, or outside the frame) are left out of the motion; the shares need prev only.
    const int partnerShift = isDown ? -offset : offset;
    // A column whose changes in place travel with the page exactly is the page's, however much it
    // looks like a track (a table's border, a list's edge): only columns whose changes do not
    // follow the moved content can be the bar. A column unlike both the page's colour and the
    // edge's is the bar's; one unlike the page's alone (a pale track as wide as the edge's band) is
    // the bar's when it also changed where it stands (its thumb moved), since a blank margin of
    // the page, unlike its paper, never does.
    const int found = ScanScrollbarColumns(std::min(kWidestBar, width / 6), kWidestBar, [&](int j) {
        const int x = width - 1 - j;
        int farFromPage = 0;
        int farFromBoth = 0;
        int rows = 0;
        int64_t motion = 0;
        int64_t motionRows = 0;
        bool changedInPlace = false;
        int changedInOverlap = 0;
        int disagreeing = 0;
        for (int y = y0; y < y1; y += 2) {
            const uint32_t before = prev[static_cast<size_t>(y) * static_cast<size_t>(width) + x] & 0xFFFFFFu;
            if ((y - y0) % 4 == 0) {
                const bool unlikePage = PixelDistance(before, page) > 20;
                farFromPage += unlikePage ? 1 : 0;
                farFromBoth += unlikePage && PixelDistance(before, edge) > 20 ? 1 : 0;
                ++rows;
            }
            const uint32_t still = cur[static_cast<size_t>(y) * static_cast<size_t>(width) + x] & 0xFFFFFFu;
            changedInPlace = changedInPlace || before != still;
            const int partner = y + partnerShift;
            if (partner >= header && partner < height - footer) {
                const uint32_t moved = cur[static_cast<size_t>(partner) * static_cast<size_t>(width) + x] & 0xFFFFFFu;
                changedInOverlap += before != still ? 1 : 0;
                disagreeing += moved != before ? 1 : 0;
                if ((y - y0) % 4 == 0) {
                    motion += PixelDistance(before, moved);
                    ++motionRows;
                }
            }
        }
        // The column travels with the page when it changed where both frames show what the move
        // brought, and agrees with the move nearly everywhere there. Pixel by pixel a change
        // proves nothing: after a long move a thumb's old place shows track, which the move finds
        // wherever the thumb is not. A thumb moved by a row or two changes a sample or two; a
        // page's column that changed so little is plain, and never far from the page.
        const bool travels = changedInOverlap >= kLeastChangesThatTravel && disagreeing * 5 <= changedInOverlap;
        if (rows == 0 || travels) {
            return ColumnVerdict{};
        }
        const double share = static_cast<double>(changedInPlace ? farFromPage : farFromBoth) / rows;
        const double meanMotion = motionRows > 0 ? static_cast<double>(motion) / static_cast<double>(motionRows) : 0.0;
        // A thumb that moved by its own measure is as plain a sign of a bar as a long track.
        return ColumnVerdict{share > 0.035 || meanMotion > 10.0, share > 0.14 || (share > 0.035 && meanMotion > 10.0)};
    });
    return GiveBackPageColumns(prev, cur, width, header, height - footer, y0, y1, found);
}

uint32_t FindDominantColor(const uint32_t* pixels, int stride, int x0, int x1, int y0, int y1) {
    if (!pixels || x0 >= x1 || y0 >= y1 || stride <= 0) {
        return 0xFFFFFFFFu;
    }
    const int rowStep = std::max(1, (y1 - y0) / 80);
    const int columnStep = std::max(1, (x1 - x0) / 80);
    std::vector<uint32_t> bins(32768, 0);
    for (int y = y0; y < y1; y += rowStep) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = x0; x < x1; x += columnStep) {
            const uint32_t p = row[x];
            ++bins[static_cast<size_t>((Red(p) >> 3) << 10 | (Green(p) >> 3) << 5 | (Blue(p) >> 3))];
        }
    }
    const size_t winner = static_cast<size_t>(std::max_element(bins.begin(), bins.end()) - bins.begin());
    int64_t red = 0;
    int64_t green = 0;
    int64_t blue = 0;
    int64_t count = 0;
    for (int y = y0; y < y1; y += rowStep) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = x0; x < x1; x += columnStep) {
            const uint32_t p = row[x];
            if (static_cast<size_t>((Red(p) >> 3) << 10 | (Green(p) >> 3) << 5 | (Blue(p) >> 3)) == winner) {
                red += Red(p);
                green += Green(p);
                blue += Blue(p);
                ++count;
            }
        }
    }
    if (count == 0) {
        return 0xFFFFFFFFu;
    }
    return 0xFF000000u | static_cast<uint32_t>(red / count) << 16 | static_cast<uint32_t>(green / count) << 8 |
           static_cast<uint32_t>(blue / count);
}

}  // namespace tesselora::capture::scroll
