#include "pcl/packbits.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pcl {

namespace {

// How many positions from i on, before `end`, continue a literal (each byte
// differs from the one before it) or, with `equal`, a repeat (each byte
// equals the one before it); at least one.
std::size_t run_from(const std::uint8_t* row, std::size_t i, std::size_t end, bool equal) {
    std::size_t p = i;
#ifdef __SSE2__
    // Sixteen positions at a time (SSE2 is part of every x86-64).
    for (; p + 16 <= end; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + p - 1));
        auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
        if (equal) same = ~same & 0xFFFFu;
        if (same != 0) return p + static_cast<std::size_t>(__builtin_ctz(same)) - i;
    }
#endif
    while (p < end && (row[p] == row[p - 1]) == equal) ++p;
    return p - i;
}

// Pass 1: split the row into runs. run_table[start] describes the run that
// begins there: c >= 0 a literal of c + 1 bytes, c < 0 a repeat of 1 - c
// copies; both hold at most 128 bytes. A pair of equal bytes after a literal
// of two or more starts a new run instead of ending the literal early. A run
// grows by whole stretches at a time, as far as its limit allows.
void find_runs(const std::uint8_t* row, std::size_t n, std::int8_t* run_table) {
    std::size_t start = 0;
    int c = 0;  // the run at `start`, stored when it ends
    std::size_t i = 1;
    while (i < n) {
        const bool equal = row[i] == row[i - 1];
        if (!equal && c >= 0 && c <= 126) {
            const std::size_t k = run_from(row, i, std::min(n, i + static_cast<std::size_t>(127 - c)), false);
            c += static_cast<int>(k);
            i += k;
        } else if (equal && c >= -126 && c <= 0) {
            const std::size_t k = run_from(row, i, std::min(n, i + static_cast<std::size_t>(127 + c)), true);
            c -= static_cast<int>(k);
            i += k;
        } else {
            run_table[start] = static_cast<std::int8_t>(c);
            start = i++;
            c = 0;
        }
    }
    run_table[start] = static_cast<std::int8_t>(c);
}

}  // namespace

bool may_shorten(const std::uint8_t* row, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    // Sixteen starting positions at a time (SSE2 is part of every x86-64).
    for (; i + 18 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 2));
        if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c))) != 0) return true;
    }
#endif
    for (; i + 2 < n; ++i) {
        if (row[i] == row[i + 1] && row[i + 1] == row[i + 2]) return true;
    }
    return false;
}

std::size_t pack_bits(const std::uint8_t* row, std::size_t n, std::int8_t* run_table, std::uint8_t* out) {
    find_runs(row, n, run_table);

    // Pass 2: merge literals and write the runs.
    std::size_t o = 0;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t from = i;
        int k = run_table[i];
        if (k >= 0) {
            for (;;) {
                const std::size_t next = i + static_cast<std::size_t>(run_table[i]) + 1;
                if (next >= n || run_table[next] < 0 || k + run_table[next] + 1 > 127) break;
                k += run_table[next] + 1;
                i = next;
            }
        }
        std::size_t next = i + static_cast<std::size_t>(std::abs(run_table[i])) + 1;
        if (next < n && k > 0 && run_table[next] >= -126 && run_table[next] <= -1 &&
            row[from + static_cast<std::size_t>(k)] == row[next]) {
            --k;
            --next;
            run_table[next] = static_cast<std::int8_t>(run_table[next + 1] - 1);
        }
        out[o++] = static_cast<std::uint8_t>(k);
        if (k >= 0) {
            std::memcpy(out + o, row + from, static_cast<std::size_t>(k) + 1);
            o += static_cast<std::size_t>(k) + 1;
        } else {
            out[o++] = row[from];
        }
        i = next;
    }
    return o;
}

}  // namespace pcl
