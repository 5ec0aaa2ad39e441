// The row encoder: the transfer command around each row, trailing zeros,
// and the compression-method switches carried from row to row.
#include "pcl/row_encoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/field_packer.hpp"
#include "support/images.hpp"
#include "support/memory_streams.hpp"

namespace {

using test_support::esc;
using test_support::hex;

constexpr pcl::MethodSet kPacked{pcl::Compression::uncompressed, pcl::Compression::packbits};

// Fills the encoder's row buffer with `row` and sends it.
void send(pcl::RowEncoder& encoder, const std::string& row) {
    std::copy(row.begin(), row.end(), encoder.row_buffer());
    encoder.send_row(row.size());
}

struct Field {
    std::uint32_t value;
    int width;
};

struct PackCase {
    const char* name;
    std::vector<Field> fields;
    std::string job;
};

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
        pcl::RowEncoder encoder(captured.output(), 4, pcl::kUncompressedOnly);
        send(encoder, fields.row());
        EXPECT_EQ(captured.bytes(), c.job) << c.name;
    }
}

TEST(RowEncoder, SwitchesCompressionOnlyWhenTheChoiceChanges) {
    const std::string sevens(20, '\x07');
    const std::vector<std::string> rows = {sevens, hex("01 02 03"), "", sevens, sevens, hex("01 02 03")};
    test_support::CapturedOutput captured;
    pcl::RowEncoder encoder(captured.output(), 20, kPacked);
    for (const std::string& row : rows) send(encoder, row);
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
    send(encoder, std::string(20, '\x07'));
    EXPECT_EQ(captured.bytes(), esc("ESC*b20W") + std::string(20, '\x07'));
}

TEST(RowEncoder, RowsThatCannotShortenAreSentAsTheyAre) {
    // Without three equal bytes in a row the encoder skips PackBits; the
    // result must be what PackBits would have chosen too.
    const std::string row = hex("00 09 09 00 09 09 00");
    test_support::CapturedOutput captured;
    pcl::RowEncoder encoder(captured.output(), 7, kPacked);
    send(encoder, row);
    send(encoder, hex("00 09 09 09 09 00"));
    EXPECT_EQ(captured.bytes(), esc("ESC*b6W") + hex("00 09 09 00 09 09") + esc("ESC*b2m4W") + hex("00 00 FD 09"));
}

TEST(RowEncoder, RepeatedRowIsTheLastCommandWithoutAModeSwitch) {
    const std::vector<std::string> rows = {std::string(20, '\x07'), hex("01 02 03"), "", hex("00 00 00"),
                                           std::string(20, '\x07')};
    for (bool nopack : {false, true}) {
        test_support::CapturedOutput sent_twice, repeated;
        const pcl::MethodSet methods = nopack ? pcl::kUncompressedOnly : kPacked;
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

TEST(RowEncoder, RefusesARowLongerThanPlanned) {
    test_support::CapturedOutput captured;
    pcl::RowEncoder encoder(captured.output(), 1, pcl::kUncompressedOnly);
    EXPECT_THROW(encoder.send_row(2), std::logic_error);
}

}  // namespace
