// Fuzz target: any bytes as a job for pcldecode. Listing and decoding must
// refuse a malformed job with a Failure and never read or write out of
// bounds; a job the check passes is written as a sequence of complete PPM
// images whose headers match their data (a job it refuses is written not at
// all, since writing starts only after the check), and as whole sheets.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/failure.hpp"
#include "decode/images.hpp"
#include "decode/listing.hpp"
#include "decode/sheets.hpp"
#include "support/memory_streams.hpp"

namespace {

// Reads a decimal number and the one whitespace byte after it.
bool number(const std::string& out, std::size_t& at, std::size_t& value) {
    value = 0;
    const std::size_t start = at;
    while (at < out.size() && out[at] >= '0' && out[at] <= '9' && at - start < 10)
        value = value * 10 + static_cast<std::size_t>(out[at++] - '0');
    return at > start && at < out.size() && (out[at] == ' ' || out[at] == '\n') && ++at;
}

// Whether the bytes are one or more whole "P6" images, back to back.
bool complete_images(const std::string& out) {
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t cols, rows, maxval;
        if (out.size() - at < 3 || out[at] != 'P' || out[at + 1] != '6' || out[at + 2] != '\n') return false;
        at += 3;
        if (!number(out, at, cols) || !number(out, at, rows) || !number(out, at, maxval)) return false;
        if (cols == 0 || rows == 0 || maxval == 0 || maxval > 65535) return false;
        const std::size_t bytes = cols * rows * 3 * (maxval > 255 ? 2 : 1);
        if (out.size() - at < bytes) return false;
        at += bytes;
    }
    return !out.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> job(data, size);
    std::vector<decode::Page> pages;
    bool listed = true;
    try {
        decode::check_listing(job);
    } catch (const base::Failure&) {
        listed = false;
    }
    if (listed) {
        // A job the listing's check passes is listed whole.
        test_support::CapturedOutput listing;
        decode::write_listing(job, listing.output());  // a Failure here is a fault: nothing catches it
    }
    try {
        pages = decode::find_pages(job);
    } catch (const base::Failure&) {
        return 0;
    }
    // A job the check passes is written whole, unless its images are too
    // large to be worth holding in a fuzzing run.
    std::size_t bytes = 0;
    for (const decode::Page& page : pages) {
        bytes += static_cast<std::size_t>(page.cols) * static_cast<std::size_t>(page.rows) * 6;
    }
    if (bytes > (std::size_t{8} << 20)) return 0;
    test_support::CapturedOutput out;
    decode::write_images(job, pages, out.output());  // a Failure here is a fault: nothing catches it
    const std::string images = out.bytes();
    if (!complete_images(images)) __builtin_trap();
    // Its sheets too, small ones: at least one, each whole.
    test_support::CapturedOutput sheets;
    decode::write_sheets(job, 10, sheets.output());  // a Failure here is a fault
    if (!complete_images(sheets.bytes())) __builtin_trap();
    return 0;
}
