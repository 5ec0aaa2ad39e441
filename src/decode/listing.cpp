/*
 * Lists a job by letting the raster decoder report each command to a sink that formats it as a
 * line of text and puts it out at once. The summary comes from the totals the decoder returns, so
 * it can only follow the last line. A full listing decodes the job twice, first with a sink that
 * writes nothing.
 */
#include "decode/listing.hpp"

#include <string>

#include "decode/raster_decoder.hpp"
#include "decode/words.hpp"

namespace decode {

namespace {

// Each command as one line, written as it comes.
class Lister : public RasterSink {
public:
    explicit Lister(base::Output& out) : out_(out) {}
    void command(const Command& c, const CommandWords& words) override {
        line_.clear();
        const std::string offset = std::to_string(c.offset);
        // Right-aligns the offset in 8 columns: 1234 gets four spaces. The test also keeps the
        // unsigned subtraction from wrapping for longer offsets.
        if (offset.size() < 8) line_.append(8 - offset.size(), ' ');
        line_ += offset;
        line_ += "  ";
        const std::size_t start = line_.size();
        c.append_readable(line_);
        // Pads only the command's own text, measured from `start`; a longer one pushes its words
        // to the right.
        if (line_.size() - start < 24) line_.append(24 - (line_.size() - start), ' ');
        line_ += "  ";
        words.append_to(line_);
        if (filled_ != 0) {
            say(line_, {"; ", std::to_string(filled_), " rows not sent, filled with zeros"});
            // Cleared so that the note appears on this one line and not on those after it.
            filled_ = 0;
        }
        line_ += '\n';
        out_.put(line_);
    }
    // Told while the command that ends the block is applied, before its line.
    void rows_filled(const RasterImage&, std::size_t count) override { filled_ = count; }

private:
    base::Output& out_;
    std::string line_;
    std::size_t filled_ = 0;
};

}  // namespace

void check_listing(std::span<const std::uint8_t> job, JobProgress* progress) {
    RasterSink nothing;
    // The totals are dropped, so ending inside raster graphics is no refusal here; failures raised
    // by the decoder itself still pass through.
    decode_raster(job, nothing, progress);
}

void write_listing(std::span<const std::uint8_t> job, base::Output& out, JobProgress* progress) {
    Lister lister(out);
    const RasterTotals totals = decode_raster(job, lister, progress);
    std::string summary;
    say(summary,
        {"rows ", std::to_string(totals.rows), ", raster data ", std::to_string(totals.bytes_before_compression),
         " bytes before compression, ", std::to_string(totals.bytes_after_compression), " bytes after"});
    if (totals.rows_filled != 0) say(summary, {"; ", std::to_string(totals.rows_filled), " rows filled with zeros"});
    summary += '\n';
    out.put(summary);
}

void list_commands(std::span<const std::uint8_t> job, base::Output& out, JobProgress* progress) {
    check_listing(job, progress);
    write_listing(job, out, progress);
}

}  // namespace decode
