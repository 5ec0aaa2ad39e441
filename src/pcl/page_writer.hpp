// One counted image as one page of a job: header, rows and end of raster
// graphics, through the same plan and packers whatever reads the image.
// Everything that can refuse the page (its row buffers) is settled when the
// writer is made, before any byte of the page goes out. Columns the page
// drops (left of the printer's logical page) are not sent. A page whose
// photographs go in blocks of their own sends the rest of it in bands of
// rows, each in a palette where one holds its colours.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/output.hpp"
#include "base/stop.hpp"
#include "pcl/page_settings.hpp"
#include "pcl/raster_plan.hpp"
#include "pcl/row_encoder.hpp"
#include "pixmap/colour_table.hpp"
#include "pixmap/image.hpp"

namespace pcl {

class PageWriter {
public:
    // The image's colours are counted and within what the job can carry.
    // The rows stop part way when `stop` asks.
    PageWriter(base::Output& out, const PageSettings& settings, const pixmap::Image& image,
               const base::StopToken& stop);
    void write();

private:
    struct Band;
    void write_band(Band& band);
    void write_rows(Band& band);
    // A row of a page of indices sent at a fraction of its resolution, from
    // `reduction` of the image's rows from `first` on.
    std::size_t pack_reduced_row(std::size_t first);
    // A page stopped part way: the rows not sent yet go as blank rows (white
    // where the page can say white), the cheapest way the printer takes, so
    // that the printer does not fill the rest of the page's height with
    // zeros, which in direct colour is black.
    void write_blank_rest(const Band& band);
    // A row that prints nothing into the encoder's buffer; its bytes.
    std::size_t pack_blank_row(const Band& band);
    // `under`: a photograph's cells, of its pixels that are not strokes over
    // it, which go at the page's resolution.
    std::size_t average_cells(std::size_t first, std::size_t from, std::size_t cols, std::size_t r, bool keep_strokes,
                              std::uint8_t* out, const StrokeMask* under = nullptr) const;
    std::size_t sample_cells(std::size_t first, std::size_t from, std::size_t cols, std::size_t r,
                             std::uint8_t* out) const;
    // The photographs' blocks of a page that sends them on their own, and
    // the rest of the page white where they are.
    void write_photo_block(std::size_t i);
    void blank_photographs(std::size_t y, std::size_t r, std::uint8_t* row) const;
    void cover_with_strokes(const StrokeMask& strokes, std::size_t y, std::int64_t x, std::int64_t cell,
                            std::uint8_t* out) const;

    struct PhotoBlockOut {
        RasterPlan plan;
        RowEncoder encoder;
        StrokeMask strokes;  // none where the rest of the page is reduced too
    };
    static std::vector<PhotoBlockOut> photo_blocks_of(base::Output& out, const PageSettings& settings,
                                                      const pixmap::Image& image);
    // The columns each row sends.
    std::size_t sent_cols() const;
    // Sent row `i` of a page of samples (at its resolution or a fraction of
    // it), white where its photographs' blocks are, into `out`
    // (3 * sent_cols() bytes, and one to spare).
    void rest_row(std::size_t i, std::uint8_t* out) const;
    void copy_around_photographs(std::size_t y, const std::uint8_t* row, std::uint8_t* out) const;
    bool sent_row_repeats(std::size_t i) const;
    // Rows [first, end) of the page, a raster of their own: in a palette of
    // their colours, or as the page is planned.
    struct Band {
        std::size_t first = 0;
        std::size_t end = 0;
        std::optional<pixmap::ColourTable> palette;
        RasterPlan plan;
    };
    std::vector<Band> bands_of() const;

    base::Output& out_;
    PageSettings settings_;
    const pixmap::Image& image_;
    const base::StopToken& stop_;
    std::vector<PhotoBlockOut> photo_blocks_;
    std::vector<char> row_changes_blanking_;  // per row: a photograph's block starts or ends there
    RasterPlan plan_;
    std::vector<Band> bands_;  // one, the whole page, but on a page of photographs
    RowEncoder encoder_;
    std::size_t rows_sent_ = 0;
    std::vector<std::uint16_t> reduced_indices_;  // a reduced row's palette indices
    std::vector<std::uint32_t> darkness_;         // per palette entry: how dark it prints
    std::vector<std::uint8_t> band_samples_;      // a row's samples, on its way to a band's palette
};

}  // namespace pcl
