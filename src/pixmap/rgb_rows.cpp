#include "pixmap/rgb_rows.hpp"

namespace pixmap {

std::uint8_t scale_to_255(std::uint32_t s, std::uint32_t maxval) {
    return static_cast<std::uint8_t>((s * 255 + maxval / 2) / maxval);
}

PpmRows::PpmRows(PpmReader& reader, bool scale) : reader_(reader), scaled_(scale && reader.header().maxval != 255) {
    if (!scaled_) return;
    const std::uint32_t maxval = reader.header().maxval;
    table_.resize(maxval + 1);
    for (std::uint32_t s = 0; s <= maxval; ++s) table_[s] = scale_to_255(s, maxval);
    if (maxval > 255) wide_.resize(3 * static_cast<std::size_t>(cols()));
}

void PpmRows::read_row(std::uint8_t* rgb) {
    const std::size_t samples = 3 * static_cast<std::size_t>(cols());
    if (!wide_.empty()) {
        reader_.read_row(wide_.data());
        for (std::size_t i = 0; i < samples; ++i) rgb[i] = table_[wide_[i]];
        return;
    }
    reader_.read_row(rgb);
    if (scaled_) {
        for (std::size_t i = 0; i < samples; ++i) rgb[i] = table_[rgb[i]];
    }
}

}  // namespace pixmap
