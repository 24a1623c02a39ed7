#pragma once

// The pixel primitives the scroll analysis shares: packed-row comparisons with the channel
// tolerance (SSE2 where the compiler has it), row hashes, colour channels, and the rules every
// shift search applies. Internal to the scroll analysis files.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TESSELORA_SCROLL_SSE2 1
#endif

namespace tesselora::capture::scroll {

// Columns from the right edge a scrollbar may take, its border included, at most.
inline constexpr int kWidestBar = 34;

// One past the last column of a frame `width` wide that no scrollbar can take: a thumb moves by
// its own measure, so the searches for the page's move keep left of it.
inline int ColumnsClearOfScrollbar(int width) { return std::max(width - kWidestBar, width * 9 / 10); }

// A colour channel that differs by more than this between two samples counts as a difference:
// grabs of a still screen are exact, and the allowance absorbs dithering by a level or two.
inline constexpr int kChannelTolerance = 2;

// A row with at most 1/50 of its sampled channels changed counts as unchanged, so a blinking
// caret or a cursor neither ends a fixed bar nor makes a still screen look moved.
inline constexpr int kStaticRowDivisor = 50;

// Rows agree but for this many pixels, a caret's worth: keys that page also move the caret,
// which blinks.
inline constexpr int kCaretPixels = 3;

// The overlap a shift must leave: a twelfth of the rows that changed (so moves reach beyond 90 %
// of the content height even when its first or last rows happen to look the same in both
// frames), and never fewer than this many rows.
inline constexpr int kMinOverlapRows = 8;
inline constexpr int kMinOverlapDivisor = 12;

// A row votes for a shift only when its hash occurs at most kMaxHashRepeats times in the other
// frame, and a shift needs kMinVotes votes to be a candidate.
inline constexpr int kMaxHashRepeats = 4;
inline constexpr int kMinVotes = 2;

// The exact score of a shift is the changed samples it explains, less kContradictionRows rows'
// worth of samples for every row it contradicts (most of the row's change unexplained). Something
// that stays put over the page (a floating button, the cursor) leaves part of some rows
// unexplained at every shift; a wrong shift leaves whole rows unexplained, so one contradicted
// row outweighs several rows of look-alike content. A winner may leave at most
// 1/kMaxUnexplainedDivisor of the changed samples of its overlap unexplained, and must explain at
// least kMinExplainedRows rows' worth of samples.
inline constexpr int64_t kContradictionRows = 8;
inline constexpr int64_t kMaxUnexplainedDivisor = 5;

inline constexpr int64_t kMinExplainedRows = 2;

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
inline int64_t SumOfBytes(const uint8_t* bytes, int count) {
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

inline uint64_t HashRow(const uint8_t* row, int bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int i = 0; i < bytes; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, row + i, sizeof(word));
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    return hash;
}

// A hash of the colours of a row's pixels x0..x1 (alpha is not read), two pixels at a time:
// every column counts, as lines of look-alike text differ in a few columns of a digit.
inline uint64_t HashRowColours(const uint32_t* row, int x0, int x1) {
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

inline bool Differ(uint8_t a, uint8_t b) { return (a > b ? a - b : b - a) > kChannelTolerance; }

#ifdef TESSELORA_SCROLL_SSE2
// The number of 0xFF bytes in the masks `maskAt(i)` gives for i = 0, 16, ... below `bytes`,
// counted in byte lanes (a 0xFF byte is -1) and summed before a lane can overflow.
template <typename MaskAt>
inline int64_t CountMarkedBytes(int bytes, MaskAt maskAt) {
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
inline int MarkChanged(const uint8_t* a, const uint8_t* b, uint8_t* mask, int bytes) {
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
inline int64_t UnexplainedInRow(const uint8_t* anchor, const uint8_t* moving, const uint8_t* changed, int bytes) {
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
inline int64_t InexactInRow(const uint8_t* anchor, const uint8_t* moving, const uint8_t* changed, int bytes) {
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
inline int MarkChangedExactly(const uint8_t* a, const uint8_t* b, uint8_t* mask, int bytes) {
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

// How many of `count` pixels differ in colour (alpha is not read), counted until more than
// `limit` do: only the answer's side of `limit` is certain beyond that.
inline int DifferingPixels(const uint32_t* a, const uint32_t* b, int count, int limit) {
    int differing = 0;
    int i = 0;
#ifdef TESSELORA_SCROLL_SSE2
    // The set bits of a 4-bit mask.
    static constexpr int BITS[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    // Rows compared are mostly equal, or differ from their first pixels on: sixteen pixels are
    // looked at together, and only a block with a difference is counted pixel by pixel.
    for (; i + 16 <= count && differing <= limit; i += 16) {
        const __m128i d0 = _mm_xor_si128(Load(reinterpret_cast<const uint8_t*>(a + i)),
                                         Load(reinterpret_cast<const uint8_t*>(b + i)));
        const __m128i d1 = _mm_xor_si128(Load(reinterpret_cast<const uint8_t*>(a + i + 4)),
                                         Load(reinterpret_cast<const uint8_t*>(b + i + 4)));
        const __m128i d2 = _mm_xor_si128(Load(reinterpret_cast<const uint8_t*>(a + i + 8)),
                                         Load(reinterpret_cast<const uint8_t*>(b + i + 8)));
        const __m128i d3 = _mm_xor_si128(Load(reinterpret_cast<const uint8_t*>(a + i + 12)),
                                         Load(reinterpret_cast<const uint8_t*>(b + i + 12)));
        const __m128i any = _mm_and_si128(_mm_or_si128(_mm_or_si128(d0, d1), _mm_or_si128(d2, d3)), colour);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
            continue;
        }
        for (const __m128i d : {d0, d1, d2, d3}) {
            const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(d, colour), zero)));
            differing += 4 - BITS[same];
        }
    }
    for (; i + 4 <= count && differing <= limit; i += 4) {
        const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(LoadColours(a, i), LoadColours(b, i))));
        differing += 4 - BITS[same];
    }
#endif
    for (; i < count && differing <= limit; ++i) {
        differing += ((a[i] ^ b[i]) & 0xFFFFFFu) != 0 ? 1 : 0;
    }
    return differing;
}

// How many of pixels x0..x1-1 of `a` differ in colour from both `moved` and `inPlace` (alpha is
// not read), counted until more than `limit` do: only the answer's side of `limit` is certain
// beyond that.
inline int PixelsUnlikeBoth(const uint32_t* a, const uint32_t* moved, const uint32_t* inPlace, int x0, int x1,
                            int limit) {
    int unlike = 0;
    int x = x0;
#ifdef TESSELORA_SCROLL_SSE2
    static constexpr int BITS[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    for (; x + 4 <= x1 && unlike <= limit; x += 4) {
        const __m128i p = LoadColours(a, x);
        const __m128i like = _mm_or_si128(_mm_cmpeq_epi32(p, LoadColours(moved, x)), _mm_cmpeq_epi32(p, LoadColours(inPlace, x)));
        unlike += 4 - BITS[_mm_movemask_ps(_mm_castsi128_ps(like))];
    }
#endif
    for (; x < x1 && unlike <= limit; ++x) {
        const uint32_t p = a[x] & 0xFFFFFFu;
        unlike += p != (moved[x] & 0xFFFFFFu) && p != (inPlace[x] & 0xFFFFFFu) ? 1 : 0;
    }
    return unlike;
}

// Whether pixels x0..x1-1 of a row are all of one colour (alpha is not read); true for fewer
// than two pixels. Blank rows are common (the space between lines), and each is read whole.
inline bool RowIsOneColour(const uint32_t* row, int x0, int x1) {
    if (x1 - x0 < 2) {
        return true;
    }
    const uint32_t first = row[x0] & 0xFFFFFFu;
    int x = x0 + 1;
#ifdef TESSELORA_SCROLL_SSE2
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i expected = _mm_set1_epi32(static_cast<int>(first));
    for (; x + 16 <= x1; x += 16) {
        const __m128i d0 = _mm_xor_si128(LoadColours(row, x), expected);
        const __m128i d1 = _mm_xor_si128(LoadColours(row, x + 4), expected);
        const __m128i d2 = _mm_xor_si128(LoadColours(row, x + 8), expected);
        const __m128i d3 = _mm_xor_si128(LoadColours(row, x + 12), expected);
        const __m128i any = _mm_and_si128(_mm_or_si128(_mm_or_si128(d0, d1), _mm_or_si128(d2, d3)), colour);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) {
            return false;
        }
    }
#endif
    for (; x < x1; ++x) {
        if ((row[x] & 0xFFFFFFu) != first) {
            return false;
        }
    }
    return true;
}

// Whether `count` pixels are equal in colour (alpha is not read).
inline bool PixelsEqual(const uint32_t* a, const uint32_t* b, int count) { return DifferingPixels(a, b, count, 0) == 0; }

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

inline int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

inline int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }

inline int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }

inline int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

// A changed row of the anchor frame (hash, row) votes for every shift 1..reach that brings it to
// a row of the moving frame with its hash (`moving` sorted), unless its hash occurs there more
// than kMaxHashRepeats times: a blank or repeated row says nothing of the move.
inline void VoteForShifts(uint64_t hash, int row, const std::vector<std::pair<uint64_t, int>>& moving, int reach,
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
}  // namespace tesselora::capture::scroll
