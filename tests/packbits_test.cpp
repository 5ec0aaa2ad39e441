// PackBits rows: the exact encodings the printer receives, and a round trip
// through an independent decoder for many random rows.
#include "pcl/packbits.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/images.hpp"
#include "support/packbits_decoder.hpp"
#include "support/packbits_reference.hpp"

namespace {

using test_support::hex;

// pack_bits works in buffers its caller supplies: here one run entry for each byte of the row and
// twice the row's length for the output. The random rows below check that the packed length stays
// within that bound.
std::string encode(const std::string& row) {
    std::vector<std::int8_t> runs(row.size());
    std::vector<std::uint8_t> out(2 * row.size());
    std::size_t n =
        pcl::pack_bits(reinterpret_cast<const std::uint8_t*>(row.data()), row.size(), runs.data(), out.data());
    // The output buffer is longer than what was written; only the first n bytes are the encoding.
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

std::string repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// Both ends are included. The counter is an int, so a range ending at 0xFF would still stop, where
// a byte counter would wrap round.
std::string bytes_from_to(int first, int last) {
    std::string s;
    for (int b = first; b <= last; ++b) s.push_back(static_cast<char>(b));
    return s;
}

struct Case {
    const char* name;
    std::string row;
    std::string packed;
};

TEST(PackBits, EncodesRowsExactly) {
    // A control byte up to 7F is followed by that many plus one literal bytes; from 81 up it
    // repeats the next byte 257 minus its value times. So 81 is 128 copies, D5 is 44, and 47 heads
    // 72 literals. A lone pair inside literals stays in them: 41 42 42 43 44 takes 6 bytes as one
    // literal and would take 7 if split at the pair. A longer run is taken out, so the literal
    // before it ends one byte sooner.
    const Case cases[] = {
        {"300 repeats split 128 128 44", std::string(300, '\x07'), hex("81 07 81 07 D5 07")},
        {"129 repeats leave a single byte", std::string(129, '\x07'), hex("81 07 00 07")},
        {"130 repeats leave a pair", std::string(130, '\x07'), hex("81 07 FF 07")},
        {"alternation is one long literal per 128", repeat(hex("01 02"), 100),
         hex("7F") + repeat(hex("01 02"), 64) + "\x47" + repeat(hex("01 02"), 36)},
        {"runs merged into one literal", hex("41 42 42 43 44"), hex("04 41 42 42 43 44")},
        {"literal hands its last byte to a repeat", hex("01 02 03 03 03 03"), hex("01 01 02 FD 03")},
        {"hand-over after a longer literal", hex("01 02 03 04 05 05 05 05 05 05"), hex("03 01 02 03 04 FB 05")},
        {"a pair alone", hex("05 05"), hex("FF 05")},
        {"pairs in a row", hex("01 01 02 02 03 03"), hex("FF 01 FF 02 FF 03")},
        {"pair kept inside merged literal", std::string(10, '\x05') + hex("01 02 02 03 04"),
         hex("F7 05 04 01 02 02 03 04")},
        {"full literal then repeat of another byte", bytes_from_to(1, 0x80) + std::string(10, '\xC8'),
         hex("7F") + bytes_from_to(1, 0x80) + hex("F7 C8")},
        {"single byte", hex("2A"), hex("00 2A")},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.row), c.packed) << c.name;
}

// Rows of runs and literals around the 128-byte limits, and plain noise.
std::string random_row(std::mt19937& rng) {
    // The target length is drawn first and pieces are added until it is reached, so short rows may
    // hold part of one piece and long rows many joined ones. The joins matter, because a piece can
    // begin with the byte the last one ended on.
    std::uniform_int_distribution<int> length(1, 3000);
    std::uniform_int_distribution<int> piece(0, 3);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> near_limit(126, 130);
    std::uniform_int_distribution<int> small(1, 6);
    const auto n = static_cast<std::size_t>(length(rng));
    std::string row;
    while (row.size() < n) {
        switch (piece(rng)) {
            // One byte repeated 126 to 130 times, on both sides of the 128 that a single repeat
            // can hold.
            case 0: row.append(static_cast<std::size_t>(near_limit(rng)), static_cast<char>(byte(rng))); break;
            case 1:
                // A literal of 127 to 131 bytes. Each byte comes from its own position modulo 251,
                // so neighbours inside the piece always differ, even where the count wraps from
                // 250 to 0.
                for (int i = near_limit(rng) + 1; i-- > 0;) row.push_back(static_cast<char>(row.size() % 251));
                break;
            case 2: row.append(static_cast<std::size_t>(small(rng)), static_cast<char>(byte(rng))); break;
            default:
                // Keeping two bits leaves four values, so pairs and short runs turn up often among
                // the literals, where the choice between merging and splitting is made.
                for (int i = small(rng) * 7; i-- > 0;) row.push_back(static_cast<char>(byte(rng) & 3));
        }
    }
    // The last piece usually overshoots; cutting it back gives the drawn length and lets a row end
    // in the middle of a run or literal.
    row.resize(n);
    return row;
}

TEST(PackBits, RandomRowsDecodeBackWithinTwiceTheLength) {
    // A fixed seed, so a failing trial number points to the same row on the next run with the same
    // library.
    std::mt19937 rng(20261215);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::string row = random_row(rng);
        const std::string packed = encode(row);
        // Byte for byte the encoding of the plain two-pass definition.
        ASSERT_EQ(packed, test_support::reference_pack_bits(row)) << "trial " << trial;
        const auto decoded = test_support::unpack_bits(packed);
        ASSERT_TRUE(decoded.has_value()) << "trial " << trial << ": malformed or 0x80 control byte";
        ASSERT_EQ(*decoded, row) << "trial " << trial;
        ASSERT_LE(packed.size(), 2 * row.size()) << "trial " << trial;
        // The promise goes one way: false means packing cannot make the row shorter, so the row
        // could be sent as it is. True promises nothing, and such rows are not checked here.
        if (!pcl::may_shorten(reinterpret_cast<const std::uint8_t*>(row.data()), row.size())) {
            ASSERT_GE(packed.size(), row.size()) << "trial " << trial;
        }
    }
}

