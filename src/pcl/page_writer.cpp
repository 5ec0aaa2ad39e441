#include "pcl/page_writer.hpp"

#include <algorithm>
#include <bit>
#include <numeric>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/failure.hpp"
#include "pcl/job_commands.hpp"
#include "pcl/photo_rules.hpp"
#include "pcl/row_packer.hpp"

namespace pcl {

namespace {

// How dark a colour prints, from 0 (white) to 255000 (black): its
// luminance, the other way round.
std::uint32_t darkness_of(pixmap::Rgb c) {
    return 255000 - (299 * pixmap::red_of(c) + 587 * pixmap::green_of(c) + 114 * pixmap::blue_of(c));
}

// Averages are new colours: a reduced page of direct colour may hold any.
constexpr int kAnyNumberOfColours = 1 << 24;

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
    return plan_raster(palette.uses_palette() ? image.colour_count : kAnyNumberOfColours, image.maxval,
                       (image.cols + r - 1) / r - settings.skip_columns, (image.rows + r - 1) / r,
                       settings.full_palette);
}

// Per row: whether a photograph's block starts or ends there.
std::vector<char> blanking_rows(const PageSettings& settings, const pixmap::Image& image) {
    std::vector<char> rows(static_cast<std::size_t>(image.rows) + 1, 0);
    for (const PageSettings::PhotoBlock& b : settings.photo_blocks) {
        const auto top = static_cast<std::size_t>(b.pixels.y);
        rows[top] = 1;
        rows[top + static_cast<std::size_t>(b.pixels.rows)] = 1;
    }
    return rows;
}

}  // namespace

std::vector<PageWriter::PhotoBlockOut> PageWriter::photo_blocks_of(base::Output& out, const PageSettings& settings,
                                                                   const pixmap::Image& image) {
    if (!settings.photo_blocks.empty() && !image.holds_samples) {
        throw std::logic_error("photographs in blocks of their own on a page of indices");
    }
    // Samples read again come a row at a time, in order.
    if (image.samples_read_again && (settings.reduction > 1 || !settings.photo_blocks.empty() || image.again == nullptr)) {
        throw std::logic_error("a page read again that is not written row by row");
    }
    const auto r = settings.photo_reduction;
    std::vector<PhotoBlockOut> blocks;
    blocks.reserve(settings.photo_blocks.size());
    for (const PageSettings::PhotoBlock& b : settings.photo_blocks) {
        const RasterPlan plan = plan_raster(kAnyNumberOfColours, image.maxval, (b.pixels.cols + r - 1) / r,
                                            (b.pixels.rows + r - 1) / r, settings.full_palette);
        // Strokes over a photograph go with the rest of the page, at its
        // resolution (a draft's too): told apart once, here.
        blocks.push_back({plan, RowEncoder(out, plan.row_bytes, settings.compression_methods, false),
                          b.sampled ? StrokeMask{} : strokes_in(image, b.pixels)});
    }
    return blocks;
}

PageWriter::PageWriter(base::Output& out, const PageSettings& settings, const pixmap::Image& image,
                       const base::StopToken& stop)
    : out_(out),
      settings_(settings),
      image_(image),
      stop_(stop),
      photo_blocks_(photo_blocks_of(out, settings, image)),
      row_changes_blanking_(blanking_rows(settings, image)),
      plan_(plan_of(settings, image)),
      bands_(bands_of()),
      encoder_(out, plan_.row_bytes, settings.compression_methods, settings.skip_blank_rows) {
    const bool palettes =
        std::any_of(bands_.begin(), bands_.end(), [](const Band& b) { return b.palette.has_value(); });
    if (palettes) band_samples_.resize(3 * sent_cols() + 1);
    if (palettes || settings.reduction > 1) reduced_indices_.resize(sent_cols());
    if (settings.reduction == 1) return;
    for (pixmap::Rgb c : image.colours) darkness_.push_back(darkness_of(c));
}

std::size_t PageWriter::sent_cols() const {
    const std::int32_t r = settings_.reduction;
    return static_cast<std::size_t>((image_.cols + r - 1) / r - settings_.skip_columns);
}

