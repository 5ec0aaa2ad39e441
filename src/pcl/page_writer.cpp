#include "pcl/page_writer.hpp"

#include <cstring>
#include <optional>
#include <vector>

#include "base/failure.hpp"
#include "pcl/job_commands.hpp"
#include "pcl/row_packer.hpp"

namespace pcl {

PageWriter::PageWriter(base::Output& out, const PageSettings& settings, const pixmap::Image& image,
                       const base::StopToken& stop)
    : out_(out),
      settings_(settings),
      image_(image),
      stop_(stop),
      plan_(plan_raster(image.colour_count, image.maxval, image.cols - settings.skip_columns, image.rows,
                        settings.full_palette)),
      encoder_(out, plan_.row_bytes, settings.compression_methods, settings.skip_blank_rows) {}

// A page stopped part way (the job cancelled) still ends its raster
// graphics, so that the job can be closed after it.
void PageWriter::write() {
    write_header(out_, settings_, plan_, image_.colours);
    write_start_raster(out_, settings_);
    try {
        write_rows();
    } catch (const base::Failure&) {
        if (stop_.requested()) write_blank_rest();
        encoder_.end_raster();
        throw;
    }
    encoder_.end_raster();
}

void PageWriter::write_rows() {
    const auto cols = static_cast<std::size_t>(plan_.cols);
    const auto skip = static_cast<std::size_t>(settings_.skip_columns);
    std::optional<DirectColourPacker> direct;
    if (!plan_.uses_palette() && !image_.holds_samples) direct.emplace(plan_, image_.colours);
    for (rows_sent_ = 0; rows_sent_ < static_cast<std::size_t>(image_.rows); ++rows_sent_) {
        const std::size_t y = rows_sent_;
        stop_.check();
        if (image_.repeats_previous(y)) {
            encoder_.repeat_row();
            continue;
        }
        std::size_t n;
        if (image_.holds_samples) {  // direct colour, 8 bits a primary: the samples are the row
            n = 3 * cols;
            std::memcpy(encoder_.row_buffer(), image_.samples(y) + 3 * skip, n);
        } else if (direct) {
            n = direct->pack_row(image_.indices(y) + skip, cols, encoder_.row_buffer());
        } else {
            n = pack_index_row(image_.indices(y) + skip, cols, plan_.index_bits, encoder_.row_buffer());
        }
        encoder_.send_row(n);
    }
}

void PageWriter::write_blank_rest() {
    const auto rows = static_cast<std::size_t>(image_.rows);
    if (rows_sent_ >= rows) return;
    encoder_.send_row(pack_blank_row());
    for (std::size_t y = rows_sent_ + 1; y < rows; ++y) encoder_.repeat_row();
}

// White is every primary at the white reference. A palette without white
// has its lightest colour stand for it.
std::size_t PageWriter::pack_blank_row() {
    const auto cols = static_cast<std::size_t>(plan_.cols);
    const pixmap::Rgb white = pixmap::pack_rgb(image_.maxval, image_.maxval, image_.maxval);
    std::uint8_t* row = encoder_.row_buffer();
    if (image_.holds_samples) {
        std::memset(row, static_cast<int>(image_.maxval), 3 * cols);
        return 3 * cols;
    }
    if (!plan_.uses_palette()) {
        const pixmap::Rgb only_white[] = {white};
        const std::vector<std::uint16_t> indices(cols, 0);
        return DirectColourPacker(plan_, only_white).pack_row(indices.data(), cols, row);
    }
    std::uint16_t lightest = 0;
    for (std::size_t i = 0; i < image_.colours.size(); ++i) {
        const pixmap::Rgb c = image_.colours[i], best = image_.colours[lightest];
        const auto sum = [](pixmap::Rgb rgb) {
            return pixmap::red_of(rgb) + pixmap::green_of(rgb) + pixmap::blue_of(rgb);
        };
        if (sum(c) > sum(best)) lightest = static_cast<std::uint16_t>(i);
    }
    const std::vector<std::uint16_t> indices(cols, lightest);
    return pack_index_row(indices.data(), cols, plan_.index_bits, row);
}

}  // namespace pcl
