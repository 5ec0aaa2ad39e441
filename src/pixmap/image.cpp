#include "pixmap/image.hpp"

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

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

Image read_image(RgbRows& source, const ImageLimits& limits, base::MappedMemory spare) {
    Image image;
    image.cols = source.cols();
    image.rows = source.rows();
    image.maxval = source.maxval();
    // Scaling a maxval of at most 255 keeps colours apart, so colours are
    // counted as they come and scaled where they are kept: in the palette,
    // or in the samples of an image of many colours.
    std::vector<std::uint8_t> scale;
    if (limits.scale_to_255 && image.maxval != 255) {
        scale = scale_table(image.maxval);
        image.maxval = 255;
    }
    const auto cols = static_cast<std::size_t>(image.cols);
    const auto rows = static_cast<std::size_t>(image.rows);
    const std::size_t row_bytes = 3 * cols;
    // Room for samples when they may be needed; only the pages written are
    // ever backed by memory, so an image of few colours still costs two
    // bytes a pixel.
    const std::size_t room = cols * rows * (limits.keep_more_colours ? 3 : 2);
    image.pixels = spare.size() >= room ? std::move(spare) : base::MappedMemory(room);
    image.stored_row.assign(rows, 0);
    std::uint32_t stored = 0;  // rows stored so far

    ColourTable table(limits.max_colours);
    std::optional<ColourSet> all_colours;  // once the table overflows
    // The row just read and the one before (each with the byte to spare
    // that the counters ask for): a row that repeats the one before
    // shares the place of the row above.
    std::unique_ptr<std::uint8_t[]> current(new std::uint8_t[row_bytes + 1]());
    std::unique_ptr<std::uint8_t[]> previous(new std::uint8_t[row_bytes + 1]());
    for (std::size_t y = 0; y < rows; ++y) {
        source.read_row(current.get());
        if (image.too_many_colours) continue;  // only checking the rest
        if (y > 0 && std::memcmp(current.get(), previous.get(), row_bytes) == 0) {
            image.stored_row[y] = image.stored_row[y - 1];
            continue;
        }
        image.stored_row[y] = stored++;
        if (!image.holds_samples) {
            std::uint16_t* out = image.indices(y);
            if (!table.index_row(current.get(), cols, out)) {
                if (!limits.keep_more_colours) {
                    image.too_many_colours = true;
                    image.pixels = base::MappedMemory();  // nothing more is stored
                    continue;
                }
                indices_to_samples(image.pixels.data(), cols, stored - 1, scaled(table.colours(), scale));
                image.holds_samples = true;
                all_colours.emplace();
                for (Rgb c : table.colours()) all_colours->add(c);
            }
        }
        if (image.holds_samples) {
            std::uint8_t* out = image.samples(y);
            all_colours->add_row(current.get(), cols);
            if (scale.empty()) {
                std::memcpy(out, current.get(), row_bytes);
            } else {
                const std::uint8_t* const to_255 = scale.data();  // a local: `out` may alias the vector
                for (std::size_t i = 0; i < row_bytes; ++i) out[i] = to_255[current[i]];
            }
        }
        std::swap(current, previous);
    }
    if (image.holds_samples) {
        image.colour_count = all_colours->count();
    } else if (!image.too_many_colours) {
        image.colours = scaled(table.colours(), scale);
        image.colour_count = table.size();
    }
    return image;
}

}  // namespace pixmap