void PageWriter::rest_row(std::size_t i, std::uint8_t* out) const {
    const auto r = static_cast<std::size_t>(settings_.reduction);
    const auto skip = static_cast<std::size_t>(settings_.skip_columns);
    if (r == 1) {
        copy_around_photographs(i, image_.row_samples(i) + 3 * skip, out);
    } else {
        average_cells(r * i, r * skip, sent_cols(), r, settings_.keep_strokes, out);
    }
    blank_photographs(r * i, r, out);
}

// Row `y` of the page at its resolution, as sent, but for the columns of
// the photographs' blocks with no stroke in the row, which
// blank_photographs() makes white.
void PageWriter::copy_around_photographs(std::size_t y, const std::uint8_t* row, std::uint8_t* out) const {
    const auto skip = static_cast<std::int64_t>(settings_.skip_columns);
    const auto cols = static_cast<std::int64_t>(sent_cols());
    std::int64_t done = 0;                                    // columns copied or passed over
    for (std::size_t i = 0; i < photo_blocks_.size(); ++i) {  // in order of their top, then left
        const PixelBox& b = settings_.photo_blocks[i].pixels;
        const StrokeMask& strokes = photo_blocks_[i].strokes;
        const auto top = static_cast<std::int64_t>(y);
        if (top < b.y || top >= b.y + b.rows || (!strokes.empty() && strokes.any_in_rows(top, top + 1))) continue;
        const std::int64_t from = std::clamp<std::int64_t>(b.x - skip, 0, cols);
        const std::int64_t to = std::clamp<std::int64_t>(b.x + b.cols - skip, 0, cols);
        if (from < done || to <= from) continue;  // a block left of one passed over: copied with the rest
        std::memcpy(out + 3 * done, row + 3 * done, static_cast<std::size_t>(3 * (from - done)));
        done = to;
    }
    std::memcpy(out + 3 * done, row + 3 * done, static_cast<std::size_t>(3 * (cols - done)));
}

// The image's rows of sent row `i` and of the one before all one row: the
// sent row is the one before again.
bool PageWriter::sent_row_repeats(std::size_t i) const {
    const auto r = static_cast<std::size_t>(settings_.reduction);
    if (i == 0) return false;
    const std::size_t first = r * i, last = std::min(first + r, static_cast<std::size_t>(image_.rows)) - 1;
    for (std::size_t y = first + 1 - r; y <= last; ++y) {
        if (!image_.repeats_previous(y) || row_changes_blanking_[y] != 0) return false;
    }
    return true;
}

namespace {

// Indices of a row of pixels (with a byte to spare after it) from `table`,
// looked up once a run of one colour, the run followed eight pixels (24
// bytes, three words) at a time; false when a colour does not fit. Without
// `out`, only the table is filled.
bool index_runs(pixmap::ColourTable& table, const std::uint8_t* rgb, std::size_t cols, std::uint16_t* out) {
    for (std::size_t x = 0; x < cols;) {
        std::uint16_t index = 0;
        if (!table.index_row(rgb + 3 * x, 1, &index)) return false;
        const std::uint32_t key = pixmap::pixel_key(rgb + 3 * x);
        std::uint8_t eight[24];
        for (std::size_t i = 0; i < 8; ++i) std::memcpy(eight + 3 * i, rgb + 3 * x, 3);
        std::uint64_t run[3];
        std::memcpy(run, eight, sizeof run);
        std::size_t end = x + 1;
        for (; end + 8 <= cols; end += 8) {
            std::uint64_t w[3];
            std::memcpy(w, rgb + 3 * end, sizeof w);
            if (((w[0] ^ run[0]) | (w[1] ^ run[1]) | (w[2] ^ run[2])) != 0) break;
        }
        while (end < cols && pixmap::pixel_key(rgb + 3 * end) == key) ++end;
        if (out != nullptr) std::fill(out + x, out + end, index);
        x = end;
    }
    return true;
}

}  // namespace

