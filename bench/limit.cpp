// The limit pclraster's default job is held to: the same job of a raw PPM
// of 8-bit samples (at most 1024 colours) written the shortest way there
// is, with the program's own colour table, job commands and row encoder, so
// that what is left between the two is pclraster's reading and holding.
// The file is read 256 KiB at a time into memory that starts on a page,
// each row looked at where it lies: a palette's image once, its rows held
// as indices (a row that repeats the one before, once); an image of more
// colours twice, once to count them (each colour a bit, past a palette's)
// and once to send its samples as they are, nothing held.
//
// With -pcl5c, the same for pclraster -pcl5c: the page's settings from the
// program's own planning, and an image of any number of colours, counted
// only as far as the job needs (past a palette's, it is direct colour).
//
//   limit [-pcl5c] FILE > job   (bench/run.sh sets its time beside
//                                pclraster's, and checks the two jobs are
//                                the same bytes)
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/mapped_memory.hpp"
#include "base/output.hpp"
#include "base/sink.hpp"
#include "cli/convert.hpp"
#include "cli/options.hpp"
#include "pcl/job_commands.hpp"
#include "pcl/page_request.hpp"
#include "pcl/page_settings.hpp"
#include "pcl/raster_plan.hpp"
#include "pcl/row_encoder.hpp"
#include "pcl/row_packer.hpp"
#include "pixmap/colour_table.hpp"

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 18;
constexpr int kMostColours = pixmap::ColourTable::kMaxCapacity;

struct Free {
    void operator()(void* p) const { std::free(p); }
};

// The file's rows from an offset on, a chunk at a time into memory on a
// page: each where it lies in the chunk, or copied whole where it runs over
// into the next.
class Rows {
public:
    Rows(int fd, off_t from, std::size_t row_bytes)
        : fd_(fd),
          row_bytes_(row_bytes),
          buffer_(static_cast<std::uint8_t*>(std::aligned_alloc(4096, kChunk))),
          row_(row_bytes + 1),
          kept_(row_bytes + 1) {
        if (lseek(fd_, from, SEEK_SET) != from) std::exit(1);
    }
    // The next row, with a byte to spare after it; null at the end. The
    // row before stays where previous() says until the next call.
    const std::uint8_t* next() {
        previous_ = last_;
        if (end_ - at_ > row_bytes_) {  // whole, and a byte after it
            last_ = buffer_.get() + at_;
            at_ += row_bytes_;
            return last_;
        }
        // The row before, where it lies in the chunk, is kept before the
        // chunk is read over.
        if (previous_ != nullptr && previous_ != row_.data()) {
            std::memcpy(kept_.data(), previous_, row_bytes_);
            previous_ = kept_.data();
        }
        last_ = row_.data();
        if (previous_ == row_.data()) {
            std::swap(row_, kept_);
            previous_ = kept_.data();
            last_ = row_.data();
        }
        for (std::size_t n = 0; n < row_bytes_;) {
            if (at_ == end_ && !fill()) return nullptr;
            const std::size_t k = std::min(row_bytes_ - n, end_ - at_);
            std::memcpy(row_.data() + n, buffer_.get() + at_, k);
            at_ += k;
            n += k;
        }
        return row_.data();
    }
    const std::uint8_t* previous() const { return previous_; }

private:
    bool fill() {
        const ssize_t got = read(fd_, buffer_.get(), kChunk);
        if (got <= 0) return false;
        at_ = 0;
        end_ = static_cast<std::size_t>(got);
        return true;
    }
    int fd_;
    std::size_t row_bytes_;
    std::unique_ptr<std::uint8_t, Free> buffer_;
    std::vector<std::uint8_t> row_;   // a row that runs over into the next chunk
    std::vector<std::uint8_t> kept_;  // the row before it
    const std::uint8_t* last_ = nullptr;
    const std::uint8_t* previous_ = nullptr;
    std::size_t at_ = 0, end_ = 0;
};