TEST(PackBits, OnlyRowsWithThreeEqualBytesCanShorten) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 3000; ++trial) {
        // Few byte values, so pairs are everywhere; then every triple broken.
        std::string row(1 + rng() % 600, '\0');
        for (auto& b : row) b = static_cast<char>(rng() % 3);
        // One forward pass is enough. A changed byte differs from the one before it, and later
        // bytes are compared with the values already changed: 1 1 1 1 becomes 1 1 2 1. The new
        // value stays within 0 to 2.
        for (std::size_t i = 2; i < row.size(); ++i) {
            if (row[i] == row[i - 1] && row[i] == row[i - 2]) row[i] = static_cast<char>((row[i] + 1) % 3);
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(row.data());
        ASSERT_FALSE(pcl::may_shorten(bytes, row.size())) << "trial " << trial;
        // Without three equal bytes in a row the longest run is a pair, which costs two bytes
        // packed, so nothing makes up for the control bytes of the literals.
        ASSERT_GE(encode(row).size(), row.size()) << "trial " << trial;
        // A triple anywhere, the last three bytes included, is seen.
        const std::size_t at = rng() % row.size();
        // The byte 7 is outside the row's values of 0 to 2, so the inserted run is exactly three
        // long whatever stands beside it.
        std::string with_triple = row.substr(0, at) + std::string(3, '\7') + row.substr(at);
        ASSERT_TRUE(pcl::may_shorten(reinterpret_cast<const std::uint8_t*>(with_triple.data()), with_triple.size()))
            << "trial " << trial;
    }
    // The shortest rows at the limit: two bytes have no room for a triple and must not be read
    // past their end, while three equal bytes pack into two.
    EXPECT_FALSE(pcl::may_shorten(reinterpret_cast<const std::uint8_t*>("\5\5"), 2));
    EXPECT_TRUE(pcl::may_shorten(reinterpret_cast<const std::uint8_t*>("\5\5\5"), 3));
}

}  // namespace