// The rest of a page of photographs is text, lines and paper, mostly of a
// few colours, but where its photographs' edges and what is laid over them
// bring in more. It goes in bands of rows, each a raster of its own placed
// where its first row is (a row a 1/300 inch holds whole): the rows around
// each photograph's top and bottom edges apart from the rest, and each run
// of rows, kShortestBand at a time, as indices of a palette where one holds
// their colours (a byte a pixel or less instead of three), else in direct
// colour; a draft's sent rows as well. Any other page is one band.
std::vector<PageWriter::Band> PageWriter::bands_of() const {
    const auto rows = static_cast<std::size_t>(plan_.rows);
    const auto cols = static_cast<std::int32_t>(sent_cols());
    const auto r = static_cast<std::size_t>(settings_.reduction);
    std::vector<Band> bands;
    if (photo_blocks_.empty() || !image_.holds_samples || !settings_.placement) {
        bands.push_back({0, rows, {}, plan_});
        return bands;
    }
    const auto dpi = static_cast<std::size_t>(settings_.resolution);
    const std::size_t step = dpi / std::gcd(dpi, std::size_t{300});
    const auto down = [step](std::size_t y) { return y / step * step; };
    const auto up = [step, rows](std::size_t y) { return std::min(rows, (y + step - 1) / step * step); };
    // The photographs' rows, and those of their edges the blocks leave to
    // the rest (less than a cell and a 1/300 inch), merged where they
    // touch. A band's header and palette cost about what a few rows of
    // text save.
    constexpr std::size_t kShortestBand = 64;
    const std::size_t group = (kShortestBand + step - 1) / step * step;  // so that each band starts on a step
    const auto margin = (static_cast<std::size_t>(2 * settings_.photo_reduction) + r - 1) / r + step;
    std::vector<std::pair<std::size_t, std::size_t>> crossed;  // sent rows
    for (const PageSettings::PhotoBlock& b : settings_.photo_blocks) {
        const std::size_t top = static_cast<std::size_t>(b.pixels.y) / r;
        const std::size_t bottom = (static_cast<std::size_t>(b.pixels.y + b.pixels.rows) + r - 1) / r;
        crossed.emplace_back(down(top > margin ? top - margin : 0), up(bottom + margin));
    }
    std::sort(crossed.begin(), crossed.end());
    const auto direct = [&](std::size_t first, std::size_t end) {
        if (!bands.empty() && !bands.back().palette && bands.back().end == first) {
            bands.back().end = end;
        } else {
            bands.push_back({first, end, {}, {}});
        }
    };
    // Rows [from, to) of a band from `first` on into `table`; false when
    // their colours do not fit.
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(cols) + 1);
    const auto count = [&](pixmap::ColourTable& table, std::size_t first, std::size_t from, std::size_t to) {
        for (std::size_t y = from; y < to; ++y) {
            if (y > first && sent_row_repeats(y)) continue;
            rest_row(y, row.data());
            if (!index_runs(table, row.data(), static_cast<std::size_t>(cols), nullptr)) return false;
        }
        return true;
    };
    const auto fresh_table = [&] {
        std::optional<pixmap::ColourTable> table(std::in_place, largest_palette(settings_.full_palette));
        const std::uint8_t white[4] = {255, 255, 255, 0};
        index_runs(*table, white, 1, nullptr);  // first: blank rows are zeros
        return table;
    };
    // Rows [first, end) kShortestBand at a time: as many as a palette
    // holds in one band, a run of rows that does not fit alone in direct
    // colour.
    const auto few_colours = [&](std::size_t first, std::size_t end) {
        for (std::size_t y = first; y < end;) {
            std::optional<pixmap::ColourTable> table = fresh_table();
            std::size_t band_end = y;
            while (band_end < end) {
                const std::size_t to = std::min(end, band_end + group);
                if (!count(*table, y, band_end, to)) break;
                band_end = to;
            }
            if (band_end == y) {
                const std::size_t to = std::min(end, y + group);
                direct(y, to);
                y = to;
                continue;
            }
            if (band_end < end) {  // counted again without the rows that did not fit
                table = fresh_table();
                count(*table, y, y, band_end);
            }
            bands.push_back({y, band_end, std::move(table), {}});
            y = band_end;
        }
    };
    std::size_t next = 0;
    for (const auto& [from, to] : crossed) {
        if (to <= next) continue;
        const std::size_t start = std::max(from, next);
        if (start > next) few_colours(next, start);
        few_colours(start, to);
        next = to;
    }
    if (next < rows) few_colours(next, rows);
    for (Band& band : bands) {
        band.plan = plan_raster(band.palette ? band.palette->size() : kAnyNumberOfColours, image_.maxval, cols,
                                static_cast<std::int32_t>(band.end - band.first), settings_.full_palette);
    }
    return bands;
}

