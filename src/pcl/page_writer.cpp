#include "pcl/page_writer.hpp"

#include <cstring>
#include <optional>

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
      plan_(plan_raster(image.colour_count, image.maxval, image.cols, image.rows, settings.full_palette)),
      encoder_(out, plan_.row_bytes, settings.compression_methods, settings.skip_blank_rows) {}

// A page stopped part way (the job cancelled) still ends its raster
// graphics, so that the job can be closed after it.
void PageWriter::write() {
    write_header(out_, settings_, plan_, image_.colours);
    write_start_raster(out_, settings_);
    try {
        write_rows();
    } catch (const base::Failure&) {
        encoder_.end_raster();
        throw;
    }
    encoder_.end_raster();
}

void PageWriter::write_rows() {
    const auto cols = static_cast<std::size_t>(image_.cols);
    std::optional<DirectColourPacker> direct;
    if (!plan_.uses_palette() && !image_.holds_samples) direct.emplace(plan_, image_.colours);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image_.rows); ++y) {
        stop_.check();
        if (image_.repeats_previous(y)) {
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
