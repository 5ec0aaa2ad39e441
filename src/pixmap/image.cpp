#include "pixmap/image.hpp"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/present.hpp"

namespace pixmap {

namespace {

// The colours through a scale table (empty: as they are).
std::vector<Rgb> scaled(const std::vector<Rgb>& colours, const std::vector<std::uint8_t>& table) {
    if (table.empty()) return colours;
    std::vector<Rgb> out;
    out.reserve(colours.size());
    for (Rgb c : colours) out.push_back(pack_rgb(table[red_of(c)], table[green_of(c)], table[blue_of(c)]));
    return out;
}

// Turns rows [0, rows) held as indices into samples, in the same buffer.
// Index row y sits at 2 * cols * y and sample row y at 3 * cols * y, so
// working from the last pixel of the last row backwards every pixel's index
// is read before its bytes, or a later sample, can cover it.
void indices_to_samples(void* pixels, std::size_t cols, std::size_t rows, const std::vector<Rgb>& colours) {
    const auto* indices = static_cast<const std::uint16_t*>(pixels);
    auto* samples = static_cast<std::uint8_t*>(pixels);
    for (std::size_t i = cols * rows; i-- > 0;) {
        const Rgb c = colours[indices[i]];
        samples[3 * i] = static_cast<std::uint8_t>(red_of(c));
        samples[3 * i + 1] = static_cast<std::uint8_t>(green_of(c));
        samples[3 * i + 2] = static_cast<std::uint8_t>(blue_of(c));
    }
}

}  // namespace

double busy_fraction(const Image& image) {
    const auto cols = static_cast<std::size_t>(image.cols);
    const auto rows = static_cast<std::size_t>(image.rows);
    if (cols < 2 || rows == 0 || image.too_many_colours) return 0;
    std::size_t busy = 0;
    std::size_t row_busy = 0;  // of the row stored last: a repeated row has as many
    for (std::size_t y = 0; y < rows; ++y) {
        if (!image.repeats_previous(y)) {
            row_busy = 0;
            if (image.holds_samples) {
                const std::uint8_t* p = image.samples(y);
                for (std::size_t x = 1; x < cols; ++x)
                    row_busy += std::memcmp(p + 3 * x, p + 3 * x - 3, 3) != 0 ? 1 : 0;
            } else {
                const std::uint16_t* p = image.indices(y);
                for (std::size_t x = 1; x < cols; ++x) row_busy += p[x] != p[x - 1] ? 1 : 0;
            }
        }
        busy += row_busy;
    }
    return static_cast<double>(busy) / static_cast<double>((cols - 1) * rows);
}

PageBuilder::PageBuilder(std::int32_t cols, std::int32_t rows, std::uint32_t maxval, const ImageLimits& limits,
                         base::MappedMemory spare)
    : table_(limits.read_again && limits.palette_colours > 0 ? limits.palette_colours : limits.max_colours),
      limits_(limits) {
    image_.cols = cols;
    image_.rows = rows;
    image_.maxval = maxval;
    // Scaling a maxval of at most 255 keeps colours apart, so colours are
    // counted as they come and scaled where they are kept: in the palette,
    // or in the samples of an image of many colours.
    if (limits.scale_to_255 && maxval != 255) {
        scale_ = scale_table(maxval);
        image_.maxval = 255;
    }
    const auto width = static_cast<std::size_t>(cols);
    const auto height = static_cast<std::size_t>(rows);
    // Room for samples when they may be needed; only the pages written are
    // ever backed by memory, so an image of few colours still costs two
    // bytes a pixel.
    const std::size_t room = width * height * (limits.keep_more_colours && !limits.read_again ? 3 : 2);
    if (spare.size() < room) spare = base::MappedMemory();
    image_.pixels = spare.size() >= room ? std::move(spare) : base::MappedMemory(room);
    image_.stored_row.assign(height, 0);
    current_.reset(new std::uint8_t[3 * width + 1]());
    previous_.reset(new std::uint8_t[3 * width + 1]());
}

void PageBuilder::add_row() {
    const std::size_t y = added_++;
    if (image_.too_many_colours) return;  // only checking the rest
    const auto cols = static_cast<std::size_t>(image_.cols);
    const std::size_t row_bytes = 3 * cols;
    if (y > 0 && std::memcmp(current_.get(), previous_.get(), row_bytes) == 0) {
        image_.stored_row[y] = image_.stored_row[y - 1];
        return;
    }
    image_.stored_row[y] = stored_++;
    if (!image_.holds_samples) {
        std::uint16_t* out = image_.indices(y);
        if (!table_.index_row(current_.get(), cols, out)) {
            if (!limits_.keep_more_colours && !limits_.read_again) {
                image_.too_many_colours = true;
                image_.pixels = base::MappedMemory();  // nothing more is stored
                return;
            }
            image_.holds_samples = true;
            if (counts_all_colours()) {
                all_colours_.emplace();
                for (Rgb c : table_.colours()) all_colours_->add(c);
            }
            if (limits_.read_again) {
                image_.samples_read_again = true;
                image_.pixels = base::MappedMemory();  // read again as it is written
            } else {
                indices_to_samples(image_.pixels.data(), cols, stored_ - 1, scaled(table_.colours(), scale_));
            }
        }
    }
    if (image_.holds_samples && counts_all_colours()) {
        base::present(all_colours_, "samples without their colours").add_row(current_.get(), cols);
    }
    if (image_.holds_samples && !image_.samples_read_again) {
        std::uint8_t* out = image_.samples(y);
        if (scale_.empty()) {
            std::memcpy(out, current_.get(), row_bytes);
        } else {
            const std::uint8_t* const to_255 = scale_.data();  // a local: `out` may alias the vector
            const std::uint8_t* const in = current_.get();
            for (std::size_t i = 0; i < row_bytes; ++i) out[i] = to_255[in[i]];
        }
    }
    std::swap(current_, previous_);
}

Image PageBuilder::finish() && {
    if (added_ != image_.stored_row.size()) throw std::logic_error("a page finished before its last row");
    if (image_.holds_samples && !counts_all_colours()) {
        image_.colour_count = static_cast<int>(table_.size()) + 1;
    } else if (image_.holds_samples) {
        image_.colour_count = base::present(all_colours_, "samples without their colours").count();
        // Read again, past the palette: more colours than the limits keep.
        if (!limits_.keep_more_colours && image_.colour_count > limits_.max_colours) image_.too_many_colours = true;
    } else if (!image_.too_many_colours) {
        image_.colours = scaled(table_.colours(), scale_);
        image_.colour_count = table_.size();
    }
    return std::move(image_);
}

Image read_image(RgbRows& source, const ImageLimits& limits, base::MappedMemory spare) {
    PageBuilder builder(source.cols(), source.rows(), source.maxval(), limits, std::move(spare));
    for (std::int32_t y = 0; y < source.rows(); ++y) {
        source.read_row(builder.row_buffer());
        builder.add_row();
    }
    return std::move(builder).finish();
}

}  // namespace pixmap
