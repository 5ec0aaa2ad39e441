// The row encoder: the transfer command around each row, trailing zeros,
// and the compression-method switches carried from row to row.
#include "pcl/row_encoder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "decode/decompress.hpp"
#include "support/field_packer.hpp"
#include "support/images.hpp"
#include "support/memory_streams.hpp"

namespace {

using test_support::esc;
using test_support::hex;

// Without delta row, so the expected bytes below involve only methods 0 and 2.
constexpr pcl::MethodSet kPacked{pcl::Compression::uncompressed, pcl::Compression::packbits};

// Fills the encoder's row buffer with `row` and sends it.
void send(pcl::RowEncoder& encoder, const std::string& row) {
    // The buffer belongs to the encoder and is as long as the width given to its constructor. The
    // copy comes before send_row sees the length, so a row passed here must fit that width.
    std::copy(row.begin(), row.end(), encoder.row_buffer());
    encoder.send_row(row.size());
}

struct Field {
    std::uint32_t value;
    int width;
};

// `job` is the entire output for the one row, command included.
struct PackCase {
    const char* name;
    std::vector<Field> fields;
    std::string job;
};

// FieldPacker builds the row and the encoder sends it raw, so the expected bytes show the bit
// layout directly. In the 10-3-3 case 5, 6 and 7 become 0000000101 110 111, which reads as 01 77.
TEST(RowEncoder, PacksFieldsHighBitFirst) {
    const PackCase cases[] = {
        {"four 2-bit indices", {{1, 2}, {2, 2}, {3, 2}, {0, 2}}, esc("ESC*b1W") + hex("6C")},
        {"direct 10-3-3", {{5, 10}, {6, 3}, {7, 3}}, esc("ESC*b2W") + hex("01 77")},
        {"direct 6-1-1", {{1, 6}, {1, 1}, {1, 1}}, esc("ESC*b1W") + hex("07")},
        {"direct 8-8-8", {{255, 8}, {0, 8}, {128, 8}}, esc("ESC*b3W") + hex("FF 00 80")},
        {"half-filled last byte", {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}, esc("ESC*b3W") + hex("12 34 50")},
        {"fields across byte boundaries", {{0xA, 4}, {0xFFF, 12}, {1, 1}}, esc("ESC*b3W") + hex("AF FF 80")},
        {"only low bits of a value", {{0x1F3, 4}, {0, 4}}, esc("ESC*b1W") + hex("30")},
        {"leading zeros stay, trailing zeros go", {{0, 8}, {5, 8}, {0, 8}, {0, 8}}, esc("ESC*b2W") + hex("00 05")},
        {"all zero", {{0, 8}, {0, 8}}, esc("ESC*b0W")},
        {"no pixels", {}, esc("ESC*b0W")},
    };
    for (const PackCase& c : cases) {
        test_support::FieldPacker fields;
        for (const Field& f : c.fields) fields.append(f.value, f.width);
        test_support::CapturedOutput captured;
        // Four bytes hold the longest case, the one with leading and trailing zeros.
        pcl::RowEncoder encoder(captured.output(), 4, pcl::kUncompressedOnly);
        send(encoder, fields.row());
        EXPECT_EQ(captured.bytes(), c.job) << c.name;
    }
}

TEST(RowEncoder, SwitchesCompressionOnlyWhenTheChoiceChanges) {
    // PackBits writes a run as 257 minus its length and then the byte, so twenty sevens become ED
    // 07 (257 - 20 = 237).
    const std::string sevens(20, '\x07');
    const std::vector<std::string> rows = {sevens, hex("01 02 03"), "", sevens, sevens, hex("01 02 03")};
    test_support::CapturedOutput captured;
    pcl::RowEncoder encoder(captured.output(), 20, kPacked);
    for (const std::string& row : rows) send(encoder, row);
    // Method 0 is in force at the start, so the first packed row needs "2m". The empty row in the
    // middle carries no switch, and the second of the two adjacent runs of sevens goes without one
    // because method 2 is still set.
    EXPECT_EQ(captured.bytes(), esc("ESC*b2m2W") + hex("ED 07") + esc("ESC*b0m3W") + hex("01 02 03") + esc("ESC*b0W") +
                                    esc("ESC*b2m2W") + hex("ED 07") + esc("ESC*b2W") + hex("ED 07") + esc("ESC*b0m3W") +
                                    hex("01 02 03"));
}

TEST(RowEncoder, EmptyRowKeepsTheCompressionMethod) {
    const std::string sevens(20, '\x07');
    test_support::CapturedOutput captured;
    pcl::RowEncoder encoder(captured.output(), 20, kPacked);
    send(encoder, sevens);
    send(encoder, "");                    // no pixels: no "0m"
    send(encoder, std::string(5, '\0'));  // all zero: no "0m" either
    send(encoder, sevens);                // still method 2: no "2m"
    EXPECT_EQ(captured.bytes(),
              esc("ESC*b2m2W") + hex("ED 07") + esc("ESC*b0W") + esc("ESC*b0W") + esc("ESC*b2W") + hex("ED 07"));
}

TEST(RowEncoder, NopackSendsEveryRowRaw) {
    test_support::CapturedOutput captured;
    pcl::RowEncoder encoder(captured.output(), 20, pcl::kUncompressedOnly);
    // The same row packs to two bytes elsewhere; with only the raw method allowed all twenty go
    // out, and no "m" is needed since 0 is the starting method.
    send(encoder, std::string(20, '\x07'));
    EXPECT_EQ(captured.bytes(), esc("ESC*b20W") + std::string(20, '\x07'));
}

TEST(RowEncoder, RowsThatCannotShortenAreSentAsTheyAre) {
    // Without three equal bytes in a row the encoder skips PackBits; the
    // result must be what PackBits would have chosen too.
    const std::string row = hex("00 09 09 00 09 09 00");
    // The trailing zero is dropped before anything is compared, which is why this 7-byte row is
    // sent as 6.
    test_support::CapturedOutput captured;
    pcl::RowEncoder encoder(captured.output(), 7, kPacked);
    send(encoder, row);
    send(encoder, hex("01 01 01 02"));  // PackBits FE 01 00 02 only ties: not shorter
    // Five bytes remain after the trailing zero goes. PackBits needs four: 00 00 for the single
    // zero, FD 09 for the run of four (257 - 4 = 253). The choice between these two methods goes
    // by data length, so it wins even though "2m" adds two characters.
    send(encoder, hex("00 09 09 09 09 00"));
    EXPECT_EQ(captured.bytes(), esc("ESC*b6W") + hex("00 09 09 00 09 09") + esc("ESC*b4W") + hex("01 01 01 02") +
                                    esc("ESC*b2m4W") + hex("00 00 FD 09"));
}

TEST(RowEncoder, RepeatedRowIsTheLastCommandWithoutAModeSwitch) {
    // Covers a packed row, a raw row, an empty row and a row of zeros, then a packed row again
    // after the blanks.
    const std::vector<std::string> rows = {std::string(20, '\x07'), hex("01 02 03"), "", hex("00 00 00"),
                                           std::string(20, '\x07')};
    for (bool nopack : {false, true}) {
        test_support::CapturedOutput sent_twice, repeated;
        const pcl::MethodSet methods = nopack ? pcl::kUncompressedOnly : kPacked;
        // Encoder `a` gets each row in full twice, while `b` gets it once and is told to repeat
        // it. Without delta row the two must write the same bytes, so a repeat has to leave out
        // the "2m" or "0m" that the first sending may have carried.
        pcl::RowEncoder a(sent_twice.output(), 20, methods), b(repeated.output(), 20, methods);
        for (const std::string& row : rows) {
            send(a, row);
            send(a, row);
            send(b, row);
            b.repeat_row();
        }
        EXPECT_EQ(sent_twice.bytes(), repeated.bytes()) << (nopack ? "nopack" : "packed");
    }
}

// With delta row allowed the encoder must also keep the previous row as the seed, so what a row
// costs depends on the one before it.
constexpr pcl::MethodSet kAllMethods{pcl::Compression::uncompressed, pcl::Compression::packbits,
                                     pcl::Compression::delta_row};

// A delta row command byte holds the number of replaced bytes less one in its top three bits and
// the offset from the current position in its low five. An offset of 31 means that further bytes
// are added to it, up to and including the first that isn't 255.
TEST(RowEncoder, DeltaRowSendsTheBytesThatChanged) {
    struct Case {
        const char* name;
        std::string seed;
        std::string row;
        std::string job;  // the second row's command
    };
    const std::string ramp = hex("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14");
    std::string one_changed = ramp;
    one_changed[5] = 'x';
    std::string far_apart(300, '\x05');
    std::string far_apart_changed = far_apart;
    far_apart_changed[0] = 1;
    // After byte 0 is replaced the position is 1, so the offset is 290 - 1 = 289, written as 1F FF
    // 03.
    far_apart_changed[290] = 2;  // 289 bytes after the first change: 31 + 255 + 3
    std::string offset_of_286 = far_apart;
    // Since 255 says that more follows, the closing 00 is needed even though it adds nothing.
    offset_of_286[286] = 9;  // 31 + 255: the continuation ends in a byte 0
    std::string nine_changed = ramp;
    // One command replaces at most eight bytes. The first is E2, count 8 (7 in the top bits) at
    // offset 2; the ninth byte needs its own command at offset 0, which makes 1 + 8 + 1 + 1 = 11
    // bytes.
    for (std::size_t i = 2; i < 11; ++i) nine_changed[i] = 0x7F;
    const Case cases[] = {
        {"one byte", ramp, one_changed, esc("ESC*b3m2W") + hex("05") + "x"},
        {"offset past 31 continues in further bytes", far_apart, far_apart_changed,
         esc("ESC*b3m6W") + hex("00 01 1F FF 03 02")},
        {"offset of exactly 31 + 255", far_apart, offset_of_286, esc("ESC*b3m4W") + hex("1F FF 00 09")},
        {"a run of nine is eight and one", ramp, nine_changed,
         esc("ESC*b3m11W") + hex("E2 7F 7F 7F 7F 7F 7F 7F 7F 00 7F")},
        {"same row again", ramp, ramp, esc("ESC*b3m0W")},
    };
    for (const Case& c : cases) {
        test_support::CapturedOutput captured;
        pcl::RowEncoder encoder(captured.output(), c.seed.size(), kAllMethods);
        send(encoder, c.seed);
        // The seed row's own command is cut off here, so a case depends only on how the second row
        // is sent.
        const std::size_t first = captured.bytes().size();
        send(encoder, c.row);
        EXPECT_EQ(captured.bytes().substr(first), c.job) << c.name;
    }
}

// Each row's cost is its data plus two characters if the method has to change. For the ramp after
// the sevens only byte 6 is unchanged, so delta row needs 22 bytes and "3m", 24 in all, against 20
// raw bytes and "0m", 22 in all.
TEST(RowEncoder, ChoosesTheShortestMethodCountingItsSwitch) {
    const std::string sevens(20, '\x07');
    const std::string ramp = hex("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14");
    std::string ramp_changed = ramp;
    ramp_changed[0] = 0x7F;
    test_support::CapturedOutput captured;
    pcl::RowEncoder encoder(captured.output(), 20, kAllMethods);
    send(encoder, sevens);        // PackBits: 2 bytes and "2m"
    send(encoder, ramp);          // nothing repeats and most bytes change: raw
    send(encoder, ramp_changed);  // one byte changed: delta row
    send(encoder, hex("01 02"));  // raw (2 + "0m") ties delta (the rest to zeros): the method kept
    // The last row goes back to "0m" at a cost of 4. Delta row would have to rewrite byte 0 and
    // clear the eighteen bytes from index 2 on, 23 bytes in all.
    EXPECT_EQ(captured.bytes(), esc("ESC*b2m2W") + hex("ED 07") + esc("ESC*b0m20W") + ramp + esc("ESC*b3m2W") +
                                    hex("00 7F") + esc("ESC*b0m2W") + hex("01 02"));
}

TEST(RowEncoder, BlankRowsGoAsOneYOffsetAndClearTheSeed) {
    const std::string ramp = hex("01 02 03 04 05 06 07 08");
    test_support::CapturedOutput captured;
    // The last argument turns on skipping of blank rows, which the encoder then counts instead of
    // sending.
    pcl::RowEncoder encoder(captured.output(), 8, kAllMethods, true);
    send(encoder, ramp);
    send(encoder, std::string(8, '\0'));
    // Repeating a blank row adds to the count like a new one. With the zeros before and the empty
    // row after it, that makes the single offset of 3.
    encoder.repeat_row();
    send(encoder, "");
    // If the seed were still the ramp, this row would shrink to an empty delta row and the
    // printer, whose seed the offset cleared, would print a blank one.
    send(encoder, ramp);  // after the offset the seed is zeros: the row in full again
    send(encoder, std::string(8, '\0'));
    // The count is written only when a row with data or the end of the raster comes, so end_raster
    // must be called or the last blank rows are lost.
    encoder.end_raster();  // blank rows at the end still move down
    EXPECT_EQ(captured.bytes(),
              esc("ESC*b8W") + ramp + esc("ESC*b3Y") + esc("ESC*b8W") + ramp + esc("ESC*b1Y") + esc("ESC*rC"));
}

TEST(RowEncoder, RepeatedRowInDeltaRowIsAnEmptyRow) {
    const std::string ramp = hex("01 02 03 04 05 06 07 08");
    test_support::CapturedOutput captured;
    pcl::RowEncoder encoder(captured.output(), 8, kAllMethods);
    send(encoder, ramp);
    encoder.repeat_row();  // 8 bytes again, or "3m" and nothing
    encoder.repeat_row();
    send(encoder, hex("01"));  // raw, one byte and "0m", beats clearing seven bytes
    encoder.repeat_row();      // the same byte again beats a switch to delta row
    // The first repeat costs 2 for "3m" against 8 raw bytes. The second finds delta row already
    // set and costs nothing. The last costs 1 raw byte against 2 for the switch, so it stays in
    // method 0.
    EXPECT_EQ(captured.bytes(), esc("ESC*b8W") + ramp + esc("ESC*b3m0W") + esc("ESC*b0W") + esc("ESC*b0m1W") +
                                    hex("01") + esc("ESC*b1W") + hex("01"));
}

// Rows decoded as the printer decodes them, from a stream of transfers and
// Y offsets; the methods and offsets seen are counted into `used` (3 for
// offsets).
std::vector<std::string> decode_rows(const std::string& job, std::size_t width, std::array<int, 4>& used) {
    std::vector<std::string> rows;
    // The seed lives across commands, as does the method, since both carry over from row to row.
    std::vector<std::uint8_t> seed(width, 0);
    int method = 0;
    std::size_t at = 0;
    while (at < job.size()) {
        EXPECT_EQ(job.compare(at, 3, "\033*b"), 0) << "at " << at;
        at += 3;
        // One escape sequence can hold several value and letter pairs, as in "3m2W". An "m" sets
        // the method and reads on under the same prefix; any other letter ends the sequence.
        for (;;) {
            std::size_t end = at;
            while (std::isdigit(static_cast<unsigned char>(job[end])) != 0) ++end;
            const std::size_t value = std::stoul(job.substr(at, end - at));
            const char letter = job[end];
            at = end + 1;
            if (letter == 'm') {
                method = static_cast<int>(value);
                continue;
            }
            // Slot 1 is free for Y offsets because the method sets used here don't include method
            // 1.
            ++used[letter == 'Y' ? 1 : static_cast<std::size_t>(method)];
            if (letter == 'Y') {
                // An offset clears the seed and stands for `value` blank rows, so 3Y adds three
                // rows of zeros.
                std::fill(seed.begin(), seed.end(), 0);
                rows.insert(rows.end(), value, std::string(width, '\0'));
            } else {
                // Raw and PackBits rows leave out their trailing zeros, so the old row has to be
                // cleared first or its tail would show through. Delta row needs that old content.
                if (!decode::edits_seed_row(method)) std::fill(seed.begin(), seed.end(), 0);
                const auto* data = reinterpret_cast<const std::uint8_t*>(job.data() + at);
                decode::kDecompress[static_cast<std::size_t>(method)]({data, value}, seed, 0);
                rows.emplace_back(seed.begin(), seed.end());
                // Data is stepped over by its count and not searched for the next escape, because
                // a row may contain those bytes itself.
                at += value;
            }
            break;
        }
    }
    return rows;
}

TEST(RowEncoder, EveryChoiceDecodesToTheRows) {
    // Rows built from a few earlier ones with some bytes changed, some blank,
    // some runs, some repeated: every method gets chosen.
    std::mt19937 random(19);
    for (const std::size_t kWidth : {97u, 700u}) {  // runs within a word of the bit map, and across words
        for (bool skip : {false, true}) {
            std::vector<std::string> rows;
            test_support::CapturedOutput captured;
            pcl::RowEncoder encoder(captured.output(), kWidth, kAllMethods, skip);
            for (int y = 0; y < 400; ++y) {
                // Starting from an earlier row gives delta row something to save; fresh rows alone
                // would seldom make it the shortest.
                std::string row = rows.empty() ? std::string(kWidth, '\0') : rows[random() % rows.size()];
                // Values 5 and 6 both land in the default, so two rows in seven get a few
                // scattered changes, from none to eleven.
                switch (random() % 7) {
                    case 0: row.assign(kWidth, '\0'); break;
                    case 1: row.assign(kWidth, static_cast<char>(random())); break;
                    case 2:
                        for (char& c : row) c = static_cast<char>(random() % 3);
                        break;
                    case 3: {  // a long stretch changed
                        const std::size_t from = random() % kWidth, to = std::min(kWidth, from + random() % 200);
                        // Setting the low bit keeps these bytes from being zero.
                        for (std::size_t x = from; x < to; ++x) row[x] = static_cast<char>(random() | 1);
                        break;
                    }
                    case 4:  // noise
                        for (char& c : row) c = static_cast<char>(random());
                        break;
                    default:
                        for (int k = static_cast<int>(random() % 12); k > 0; --k) {
                            row[random() % kWidth] = static_cast<char>(random());
                        }
                }
                // About one row in five is replaced by a repeat, and the row just built is thrown
                // away. The first row can't be one, as there is nothing yet to repeat.
                if (!rows.empty() && random() % 5 == 0) {
                    rows.push_back(rows.back());
                    encoder.repeat_row();
                    continue;
                }
                rows.push_back(row);
                send(encoder, row);
            }
            encoder.end_raster();
            std::string job = captured.bytes();
            ASSERT_EQ(job.substr(job.size() - 4), esc("ESC*rC"));
            // decode_rows understands only the ESC*b commands, so the four bytes that end the
            // raster are taken off first.
            job.resize(job.size() - 4);
            std::array<int, 4> used{};  // rows in methods 0, 2 and 3, and Y offsets in [1]
            EXPECT_EQ(decode_rows(job, kWidth, used), rows)
                << kWidth << " bytes, " << (skip ? "blank rows skipped" : "blank rows sent");
            EXPECT_GT(used[0], 0);
            EXPECT_GT(used[2], 0);
            EXPECT_GT(used[3], 0);
            // Offsets must turn up when blank rows are skipped and must not when they are sent.
            // The counts above likewise keep the round trip from passing with a method never
            // tried.
            EXPECT_EQ(used[1] > 0, skip);
        }
    }
}

TEST(RowEncoder, RefusesARowLongerThanPlanned) {
    test_support::CapturedOutput captured;
    pcl::RowEncoder encoder(captured.output(), 1, pcl::kUncompressedOnly);
    // Calls send_row directly, without filling the buffer: the length alone has to be refused, and
    // two bytes would not fit a buffer planned for one.
    EXPECT_THROW(encoder.send_row(2), std::logic_error);
}

}  // namespace
