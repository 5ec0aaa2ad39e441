#include "decode/sheets.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "base/present.hpp"
#include "decode/pixels.hpp"
#include "decode/raster_decoder.hpp"
#include "decode/words.hpp"

namespace decode {

namespace {

// PCL units: 300 an inch. Decipoints: 720.
constexpr double kUnitsPerInch = 300;
constexpr double kDecipointsPerInch = 720;
// After a reset: the top margin 1/2 inch, the cursor on the first line
// (0.622 inch down, as measured on a PCL 5c interpreter), 6 lines an inch.
constexpr double kDefaultTopMargin = 150;
constexpr double kFirstLine = 37;
constexpr double kLineUnits = 50;
// A custom sheet larger than 17 inches either way (the largest the printers
// take) is none: it keeps the sheet before, so that a job cannot ask for
// a sheet that fills memory.
constexpr double kLargestSheet = 17 * kDecipointsPerInch;

bool is_relative(const Parameter& p) { return !p.value.empty() && (p.value[0] == '+' || p.value[0] == '-'); }

// The sheets of a job, painted as its commands and rows come.
class SheetPainter : public RasterSink {
public:
    SheetPainter(int dpi, ImageTarget& target) : dpi_(dpi), target_(target) { reset(); }

    bool wants_rows() const override { return true; }

    void command(const Command& c, const CommandWords&) override {
        if (c.kind == Command::Kind::form_feed) {
            eject();
            return;
        }
        if (c.is_printer_reset()) {
            eject();
            reset();
            return;
        }
        for (const Parameter& p : c.parameters) apply(c, p);
    }

    void row(const RasterImage& image, std::span<const std::uint8_t> bytes, std::size_t index, bool repeats) override {
        if (index == 0) begin_block(image);
        if (!repeats) to_bytes(base::present(expander_, "a row before its block").expand(bytes));
        paint_row(index);
    }

    void end_image(const RasterImage&, std::size_t rows) override {
        // The cursor goes on below the raster.
        y_ = block_y_ + static_cast<double>(rows) * row_height_units_;
        started_ = false;
        in_rows_ = false;
    }

    // The last page, where the job ends without ejecting it.
    void finish() { eject(); }

private:
    void reset() {
        paper_ = base::present(paper_geometry(2), "Letter's geometry");
        custom_width_dp_ = custom_length_dp_ = 0;
        top_margin_ = kDefaultTopMargin;
        x_ = 0;
        y_ = kFirstLine;
        resolution_ = 75;
        width_dp_ = height_dp_ = 0;
        transparent_ = true;
        copies_ = 1;
        started_ = false;
    }

    void apply(const Command& c, const Parameter& p) {
        const char key = p.key();
        const double v = p.number();
        if (c.is_sequence('*', 'p') && (key == 'x' || key == 'y')) {
            double& at = key == 'x' ? x_ : y_;
            at = is_relative(p) ? at + v : v;
        } else if (c.is_sequence('&', 'a') && (key == 'h' || key == 'v')) {
            double& at = key == 'h' ? x_ : y_;
            const double units = v * kUnitsPerInch / kDecipointsPerInch;
            at = is_relative(p) ? at + units : units;
        } else if (c.is_sequence('*', 't')) {
            // As a printer takes them: no resolution below 75 dpi, no
            // destination larger than the largest sheet.
            if (key == 'r' && v > 0) resolution_ = std::max(v, 75.0);
            if (key == 'h') width_dp_ = std::clamp(v, 0.0, kLargestSheet);
            if (key == 'v') height_dp_ = std::clamp(v, 0.0, kLargestSheet);
        } else if (c.is_sequence('*', 'r')) {
            if (key == 'a') start_block_at(static_cast<int>(v));
            if (key == 't') rows_expected_ = static_cast<std::size_t>(std::max(v, 0.0));
            if (key == 'c' || key == 'b') started_ = false;
        } else if (c.is_sequence('*', 'v') && key == 'n') {
            transparent_ = v == 0;
        } else if (c.is_sequence('&', 'l')) {
            if (key == 'a') select_paper(static_cast<int>(v));
            if (key == 'e') {
                top_margin_ = v * kLineUnits;
                y_ = kFirstLine;
            }
            if (key == 'x' && v >= 1) copies_ = static_cast<int>(std::min(v, 999.0));
        } else if (c.is_sequence('&', 'f')) {
            if (key == 'i') custom_width_dp_ = v;
            if (key == 'j') custom_length_dp_ = v;
        }
    }

