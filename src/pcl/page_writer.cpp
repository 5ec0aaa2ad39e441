#include "pcl/page_writer.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "base/failure.hpp"
#include "pcl/job_commands.hpp"
#include "pcl/row_packer.hpp"

namespace pcl {

namespace {

// The page's plan: the image's, or, sent at half its resolution, the half
// image's (its palette where it has one, else direct colour: averages are
// new colours).
RasterPlan plan_of(const PageSettings& settings, const pixmap::Image& image) {
    if (!settings.halve) {
        return plan_raster(image.colour_count, image.maxval, image.cols - settings.skip_columns, image.rows,
                           settings.full_palette);
    }
    const RasterPlan palette = plan_raster(image.colour_count, image.maxval, 1, 1, settings.full_palette);
    constexpr int kAnyNumberOfColours = 1 << 24;
    return plan_raster(palette.uses_palette() ? image.colour_count : kAnyNumberOfColours, image.maxval,
                       (image.cols + 1) / 2 - settings.skip_columns, (image.rows + 1) / 2, settings.full_palette);
}

}  // namespace

PageWriter::PageWriter(base::Output& out, const PageSettings& settings, const pixmap::Image& image,
                       const base::StopToken& stop)
    : out_(out),
      settings_(settings),
      image_(image),
      stop_(stop),
      plan_(plan_of(settings, image)),
      encoder_(out, plan_.row_bytes, settings.compression_methods, settings.skip_blank_rows) {
    if (!settings.halve) return;
    half_indices_.resize(static_cast<std::size_t>(plan_.cols));
    for (pixmap::Rgb c : image.colours) {
        darkness_.push_back(255000 - (299 * pixmap::red_of(c) + 587 * pixmap::green_of(c) + 114 * pixmap::blue_of(c)));
    }
}

// A page stopped part way (the job cancelled) still ends its raster
// graphics, so that the job can be closed after it.
void PageWriter::write() {
    write_header(out_, settings_, plan_, image_.colours);
    write_start_raster(out_, settings_);
    try {
        settings_.halve ? write_half_rows() : write_rows();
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

void PageWriter::write_half_rows() {
    const auto rows = static_cast<std::size_t>(image_.rows);
    for (rows_sent_ = 0; rows_sent_ < static_cast<std::size_t>(plan_.rows); ++rows_sent_) {
        stop_.check();
        const std::size_t y0 = 2 * rows_sent_, y1 = std::min(y0 + 1, rows - 1);
        // Both rows, and the one before them, as the row before: the half
        // row is the one before again.
        if (y0 > 0 && image_.repeats_previous(y0 - 1) && image_.repeats_previous(y0) && image_.repeats_previous(y1)) {
            encoder_.repeat_row();
            continue;
        }
        encoder_.send_row(pack_half_row(y0, y1));
    }
}

// Each pixel of the half row from the image's two by two pixels at twice
// its column (the last column and row of an odd size stand in for the ones
// past them).
std::size_t PageWriter::pack_half_row(std::size_t y0, std::size_t y1) {
    const auto cols = static_cast<std::size_t>(plan_.cols);
    const auto last = static_cast<std::size_t>(image_.cols) - 1;
    const std::size_t skip = 2 * static_cast<std::size_t>(settings_.skip_columns);
    if (plan_.uses_palette()) {
        const std::uint16_t* top = image_.indices(y0);
        const std::uint16_t* bottom = image_.indices(y1);
        for (std::size_t x = 0; x < cols; ++x) {
            const std::size_t a = skip + 2 * x, b = std::min(a + 1, last);
            std::uint16_t darkest = top[a];
            for (std::uint16_t i : {top[b], bottom[a], bottom[b]}) {
                if (darkness_[i] > darkness_[darkest]) darkest = i;
            }
            half_indices_[x] = darkest;
        }
        return pack_index_row(half_indices_.data(), cols, plan_.index_bits, encoder_.row_buffer());
    }
    // Direct colour: the average of the four, rounded.
    const auto rgb = [&](std::size_t y, std::size_t x) {
        if (image_.holds_samples) {
            const std::uint8_t* p = image_.samples(y) + 3 * x;
            return pixmap::pack_rgb(p[0], p[1], p[2]);
        }
        return image_.colours[image_.indices(y)[x]];
    };
    std::uint8_t* out = encoder_.row_buffer();
    for (std::size_t x = 0; x < cols; ++x) {
        const std::size_t a = skip + 2 * x, b = std::min(a + 1, last);
        const pixmap::Rgb four[] = {rgb(y0, a), rgb(y0, b), rgb(y1, a), rgb(y1, b)};
        unsigned red = 2, green = 2, blue = 2;
        for (pixmap::Rgb c : four) {
            red += pixmap::red_of(c);
            green += pixmap::green_of(c);
            blue += pixmap::blue_of(c);
        }
        *out++ = static_cast<std::uint8_t>(red / 4);
        *out++ = static_cast<std::uint8_t>(green / 4);
        *out++ = static_cast<std::uint8_t>(blue / 4);
    }
    return 3 * cols;
}

void PageWriter::write_blank_rest() {
    const auto rows = static_cast<std::size_t>(plan_.rows);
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
