// An image held whole with its colours counted while its rows come in. While it has
// at most `max_colours` colours it is held as one 16-bit colour index per
// pixel, with its colours in order of first appearance: two bytes a pixel
// instead of three samples. Past that it is either dropped (the caller
// refuses such images) or, when allowed, held as its 8-bit samples, three
// bytes a pixel, with the colours counted exactly but not listed; or, from
// a file that can be read again, counted and not held at all: its samples
// are read again, row by row, as they are written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/mapped_memory.hpp"
#include "pixmap/colour_table.hpp"
#include "pixmap/rgb_rows.hpp"

namespace pixmap {

struct ImageLimits {
    int max_colours = ColourTable::kMaxCapacity;  // colours held with indices, at most 1024
    bool keep_more_colours = false;               // past them: hold samples instead of dropping the image
    bool scale_to_255 = false;                    // hold samples scaled to 0-255 (maxval 255)
    bool read_again = false;  // past the indices: count the colours, hold no sample (the caller reads them
                              // again); for 8-bit samples only, which are held as they come
    int palette_colours = 0;  // with read_again: the colours held with indices (a palette's), the rest
                              // counted up to max_colours, or any number with keep_more_colours
    bool count_past_indices = true;  // with keep_more_colours: past the indices, every colour counted; else
                                     // colour_count is one more than the indices hold
};

// The samples of an image's rows read again from where they came, as held
// samples would be, for rows asked in order.
class SamplesAgain {
public:
    virtual ~SamplesAgain() = default;
    // Row y's 3 * cols samples; rows before it not asked are passed over.
    virtual const std::uint8_t* row(std::size_t y) = 0;
};

struct Image {
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    std::uint32_t maxval = 0;  // of the samples held: 255 when scaled
    // How many distinct colours; exact unless too_many_colours.
    int colour_count = 0;
    // More colours than the limits keep: nothing of the raster is held.
    bool too_many_colours = false;
    // The pixels are samples (holds_samples) or indices into `colours`.
    bool holds_samples = false;
    // Samples not held (ImageLimits::read_again): `again` gives each row.
    bool samples_read_again = false;
    SamplesAgain* again = nullptr;
    std::vector<Rgb> colours;
    base::MappedMemory pixels;
    // Per row: its place among the rows stored. A row whose pixels are
    // those of the row before, as found while reading, is not stored again:
    // it shares the row above's place, so that blank stretches of a page
    // cost no memory, and a writer can send the row before again.
    std::vector<std::uint32_t> stored_row;

    bool repeats_previous(std::size_t y) const { return y > 0 && stored_row[y] == stored_row[y - 1]; }

    // Row y: cols indices, or 3 * cols samples.
    std::uint16_t* indices(std::size_t y) const {
        return static_cast<std::uint16_t*>(pixels.data()) + std::size_t{stored_row[y]} * static_cast<std::size_t>(cols);
    }
    std::uint8_t* samples(std::size_t y) const {
        return static_cast<std::uint8_t*>(pixels.data()) +
               std::size_t{stored_row[y]} * 3 * static_cast<std::size_t>(cols);
    }
    // Row y's samples, held or read again (rows in order).
    const std::uint8_t* row_samples(std::size_t y) const {
        return samples_read_again ? again->row(y) : samples(y);
    }
};

// The share of an image's pixels that differ from the pixel to their left:
// near 1 in a photograph, small on a page of text and drawings.
double busy_fraction(const Image& image);

// An image built from its rows, pushed one at a time, top to bottom: each
// row is counted and stored as it comes (or found to repeat the row before),
// so that a page is held once, as it will be written.
class PageBuilder {
public:
    // Rows of `cols` pixels, 8-bit samples of at most `maxval` (the caller
    // has accepted the size). The page's room is taken from `spare` (the
    // last page's memory, which a stream of pages hands on) where it is
    // large enough; otherwise `spare` is released before new room is
    // taken, so that two pages are never held at once.
    PageBuilder(std::int32_t cols, std::int32_t rows, std::uint32_t maxval, const ImageLimits& limits,
                base::MappedMemory spare = {});
    PageBuilder(const PageBuilder&) = delete;
    PageBuilder& operator=(const PageBuilder&) = delete;

    // Where the next row's 3 * cols samples go (red, green, blue), with one
    // byte to spare after them; add_row() takes them.
    std::uint8_t* row_buffer() { return current_.get(); }
    void add_row();
    std::int32_t rows_added() const { return static_cast<std::int32_t>(added_); }
    // The image, once every row is added.
    Image finish() &&;

private:
    bool counts_all_colours() const {
        return limits_.count_past_indices || !limits_.keep_more_colours || limits_.read_again;
    }
    Image image_;
    std::size_t added_ = 0;
    std::uint32_t stored_ = 0;  // rows stored so far
    std::vector<std::uint8_t> scale_;
    ColourTable table_;
    std::optional<ColourSet> all_colours_;  // once the table overflows
    ImageLimits limits_;
    // The row just pushed and the one before (each with the byte to spare
    // that the counters ask for): a row that repeats the one before shares
    // the place of the row above.
    std::unique_ptr<std::uint8_t[]> current_;
    std::unique_ptr<std::uint8_t[]> previous_;
};

// Reads every row of the source (whose size the caller has accepted) into
// a page builder. The whole raster is read and checked even when the colours
// overflow, so that a malformed image is reported as such.
Image read_image(RgbRows& source, const ImageLimits& limits, base::MappedMemory spare = {});

}  // namespace pixmap