    void select_paper(int code) {
        if (const std::optional<SheetGeometry> known = paper_geometry(code)) {
            paper_ = *known;
        } else if (code == 101 && custom_width_dp_ > 0 && custom_length_dp_ > 0 && custom_width_dp_ <= kLargestSheet &&
                   custom_length_dp_ <= kLargestSheet) {
            paper_ = {static_cast<int>(std::lround(custom_width_dp_ / 10)),
                      static_cast<int>(std::lround(custom_length_dp_ / 10)), 75};
        }
    }

    // Start Raster Graphics: 0 and 2 at the left graphics margin, 1 and 3
    // at the cursor; 2 and 3 scaled to the destination size.
    void start_block_at(int mode) {
        if (in_rows_) return;  // inside raster graphics: ignored
        started_ = true;
        scaled_ = mode == 2 || mode == 3;
        block_x_ = mode == 1 || mode == 3 ? x_ : 0;
        block_y_ = y_;
    }

    void begin_block(const RasterImage& image) {
        if (!started_) start_block_at(0);  // a transfer starts raster graphics at the margin
        in_rows_ = true;
        if (!has_sheet_) new_sheet();
        maxval_ = std::max<std::uint32_t>(declared_maxval(image), 1);
        expander_.emplace(image, maxval_);
        bytes_.resize(3 * static_cast<std::size_t>(image.width));
        const double dots = dpi_ / kUnitsPerInch;  // sheet pixels a unit
        // Units a raster pixel: by the resolution, or scaled to the
        // destination size (one side given keeps the pixels square).
        double across = kUnitsPerInch / resolution_, down = across;
        if (scaled_) {
            const double per_dp = kUnitsPerInch / kDecipointsPerInch;
            const bool wide = width_dp_ > 0 && image.width > 0, high = height_dp_ > 0 && rows_expected_ > 0;
            if (wide) across = width_dp_ * per_dp / image.width;
            if (high) down = height_dp_ * per_dp / static_cast<double>(rows_expected_);
            if (wide && !high) down = across;
            if (high && !wide) across = down;
        }
        row_height_units_ = down;
        const double left = (paper_.logical_left_dots + block_x_) * dots;
        top_ = (top_margin_ + block_y_) * dots;
        pixel_height_ = down * dots;
        columns_.resize(static_cast<std::size_t>(image.width) + 1);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            columns_[i] = static_cast<std::int64_t>(std::floor(left + static_cast<double>(i) * across * dots + 1e-9));
        }
    }

    void paint_row(std::size_t index) {
        const auto y_from =
            static_cast<std::int64_t>(std::floor(top_ + static_cast<double>(index) * pixel_height_ + 1e-9));
        const auto y_to =
            static_cast<std::int64_t>(std::floor(top_ + static_cast<double>(index + 1) * pixel_height_ + 1e-9));
        const std::size_t pixels = columns_.size() - 1;
        for (std::int64_t y = std::max<std::int64_t>(y_from, 0); y < std::min<std::int64_t>(y_to, rows_); ++y) {
            std::uint8_t* line = sheet_.data() + static_cast<std::size_t>(y) * 3 * static_cast<std::size_t>(cols_);
            for (std::size_t i = 0; i < pixels; ++i) {
                const std::uint8_t* s = bytes_.data() + 3 * i;
                if (transparent_ && s[0] == 255 && s[1] == 255 && s[2] == 255) continue;
                for (std::int64_t x = std::max<std::int64_t>(columns_[i], 0); x < std::min(columns_[i + 1], cols_);
                     ++x) {
                    std::copy(s, s + 3, line + 3 * x);
                }
            }
        }
        painted_ = true;
    }

