#include "pcl/page_writer.hpp"

#include <cmath>
#include <cstring>
#include <optional>

#include "pcl/pcl_header.hpp"
#include "pcl/row_packer.hpp"
#include "base/failure.hpp"

namespace pcl {

namespace {

// The sizes the page sends. The settings checks allow a size or a scale on
// each axis, not both. Without either, a printer that does not take the
// image's resolution gets the image's size at it as the destination size.
JobSettings with_sizes(const PrinterProfile& printer, JobSettings s, std::int32_t cols,
                            std::int32_t rows) {
    const int dpi = s.resolution != 0 ? s.resolution : kRasterDpi;
    if (s.xscale != 0) s.xsize = scaled_size(s.xscale, cols, dpi, "-xscale");
    if (s.yscale != 0) s.ysize = scaled_size(s.yscale, rows, dpi, "-yscale");
    if (printer.implied_destination_size && s.xsize == 0 && s.ysize == 0 && !printer.takes_resolution(dpi)) {
        s.xsize = static_cast<std::int32_t>(std::int64_t{cols} * 720 / dpi);
        s.ysize = static_cast<std::int32_t>(std::int64_t{rows} * 720 / dpi);
    }
    return s;
}

}  // namespace

std::int32_t scaled_size(double scale, std::int32_t pixels, int dpi, const char* option) {
    const double size = std::trunc(scale * pixels * (720.0 / dpi));
    if (!(size > -2147483649.0 && size < 2147483648.0)) {
        base::fail(base::Message::scale_too_large, {option});
    }
    return static_cast<std::int32_t>(size);
}

PageWriter::PageWriter(base::Output& out, const PrinterProfile& printer, JobSettings settings,
                       const pixmap::Image& image)
    : out_(out),
      image_(image),
      plan_(plan_raster(image.colour_count, image.maxval, image.cols, image.rows)),
      encoder_(out, plan_.row_bytes, settings.nopack != 0) {
    settings_ = with_sizes(printer, settings, image.cols, image.rows);
}

void PageWriter::write() {
    write_header(out_, settings_, plan_, image_.colours);
    write_start_raster(out_, settings_);
    write_rows();
    encoder_.end_raster();
}

void PageWriter::write_rows() {
    const auto cols = static_cast<std::size_t>(image_.cols);
    std::optional<DirectColourPacker> direct;
    if (!plan_.uses_palette() && !image_.holds_samples) direct.emplace(plan_, image_.colours);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image_.rows); ++y) {
        if (image_.repeats_previous[y]) {
            encoder_.repeat_row();
            continue;
        }
        std::size_t n;
        if (image_.holds_samples) {  // direct colour, 8 bits a primary: the samples are the row
            n = 3 * cols;
            std::memcpy(encoder_.row_buffer(), image_.samples(y), n);
        } else if (direct) {
            n = direct->pack_row(image_.indices(y), cols, encoder_.row_buffer());
        } else {
            n = pack_index_row(image_.indices(y), cols, plan_.index_bits, encoder_.row_buffer());
        }
        encoder_.send_row(n);
    }
}

}  // namespace pcl
