/*
 * Spreads grey rows into RGB and brings two-byte samples down to 0-255, using a table that PpmRows
 * builds once from the header's maxval.
 */
#include "pixmap/rgb_rows.hpp"

namespace pixmap {

void expand_grey(const std::uint8_t* grey, std::size_t cols, std::uint8_t* rgb) {
    for (std::size_t x = 0; x < cols; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = grey[x];
}

std::uint8_t scale_to_255(std::uint32_t s, std::uint32_t maxval) {
    // Adding half of maxval rounds to nearest: 512 of 1023 gives (130560 + 511) / 1023 = 128.
    return static_cast<std::uint8_t>((s * 255 + maxval / 2) / maxval);
}

std::vector<std::uint8_t> scale_table(std::uint32_t maxval) {
    std::vector<std::uint8_t> table(maxval + 1);
    for (std::uint32_t s = 0; s <= maxval; ++s) table[s] = scale_to_255(s, maxval);
    return table;
}

PpmRows::PpmRows(PpmReader& reader) : reader_(reader) {
    const std::uint32_t maxval = reader.header().maxval;
    // wide_ left empty marks one-byte samples for maxval() and read_row().
    if (maxval <= 255) return;
    table_ = scale_table(maxval);
    wide_.resize(3 * static_cast<std::size_t>(cols()));
}

void PpmRows::read_row(std::uint8_t* rgb) {
    if (wide_.empty()) {
        reader_.read_row(rgb);
        return;
    }
    reader_.read_row(wide_.data());
    // The table in a local: written bytes could alias the vector otherwise.
    const std::uint8_t* const table = table_.data();
    // The reader refuses samples above maxval, so each index falls within the table's maxval + 1
    // entries.
    for (std::size_t i = 0; i < wide_.size(); ++i) rgb[i] = table[wide_[i]];
}

}  // namespace pixmap
