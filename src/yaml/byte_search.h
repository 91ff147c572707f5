// Searching a text for the next byte of a few kinds: the inner loops of input checking and scanning.
// 16 bytes at a time with SSE2, which every x86-64 has (the Windows build too); byte by byte on
// other machines.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace yaml {

// The first byte in [p, end) that is one of `Stops`, or `end`.
template <char... Stops>
const char* find_first_of(const char* p, const char* end) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_setzero_si128();
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(Stops)))), ...);
        if (const int mask = _mm_movemask_epi8(hits); mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && ((*p != Stops) && ...)) ++p;
    return p;
}

// The first byte in [p, end) past ASCII (its high bit set), or `end`.
inline const char* find_non_ascii(const char* p, const char* end) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int mask = _mm_movemask_epi8(block); mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
    return p;
}

// The first byte in [p, end) that is not printable ASCII, a tab or a line feed, or `end`.
inline const char* find_not_plain_ascii(const char* p, const char* end) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Compared as signed bytes, those past ASCII are negative: below the space.
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(block, _mm_set1_epi8(0x7F)));
        const __m128i plain = _mm_or_si128(printable, _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')),
                                                                   _mm_cmpeq_epi8(block, _mm_set1_epi8('\t'))));
        if (const int mask = _mm_movemask_epi8(plain) ^ 0xFFFF; mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    while (p < end) {
        const auto byte = static_cast<unsigned char>(*p);
        if (!((byte >= 0x20 && byte < 0x7F) || byte == '\n' || byte == '\t')) break;
        ++p;
    }
    return p;
}

}  // namespace yaml
