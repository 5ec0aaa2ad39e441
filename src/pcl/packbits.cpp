#include "pcl/packbits.hpp"

#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pcl {

namespace {

// Pass 1: split the row into runs. run_table[start] describes the run that
// begins there: c >= 0 a literal of c + 1 bytes, c < 0 a repeat of 1 - c
// copies; both hold at most 128 bytes. A pair of equal bytes after a literal
// of two or more starts a new run instead of ending the literal early.
void find_runs(const std::uint8_t* row, std::size_t n, std::int8_t* run_table) {
    std::size_t start = 0;
    run_table[0] = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const int c = run_table[start];
        const bool grows = row[i] == row[i - 1] ? (c >= -126 && c <= 0) : (c >= 0 && c <= 126);
        if (grows) {
            run_table[start] = static_cast<std::int8_t>(row[i] == row[i - 1] ? c - 1 : c + 1);
        } else {
            start = i;
            run_table[i] = 0;
        }
    }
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
