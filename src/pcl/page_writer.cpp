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

// How dark a colour prints, from 0 (white) to 255000 (black): its
// luminance, the other way round.
std::uint32_t darkness_of(pixmap::Rgb c) {
    return 255000 - (299 * pixmap::red_of(c) + 587 * pixmap::green_of(c) + 114 * pixmap::blue_of(c));
}

// A cell holds a stroke when one of its primaries spans half its range or
// more across the cell's pixels (a black or coloured hairline on paper or
// on a light tint); a photograph's cells rarely do.
constexpr unsigned kStrokeContrast = 128;

// The page's plan: the image's, or, sent at a fraction of its resolution,
// the smaller image's (its palette where it has one, else direct colour:
// averages are new colours).
RasterPlan plan_of(const PageSettings& settings, const pixmap::Image& image) {
    const int r = settings.reduction;
    if (r == 1) {
        return plan_raster(image.colour_count, image.maxval, image.cols - settings.skip_columns, image.rows,
                           settings.full_palette);
    }
    const RasterPlan palette = plan_raster(image.colour_count, image.maxval, 1, 1, settings.full_palette);
    constexpr int kAnyNumberOfColours = 1 << 24;
    return plan_raster(palette.uses_palette() ? image.colour_count : kAnyNumberOfColours, image.maxval,
                       (image.cols + r - 1) / r - settings.skip_columns, (image.rows + r - 1) / r,
                       settings.full_palette);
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
    if (settings.reduction == 1) return;
    reduced_indices_.resize(static_cast<std::size_t>(plan_.cols));
    for (pixmap::Rgb c : image.colours) darkness_.push_back(darkness_of(c));
}

// A page stopped part way (the job cancelled) still ends its raster
// graphics, so that the job can be closed after it.
void PageWriter::write() {
    write_header(out_, settings_, plan_, image_.colours);
    write_start_raster(out_, settings_);
    try {
        settings_.reduction > 1 ? write_reduced_rows() : write_rows();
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

void PageWriter::write_reduced_rows() {
    const auto r = static_cast<std::size_t>(settings_.reduction);
    const auto rows = static_cast<std::size_t>(image_.rows);
    for (rows_sent_ = 0; rows_sent_ < static_cast<std::size_t>(plan_.rows); ++rows_sent_) {
        stop_.check();
        const std::size_t first = r * rows_sent_, last = std::min(first + r, rows) - 1;
        // The rows of this reduced row and of the one before, all one row:
        // the reduced row is the one before again.
        bool repeats = first > 0;
        for (std::size_t y = first + 1 - r; repeats && y <= last; ++y) repeats = image_.repeats_previous(y);
        if (repeats) {
            encoder_.repeat_row();
            continue;
        }
        encoder_.send_row(pack_reduced_row(first));
    }
}

// Each pixel of the reduced row from the image's `reduction` x `reduction`
// pixels at that multiple of its column (the last column and row of a size
// that does not divide stand in for the ones past them).
std::size_t PageWriter::pack_reduced_row(std::size_t first) {
    const auto r = static_cast<std::size_t>(settings_.reduction);
    const auto cols = static_cast<std::size_t>(plan_.cols);
    const auto last_col = static_cast<std::size_t>(image_.cols) - 1;
    const auto last_row = static_cast<std::size_t>(image_.rows) - 1;
    const std::size_t skip = r * static_cast<std::size_t>(settings_.skip_columns);
    if (plan_.uses_palette()) {
        for (std::size_t x = 0; x < cols; ++x) {
            std::uint16_t darkest = image_.indices(first)[skip + r * x];
            for (std::size_t dy = 0; dy < r; ++dy) {
                const std::uint16_t* row = image_.indices(std::min(first + dy, last_row));
                for (std::size_t dx = 0; dx < r; ++dx) {
                    const std::uint16_t i = row[std::min(skip + r * x + dx, last_col)];
                    if (darkness_[i] > darkness_[darkest]) darkest = i;
                }
            }
            reduced_indices_[x] = darkest;
        }
        return pack_index_row(reduced_indices_.data(), cols, plan_.index_bits, encoder_.row_buffer());
    }
    // Direct colour: the average, rounded; a stroke's darkest pixel where
    // strokes are kept.
    const auto rgb = [&](std::size_t y, std::size_t x) {
        if (image_.holds_samples) {
            const std::uint8_t* p = image_.samples(y) + 3 * x;
            return pixmap::pack_rgb(p[0], p[1], p[2]);
        }
        return image_.colours[image_.indices(y)[x]];
    };
    const auto n = static_cast<unsigned>(r * r);
    std::uint8_t* out = encoder_.row_buffer();
    for (std::size_t x = 0; x < cols; ++x) {
        unsigned red = n / 2, green = n / 2, blue = n / 2;
        pixmap::Rgb darkest = 0;
        std::uint32_t most = 0;  // darkness
        unsigned low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
        for (std::size_t dy = 0; dy < r; ++dy) {
            for (std::size_t dx = 0; dx < r; ++dx) {
                const pixmap::Rgb c = rgb(std::min(first + dy, last_row), std::min(skip + r * x + dx, last_col));
                const unsigned primaries[3] = {pixmap::red_of(c), pixmap::green_of(c), pixmap::blue_of(c)};
                red += primaries[0];
                green += primaries[1];
                blue += primaries[2];
                for (int k = 0; k < 3; ++k) {
                    low[k] = std::min(low[k], primaries[k]);
                    high[k] = std::max(high[k], primaries[k]);
                }
                if (const std::uint32_t d = darkness_of(c); d >= most) {
                    most = d;
                    darkest = c;
                }
            }
        }
        const bool stroke = high[0] - low[0] >= kStrokeContrast || high[1] - low[1] >= kStrokeContrast ||
                            high[2] - low[2] >= kStrokeContrast;
        if (settings_.keep_strokes && stroke) {
            *out++ = static_cast<std::uint8_t>(pixmap::red_of(darkest));
            *out++ = static_cast<std::uint8_t>(pixmap::green_of(darkest));
            *out++ = static_cast<std::uint8_t>(pixmap::blue_of(darkest));
            continue;
        }
        *out++ = static_cast<std::uint8_t>(red / n);
        *out++ = static_cast<std::uint8_t>(green / n);
        *out++ = static_cast<std::uint8_t>(blue / n);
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
