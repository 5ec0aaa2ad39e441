// The PackBits encoding of a row exactly as the job defines it, written as
// plainly as possible, byte by byte: the oracle that the encoder's faster
// run finding must match on every row.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace test_support {

inline std::string reference_pack_bits(const std::string& text) {
    const auto* row = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::vector<int> runs(n);
    // Pass 1: runs, at most 128 bytes, repeats as negative counts.
    std::size_t start = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const int c = runs[start];
        if (row[i] == row[i - 1] ? (c >= -126 && c <= 0) : (c >= 0 && c <= 126)) {
            runs[start] = row[i] == row[i - 1] ? c - 1 : c + 1;
        } else {
            start = i;
            runs[i] = 0;
        }
    }
    // Pass 2: literals merged up to 128 bytes; a literal's last byte handed
    // to a following short repeat of that byte.
    std::string out;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t from = i;
        int k = runs[i];
        if (k >= 0) {
            for (;;) {
                const std::size_t next = i + static_cast<std::size_t>(runs[i]) + 1;
                if (next >= n || runs[next] < 0 || k + runs[next] + 1 > 127) break;
                k += runs[next] + 1;
                i = next;
            }
        }
        std::size_t next = i + static_cast<std::size_t>(std::abs(runs[i])) + 1;
        if (next < n && k > 0 && runs[next] >= -126 && runs[next] <= -1 &&
            row[from + static_cast<std::size_t>(k)] == row[next]) {
            --k;
            --next;
            runs[next] = runs[next + 1] - 1;
        }
        out.push_back(static_cast<char>(k));
        if (k >= 0) {
            out.append(text, from, static_cast<std::size_t>(k) + 1);
        } else {
            out.push_back(text[from]);
        }
        i = next;
    }
    return out;
}

}  // namespace test_support