// "P6 <cols> <rows> 255" and one white-space byte, without comments (as the
// bench's images are): the size, and where the samples start.
bool read_header(int fd, long& cols, long& rows, off_t& data) {
    char text[64] = {};
    if (pread(fd, text, sizeof text - 1, 0) < 16) return false;
    int used = 0;
    long maxval = 0;
    if (std::sscanf(text, "P6 %ld %ld %ld%n", &cols, &rows, &maxval, &used) != 3 || maxval != 255) return false;
    data = used + 1;
    return cols > 0 && rows > 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool profile = argc == 3 && std::strcmp(argv[1], "-pcl5c") == 0;
    if (argc != 2 && !profile) {
        std::fputs("usage: limit [-pcl5c] FILE\n", stderr);
        return 2;
    }
    const int fd = open(argv[argc - 1], O_RDONLY);
    long cols = 0, rows = 0;
    off_t data = 0;
    if (fd < 0 || !read_header(fd, cols, rows, data)) {
        std::fputs("limit: not a raw PPM of 8-bit samples\n", stderr);
        return 1;
    }
    const auto width = static_cast<std::size_t>(cols), row_bytes = 3 * width;
    const std::vector<std::string> options = profile ? std::vector<std::string>{"-pcl5c"} : std::vector<std::string>{};
    const pcl::PageRequest request = cli::request_of(cli::parse_command_line(options).settings);
    const pcl::PageSettings settings =
        pcl::page_settings(request, static_cast<std::int32_t>(cols), static_cast<std::int32_t>(rows));
    const int palette = pcl::largest_palette(settings.full_palette);
    const auto skip = static_cast<std::size_t>(settings.skip_columns);
    pixmap::ColourTable table(kMostColours);
    // The indices of each row unlike the row before (while a palette holds
    // the colours), and which of the rows unlike the row before each row is.
    // Room for every row, from the kernel in huge pages, as pclraster takes it.
    base::MappedMemory room(static_cast<std::size_t>(rows) * width * sizeof(std::uint16_t));
    auto* const held = static_cast<std::uint16_t*>(room.data());
    std::size_t held_rows = 0;
    std::vector<std::size_t> stored(static_cast<std::size_t>(rows));
    std::optional<pixmap::ColourSet> all_colours;
    bool direct = false;  // under the profile: past a palette, whatever the number of colours
    {
        Rows in(fd, data, row_bytes);
        for (long y = 0; y < rows; ++y) {
            const std::uint8_t* row = in.next();
            if (row == nullptr) return 1;
            if (y > 0 && std::memcmp(row, in.previous(), row_bytes) == 0) {
                stored[static_cast<std::size_t>(y)] = stored[static_cast<std::size_t>(y - 1)];
                continue;
            }
            stored[static_cast<std::size_t>(y)] = held_rows;
            if (direct) {
                // nothing to count
            } else if (all_colours) {  // past a palette's: every colour one bit, counted at the end
                all_colours->add_row(row, width);
            } else {
                const bool fits = table.index_row(row, width, held + held_rows * width);
                if (profile) {
                    direct = !fits || table.size() > palette;
                } else if (!fits) {
                    return 1;
                } else if (table.size() > palette) {
                    all_colours.emplace();
                    for (const pixmap::Rgb c : table.colours()) all_colours->add(c);
                }
            }
            ++held_rows;
        }
    }
    base::FdSink sink(1);
    base::Output out(sink);
    const std::vector<pixmap::Rgb>& colours = table.colours();
    const int count = direct ? kMostColours + 1 : all_colours ? all_colours->count() : table.size();
    if (count > kMostColours && !profile) return 1;
    const auto sent = static_cast<std::int32_t>(cols) - settings.skip_columns;
    const pcl::RasterPlan plan =
        pcl::plan_raster(count, 255, sent, static_cast<std::int32_t>(rows), settings.full_palette);
    if (request.printer->wraps_job) pcl::write_profile_start(out, settings);
    if (settings.placement) pcl::write_sheet(out, settings.placement->paper, settings.handling);
    pcl::write_header(out, settings, plan, colours);
    pcl::write_start_raster(out, settings);
    pcl::RowEncoder encoder(out, plan.row_bytes, settings.compression_methods, settings.skip_blank_rows);
    if (plan.uses_palette()) {
        for (std::size_t y = 0; y < static_cast<std::size_t>(rows); ++y) {
            if (y > 0 && stored[y] == stored[y - 1]) {
                encoder.repeat_row();
                continue;
            }
            encoder.send_row(pcl::pack_index_row(held + stored[y] * width + skip, width - skip, plan.index_bits,
                                                 encoder.row_buffer()));
        }
    } else {
        Rows in(fd, data, row_bytes);
        for (std::size_t y = 0; y < static_cast<std::size_t>(rows); ++y) {
            const std::uint8_t* row = in.next();
            if (row == nullptr) return 1;
            if (y > 0 && stored[y] == stored[y - 1]) {
                encoder.repeat_row();
                continue;
            }
            std::memcpy(encoder.row_buffer(), row + 3 * skip, row_bytes - 3 * skip);
            encoder.send_row(row_bytes - 3 * skip);
        }
    }
    encoder.end_raster();
    if (request.printer->wraps_job) {
        pcl::write_form_feed(out);
        pcl::write_profile_end(out);
    }
    out.flush();
    return 0;
}