// A page stopped part way (the job cancelled) still ends its raster
// graphics, so that the job can be closed after it.
void PageWriter::write() {
    for (std::size_t i = 0; i < photo_blocks_.size(); ++i) write_photo_block(i);
    for (Band& band : bands_) write_band(band);
}

void PageWriter::write_band(Band& band) {
    PageSettings head = settings_;
    if (band.first > 0 && head.placement) {  // bands are made on placed pages only
        head.placement->y += static_cast<std::int32_t>(band.first * 300 / static_cast<std::size_t>(settings_.resolution));
    }
    write_header(out_, head, band.plan, band.palette ? band.palette->colours() : image_.colours);
    write_start_raster(out_, head);
    try {
        write_rows(band);
    } catch (const base::Failure&) {
        if (stop_.requested()) write_blank_rest(band);
        encoder_.end_raster();
        throw;
    }
    encoder_.end_raster();
}

// Sent rows [band.first, band.end): the image's rows, or at a fraction of
// its resolution each from `reduction` of them.
void PageWriter::write_rows(Band& band) {
    const auto r = static_cast<std::size_t>(settings_.reduction);
    const auto cols = static_cast<std::size_t>(plan_.cols);
    const auto skip = static_cast<std::size_t>(settings_.skip_columns);
    std::optional<DirectColourPacker> direct;
    if (r == 1 && !plan_.uses_palette() && !image_.holds_samples) direct.emplace(plan_, image_.colours);
    for (rows_sent_ = band.first; rows_sent_ < band.end; ++rows_sent_) {
        const std::size_t i = rows_sent_;
        stop_.check();
        if (i > band.first && sent_row_repeats(i)) {
            encoder_.repeat_row();
            continue;
        }
        std::size_t n;
        if (band.palette) {
            rest_row(i, band_samples_.data());
            if (!index_runs(*band.palette, band_samples_.data(), cols, reduced_indices_.data())) {
                throw std::logic_error("a colour of a band not counted");
            }
            n = pack_index_row(reduced_indices_.data(), cols, band.plan.index_bits, encoder_.row_buffer());
        } else if (image_.holds_samples) {  // direct colour, 8 bits a primary
            n = 3 * cols;
            rest_row(i, encoder_.row_buffer());
        } else if (r > 1) {
            n = pack_reduced_row(r * i);
        } else if (direct) {
            n = direct->pack_row(image_.indices(i) + skip, cols, encoder_.row_buffer());
        } else {
            n = pack_index_row(image_.indices(i) + skip, cols, plan_.index_bits, encoder_.row_buffer());
        }
        encoder_.send_row(n);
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
    return average_cells(first, skip, cols, r, settings_.keep_strokes, encoder_.row_buffer());
}

// Each pixel of a reduced row of direct colour: the average of the
// image's `r` x `r` pixels from row `first` and column `from` on (the last
// column and row standing in for those past them), rounded; a stroke's
// darkest pixel where strokes are kept.
std::size_t PageWriter::average_cells(std::size_t first, std::size_t from, std::size_t cols, std::size_t r,
                                      bool keep_strokes, std::uint8_t* out, const StrokeMask* under) const {
    const auto last_col = static_cast<std::size_t>(image_.cols) - 1;
    const auto last_row = static_cast<std::size_t>(image_.rows) - 1;
    const auto rgb = [&](std::size_t y, std::size_t x) {
        if (image_.holds_samples) {
            const std::uint8_t* p = image_.samples(y) + 3 * x;
            return pixmap::pack_rgb(p[0], p[1], p[2]);
        }
        return image_.colours[image_.indices(y)[x]];
    };
    // A photograph's 2 x 2 cells of samples, none of whose pixels is a
    // stroke's: the four summed straight from the two rows (the same
    // rounding as below, n being 4).
    const std::size_t y0 = std::min(first, last_row), y1 = std::min(first + 1, last_row);
    const bool quick = r == 2 && image_.holds_samples && !keep_strokes;
    const std::uint8_t* const upper = quick ? image_.samples(y0) : nullptr;
    const std::uint8_t* const lower = quick ? image_.samples(y1) : nullptr;
    // Cell x of a photograph's two rows, into `cell` (the last column
    // standing in for one past it).
    const auto average_of_cell = [&](std::size_t x, std::uint8_t* cell) {
        const std::size_t x0 = std::min(from + 2 * x, last_col), x1 = std::min(from + 2 * x + 1, last_col);
        for (std::size_t k = 0; k < 3; ++k) {
            cell[k] = static_cast<std::uint8_t>(
                (unsigned{upper[3 * x0 + k]} + upper[3 * x1 + k] + lower[3 * x0 + k] + lower[3 * x1 + k] + 2) / 4);
        }
    };
    if (quick && (under == nullptr || !under->any_in_rows(static_cast<std::int64_t>(y0), static_cast<std::int64_t>(y1) + 1))) {
        // No stroke in the two rows: every cell summed, those whole within
        // the image first, without a bound a pixel.
        const std::size_t whole = from + 1 <= last_col ? std::min(cols, (last_col - from + 1) / 2) : 0;
        // 64 cells at a time: the two rows' bytes summed, then each cell's
        // two pixels.
        for (std::size_t at = 0; at < whole; at += 64) {
            const std::size_t n = std::min<std::size_t>(64, whole - at);
            const std::uint8_t* a = upper + 3 * (from + 2 * at);
            const std::uint8_t* b = lower + 3 * (from + 2 * at);
            std::uint16_t sums[6 * 64];
            for (std::size_t i = 0; i < 6 * n; ++i) sums[i] = static_cast<std::uint16_t>(a[i] + b[i]);
            std::uint8_t* o = out + 3 * at;
            for (std::size_t x = 0; x < n; ++x) {
                for (std::size_t k = 0; k < 3; ++k) {
                    o[3 * x + k] = static_cast<std::uint8_t>((sums[6 * x + k] + sums[6 * x + k + 3] + 2) >> 2);
                }
            }
        }
        for (std::size_t x = whole; x < cols; ++x) average_of_cell(x, out + 3 * x);
        return 3 * cols;
    }
    std::uint64_t marks = 0;  // of the two rows, 32 cells from a multiple of 32 on: a pair of bits a cell
    for (std::size_t x = 0; x < cols; ++x) {
        if (quick) {
            if (x % 32 == 0 && under != nullptr) {
                const auto at = static_cast<std::int64_t>(from + 2 * x);
                marks = under->word_at(y0, at) | under->word_at(y1, at);  // none past the box or the image
            }
            const bool marked = (marks >> (2 * (x % 32)) & 3) != 0;
            if (!marked) {
                average_of_cell(x, out);
                out += 3;
                continue;
            }
        }
        unsigned n = 0, red = 0, green = 0, blue = 0;
        pixmap::Rgb darkest = 0;
        std::uint32_t most = 0;  // darkness
        unsigned low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
        for (std::size_t dy = 0; dy < r; ++dy) {
            for (std::size_t dx = 0; dx < r; ++dx) {
                const std::size_t px = std::min(from + r * x + dx, last_col), py = std::min(first + dy, last_row);
                if (under != nullptr && under->at(px, py)) continue;
                const pixmap::Rgb c = rgb(py, px);
                ++n;
                const unsigned primaries[3] = {pixmap::red_of(c), pixmap::green_of(c), pixmap::blue_of(c)};
                red += primaries[0];
                green += primaries[1];
                blue += primaries[2];
                if (!keep_strokes) continue;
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
        const auto stroke = [&] {
            return high[0] - low[0] >= kCellContrast || high[1] - low[1] >= kCellContrast ||
                   high[2] - low[2] >= kCellContrast;
        };
        if (keep_strokes && stroke()) {
            *out++ = static_cast<std::uint8_t>(pixmap::red_of(darkest));
            *out++ = static_cast<std::uint8_t>(pixmap::green_of(darkest));
            *out++ = static_cast<std::uint8_t>(pixmap::blue_of(darkest));
            continue;
        }
        // A cell all strokes is white here: the strokes over it cover it.
        if (n == 0) {
            out = std::fill_n(out, 3, std::uint8_t{255});
            continue;
        }
        *out++ = static_cast<std::uint8_t>((red + n / 2) / n);
        *out++ = static_cast<std::uint8_t>((green + n / 2) / n);
        *out++ = static_cast<std::uint8_t>((blue + n / 2) / n);
    }
    return 3 * cols;
}

// Each pixel of a reduced row of an image scaled up: the first of its
// `r` x `r` pixels from row `first` and column `from` on.
std::size_t PageWriter::sample_cells(std::size_t first, std::size_t from, std::size_t cols, std::size_t r,
                                     std::uint8_t* out) const {
    const std::uint8_t* row = image_.samples(first) + 3 * from;
    for (std::size_t x = 0; x < cols; ++x) std::memcpy(out + 3 * x, row + 3 * r * x, 3);
    return 3 * cols;
}

// A photograph's block: placed at its corner, at its resolution, its rows
// each its cells' averages; stopped part way, the rest of it blank.
void PageWriter::write_photo_block(std::size_t i) {
    const PageSettings::PhotoBlock& b = settings_.photo_blocks[i];
    PhotoBlockOut& block = photo_blocks_[i];
    PageSettings head = settings_;
    head.placement = Placement{{}, b.x, b.y};
    head.resolution = settings_.resolution * settings_.reduction / settings_.photo_reduction;
    head.xshift = head.yshift = 0;
    write_header(out_, head, block.plan, {});
    write_start_raster(out_, head);
    const auto r = static_cast<std::size_t>(settings_.photo_reduction);
    const auto rows = static_cast<std::size_t>(block.plan.rows);
    const auto top = static_cast<std::size_t>(b.pixels.y), bottom = top + static_cast<std::size_t>(b.pixels.rows);
    std::size_t sent = 0;
    try {
        for (; sent < rows; ++sent) {
            stop_.check();
            const std::size_t first = top + r * sent, last = std::min(first + r, bottom) - 1;
            bool repeats = sent > 0;
            for (std::size_t y = first + 1 - r; repeats && y <= last; ++y) repeats = image_.repeats_previous(y);
            if (repeats) {
                block.encoder.repeat_row();
                continue;
            }
            const auto from = static_cast<std::size_t>(b.pixels.x), cols = static_cast<std::size_t>(block.plan.cols);
            if (b.sampled) {
                block.encoder.send_row(sample_cells(first, from, cols, r, block.encoder.row_buffer()));
                continue;
            }
            block.encoder.send_row(average_cells(first, from, cols, r, false, block.encoder.row_buffer(),
                                                 block.strokes.empty() ? nullptr : &block.strokes));
        }
    } catch (const base::Failure&) {
        if (stop_.requested() && sent < rows) {
            std::memset(block.encoder.row_buffer(), 255, block.plan.row_bytes);
            block.encoder.send_row(block.plan.row_bytes);
            for (std::size_t y = sent + 1; y < rows; ++y) block.encoder.repeat_row();
        }
        block.encoder.end_raster();
        throw;
    }
    block.encoder.end_raster();
}

// A row of the rest of the page, from the image's row `y` on at
// 1/`r` of its resolution, white where a photograph's block covers it
// (columns as sent, after those dropped). Photographs' blocks are made of
// whole tiles, which whole cells make up.
void PageWriter::blank_photographs(std::size_t y, std::size_t r, std::uint8_t* row) const {
    const auto skip = static_cast<std::int64_t>(settings_.skip_columns);
    const auto cols = static_cast<std::int64_t>(sent_cols());
    const auto cell = static_cast<std::int64_t>(r);
    for (std::size_t i = 0; i < photo_blocks_.size(); ++i) {
        const PageSettings::PhotoBlock& b = settings_.photo_blocks[i];
        if (static_cast<std::int64_t>(y) < b.pixels.y || static_cast<std::int64_t>(y) >= b.pixels.y + b.pixels.rows) {
            continue;
        }
        const std::int64_t from = std::max<std::int64_t>(b.pixels.x / cell - skip, 0);
        const std::int64_t to = std::min<std::int64_t>((b.pixels.x + b.pixels.cols + cell - 1) / cell - skip, cols);
        if (to <= from) continue;
        // Strokes over the photograph stay, at the page's resolution (a
        // reduced page's cells that hold one), white ones covering it.
        const StrokeMask& strokes = photo_blocks_[i].strokes;
        // No stroke in these rows: the block's columns white at once.
        if (strokes.empty() ||
            !strokes.any_in_rows(static_cast<std::int64_t>(y), static_cast<std::int64_t>(y) + cell)) {
            std::memset(row + 3 * from, 255, static_cast<std::size_t>(3 * (to - from)));
            continue;
        }
        if (cell == 1) {  // the row's own marks, 64 pixels at a time
            for (std::int64_t x = from; x < to; x += 64) {
                const std::int64_t n = std::min<std::int64_t>(64, to - x);
                const std::uint64_t marks = strokes.word_at(y, x + skip);
                std::uint8_t* p = row + 3 * x;
                if (marks == 0) {
                    std::memset(p, 255, static_cast<std::size_t>(3 * n));
                    continue;
                }
                // Run by run: the unmarked white, the marked kept (white
                // ones covering).
                const std::uint64_t in_row = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
                for (std::int64_t k = 0; k < n;) {
                    const std::uint64_t ahead = marks >> k;
                    if ((ahead & 1) == 0) {
                        const std::int64_t run =
                            std::min<std::int64_t>(n - k, std::countr_zero(ahead | ~(in_row >> k)));
                        std::memset(p + 3 * k, 255, static_cast<std::size_t>(3 * run));
                        k += run;
                        continue;
                    }
                    std::uint8_t* q = p + 3 * k;
                    if (q[0] == 255 && q[1] == 255 && q[2] == 255) std::memset(q, kCoveringWhite, 3);
                    ++k;
                }
            }
            continue;
        }
        for (std::int64_t x = from; x < to; ++x) cover_with_strokes(strokes, y, (x + skip) * cell, cell, row + 3 * x);
    }
}

// A cell of a reduced page over a photograph: its strokes' darkest pixel,
// covering white where they are all white; white (nothing printed over the
// photograph's block) where it has none. Its photograph's pixels are the
// block's, beneath it.
void PageWriter::cover_with_strokes(const StrokeMask& strokes, std::size_t y, std::int64_t x, std::int64_t cell,
                                    std::uint8_t* out) const {
    const PixelBox& box = strokes.box;
    bool any = false;
    std::uint32_t most = 0;
    const std::uint8_t* darkest = nullptr;
    const std::int64_t rows_end = std::min<std::int64_t>(static_cast<std::int64_t>(y) + cell, box.y + box.rows);
    const std::int64_t cols_end = std::min<std::int64_t>(x + cell, box.x + box.cols);
    for (std::int64_t py = std::max<std::int64_t>(static_cast<std::int64_t>(y), box.y); py < rows_end; ++py) {
        for (std::int64_t px = std::max<std::int64_t>(x, box.x); px < cols_end; ++px) {
            if (!strokes.at(static_cast<std::size_t>(px), static_cast<std::size_t>(py))) continue;
            const std::uint8_t* p = image_.samples(static_cast<std::size_t>(py)) + 3 * px;
            const std::uint32_t d = darkness_of(pixmap::pack_rgb(p[0], p[1], p[2]));
            if (!any || d > most) {
                most = d;
                darkest = p;
            }
            any = true;
        }
    }
    if (!any) {
        std::memset(out, 255, 3);
    } else if (most == 0) {
        std::memset(out, kCoveringWhite, 3);
    } else {
        std::memcpy(out, darkest, 3);
    }
}

void PageWriter::write_blank_rest(const Band& band) {
    if (rows_sent_ >= band.end) return;
    encoder_.send_row(pack_blank_row(band));
    for (std::size_t y = rows_sent_ + 1; y < band.end; ++y) encoder_.repeat_row();
}

// White is every primary at the white reference. A palette without white
// has its lightest colour stand for it.
std::size_t PageWriter::pack_blank_row(const Band& band) {
    const auto cols = static_cast<std::size_t>(plan_.cols);
    const pixmap::Rgb white = pixmap::pack_rgb(image_.maxval, image_.maxval, image_.maxval);
    std::uint8_t* row = encoder_.row_buffer();
    if (band.palette) {  // white is its first colour
        const std::vector<std::uint16_t> indices(cols, 0);
        return pack_index_row(indices.data(), cols, band.plan.index_bits, row);
    }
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