    // A row's samples as bytes of 0-255 (white 255).
    void to_bytes(std::span<const std::uint8_t> samples) {
        const bool wide = maxval_ > 255;
        for (std::size_t i = 0; i < bytes_.size(); ++i) {
            const std::uint32_t v =
                wide ? static_cast<std::uint32_t>(samples[2 * i] << 8 | samples[2 * i + 1]) : samples[i];
            bytes_[i] =
                maxval_ == 255
                    ? static_cast<std::uint8_t>(v)
                    : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (v * 255 + maxval_ / 2) / maxval_));
        }
    }

    void new_sheet() {
        cols_ = static_cast<std::int64_t>(std::lround(paper_.width_pt * dpi_ / 72.0));
        rows_ = static_cast<std::int64_t>(std::lround(paper_.length_pt * dpi_ / 72.0));
        sheet_.assign(static_cast<std::size_t>(cols_ * rows_ * 3), 255);
        has_sheet_ = true;
        painted_ = false;
    }

    // A sheet printed on is given out, as many times as the printer's
    // copies; the cursor goes to the next sheet's first line.
    void eject() {
        if (has_sheet_ && painted_) {
            for (int copy = 0; copy < copies_; ++copy) {
                target_.begin({static_cast<std::int32_t>(cols_), static_cast<std::int32_t>(rows_), 255}, ++sheets_);
                const auto line = static_cast<std::size_t>(cols_) * 3;
                for (std::int64_t y = 0; y < rows_; ++y) {
                    target_.row({sheet_.data() + static_cast<std::size_t>(y) * line, line});
                }
                target_.end();
            }
        }
        has_sheet_ = false;
        painted_ = false;
        x_ = 0;
        y_ = kFirstLine;
    }

    int dpi_;
    ImageTarget& target_;
    SheetGeometry paper_;
    double custom_width_dp_ = 0, custom_length_dp_ = 0;
    double top_margin_ = kDefaultTopMargin;
    double x_ = 0, y_ = 0;  // the cursor, in units from the logical page's left and the top margin
    double resolution_ = 75;
    double width_dp_ = 0, height_dp_ = 0;
    bool transparent_ = true;
    int copies_ = 1;
    // The raster graphics block being painted.
    bool started_ = false;
    bool in_rows_ = false;
    bool scaled_ = false;
    double block_x_ = 0, block_y_ = 0;
    double row_height_units_ = 0;
    double top_ = 0, pixel_height_ = 0;
    std::size_t rows_expected_ = 0;
    std::uint32_t maxval_ = 255;
    std::vector<std::int64_t> columns_;  // each raster column's first sheet column, and the end
    std::optional<PixelExpander> expander_;
    std::vector<std::uint8_t> bytes_;  // the row's samples, 0-255
    // The sheet being printed.
    std::vector<std::uint8_t> sheet_;
    bool has_sheet_ = false;
    std::int64_t cols_ = 0, rows_ = 0;
    bool painted_ = false;
    int sheets_ = 0;
};

}  // namespace

void write_sheets(std::span<const std::uint8_t> job, int dpi, ImageTarget& target, JobProgress* progress) {
    find_pages(job, progress);  // the whole job checked before anything is written
    SheetPainter painter(dpi, target);
    decode_raster(job, painter, progress);
    painter.finish();
}

void write_sheets(std::span<const std::uint8_t> job, int dpi, base::Output& out, JobProgress* progress) {
    PpmStream ppm(out);
    write_sheets(job, dpi, ppm, progress);
}

}  // namespace decode
