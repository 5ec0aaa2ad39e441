/*
 * Keeps the wording and the kind of every message in one table, and turns the exceptions built
 * from it into an exit status. `fail` looks a message up, fills the marks in its text with the
 * details given and throws a Failure carrying kind and text; `fail_usage` throws a usage text that
 * is not in the table. run_reporting_failures runs a piece of work, catches what it throws and
 * hands the words to the JobEvents. The table is indexed by the enumeration's values, so the order
 * of its rows matters and is checked as the program is compiled.
 */
#include "base/failure.hpp"

#include <cstring>
#include <exception>
#include <iterator>
#include <new>

namespace base {

namespace {

using K = FailureKind;
using M = Message;

// One row of the table below. It holds only constants and a pointer to a literal, so the whole
// table can be built and checked at compile time.
struct MessageEntry {
    // Not needed for the lookup, which goes by position; it is there so that in_enumeration_order
    // can compare each row with its place.
    Message message;
    // Passed on in the Failure. In run_reporting_failures only `stopped` makes a difference: the
    // other kinds all end as a refusal with status 1. Rows that are plain news, such as "Job
    // completed.", have a kind as well, which matters only if they are thrown or asked for it.
    FailureKind kind;
    // The marks have no numbers and are filled from left to right, so whoever rewords a text must
    // keep them in the order in which callers pass the details. "page {}: lines of {} bytes do not
    // hold {} pixels" with 2, 600 and 300 reads "page 2: lines of 600 bytes do not hold 300
    // pixels".
    const char* text;  // "{}" marks a detail
};

// Every message of both programs, in the order of the enumeration.
constexpr MessageEntry kMessages[] = {
    {M::empty_input, K::truncated, "empty input: no image"},
    {M::not_an_image, K::malformed, "not a PPM, PGM or PBM image (bad magic number)"},
    {M::truncated_header, K::truncated, "truncated image header"},
    {M::header_junk_where, K::malformed, "malformed image header: junk where the {} belongs"},
    {M::header_junk_after, K::malformed, "malformed image header: junk after the {}"},
    {M::header_zero, K::malformed, "image {} is zero"},
    {M::header_out_of_range, K::malformed, "image {} out of range"},
    {M::maxval_zero, K::malformed, "maxval is zero"},
    {M::maxval_above_format, K::malformed, "maxval above 65535"},
    {M::truncated_raster, K::truncated, "truncated image: the raster ends before the last row"},
    {M::sample_above_maxval, K::malformed, "malformed image raster: sample value above maxval"},
    {M::raster_junk_sample, K::malformed, "malformed image raster: junk where a sample belongs"},
    {M::raster_junk_bit, K::malformed, "malformed image raster: junk where a bit belongs"},

    {M::cannot_open, K::io, "cannot open '{}': {}"},
    {M::read_error, K::io, "error reading {}: {}"},
    {M::write_error, K::io, "error writing output: {}"},
    {M::cannot_write_file, K::io, "cannot write '{}': {}"},
    {M::cancelled, K::stopped, "the job was cancelled"},
    {M::no_memory, K::limit, "out of memory"},
    {M::no_memory_for_image, K::limit, "can't allocate space for image"},
    {M::no_memory_for_row, K::limit, "can't allocate space for row"},

    {M::image_too_large, K::limit, "image too large; reduce with imgshrink"},
    {M::colour_range_too_large, K::limit, "colour range too large; reduce with depthcut"},
    {M::too_many_colours, K::limit, "too many colours; reduce with palcrush"},

    {M::illegal_unit, K::usage, "illegal unit of measure {}"},
    {M::length_out_of_range, K::usage, "length out of range: {}"},
    {M::value_out_of_range, K::usage, "value out of range for {}: {}"},
    {M::scale_too_large, K::usage, "{} too large: the size does not fit"},
    {M::render_conflict, K::usage, "only one of -diffuse, -dither and -cluster may be used"},
    {M::xsize_conflict, K::usage, "only one of -xsize and -xscale may be used"},
    {M::ysize_conflict, K::usage, "only one of -ysize and -yscale may be used"},
    {M::resolution_without_pcl5c, K::usage,
     "-resolution goes with -pcl5c: the PaintJet XL's job has one resolution, 180 dpi"},

    {M::job_ends_in_sequence, K::truncated, "at byte {}: the job ends inside an escape sequence"},
    {M::not_an_escape_sequence, K::malformed, "at byte {}: not an escape sequence"},
    {M::no_group_character, K::malformed, "at byte {}: escape sequence without a group character"},
    {M::malformed_parameter, K::malformed, "at byte {}: malformed parameter"},
    {M::count_past_end, K::truncated, "at byte {}: a byte count past the end of the job"},
    {M::job_ends_in_pjl_line, K::truncated, "at byte {}: the job ends inside a PJL line"},

    {M::parameter_out_of_range, K::malformed, "at byte {}: {} out of range: {}"},
    {M::configuration_size, K::malformed, "at byte {}: image configuration of neither 6 nor 18 bytes"},
    {M::colour_space, K::malformed, "at byte {}: colour space other than device RGB"},
    {M::index_bits, K::malformed, "at byte {}: index of other than 1 to 8 bits"},
    {M::field_bits, K::malformed, "at byte {}: colour field of other than 1 to 16 bits"},
    {M::pixel_encoding, K::malformed, "at byte {}: pixel encoding other than indexed or direct by pixel"},
    {M::data_before_configuration, K::malformed, "at byte {}: raster data before any image configuration"},
    {M::data_before_width, K::malformed, "at byte {}: raster data before the source raster width"},
    {M::rows_past_height, K::malformed, "at byte {}: more rows than the source raster height"},
    {M::run_length_odd, K::malformed, "at byte {}: run-length data of odd length"},
    {M::packbits_literal_past_end, K::malformed, "at byte {}: PackBits literal past the end of the row data"},
    {M::packbits_repeat_past_end, K::malformed, "at byte {}: PackBits repeat past the end of the row data"},
    {M::delta_offset_past_end, K::malformed, "at byte {}: delta row offset past the end of the row data"},
    {M::delta_bytes_past_end, K::malformed, "at byte {}: delta row bytes past the end of the row data"},
    {M::job_ends_in_raster, K::truncated, "at byte {}: the job ends inside raster graphics"},
    {M::job_ends_in_pjl_job, K::truncated, "at byte {}: the job ends before its closing universal exit language"},
    {M::no_raster_image, K::truncated, "no raster image in the job"},
    {M::image_pixels, K::limit, "at byte {}: an image of more than {} pixels"},
    {M::png_pattern, K::usage, "the PNG files' name '{}' must hold one %d, the page's number"},

    {M::copies_not_a_number, K::usage, "copies must be a whole number from 1 to 9999, not '{}'"},
    {M::no_pages, K::truncated, "no pages in the raster stream"},
    {M::page_too_large, K::limit, "page {} too large: {} x {} pixels at {} dpi, at most {} x {}"},
    {M::page_resolution, K::limit, "page {} at {} x {} dpi; the driver prints at {} dpi"},
    {M::page_sheet_size, K::limit,
     "page {}: a sheet of {} x {} points; the printer takes sheets from {} x {} to {} x {} points"},
    {M::page_colour_space, K::limit,
     "page {} in an unsupported colour space or order; the driver takes chunky RGB or grey"},
    {M::page_depth, K::limit, "page {} of {} bits a colour; the driver takes 8"},
    {M::page_line_length, K::malformed, "page {}: lines of {} bytes do not hold {} pixels"},
    {M::page_truncated, K::truncated, "page {}: the raster stream ends before the page's last line"},
    {M::page_header_cut, K::truncated, "page {}: the raster stream ends inside the page header"},
    {M::page_header_refused, K::malformed, "page {}: a page header the raster library cannot read"},
    {M::raster_not_a_raster, K::malformed, "the document is no PWG or Apple raster: it does not begin as one"},
    {M::pages_missing, K::truncated, "the raster stream ends after page {} of the {} it announces"},
    // A warning, not a refusal: the pages before are whole.
    {M::trailing_bytes, K::malformed, "{} bytes of padding after the last page ignored"},

    {M::renderer_failed, K::io, "Ghostscript could not render the document: {}"},
    {M::pdf_no_page, K::malformed, "the PDF has no page that can be printed: it is damaged or empty"},
    {M::pdf_needs_password, K::malformed, "the PDF is encrypted: it cannot be printed without its password"},
    {M::renderer_server_stopped, K::io, "the server stopped while Ghostscript rendered the document"},
    {M::renderer_page_time, K::limit,
     "Ghostscript took more than {} seconds of the processor a page: the document is stopped (render-page-seconds)"},
    {M::renderer_memory, K::limit,
     "Ghostscript needed more than the {} MB it may take to render the document (render-memory)"},
    {M::not_pdf, K::malformed, "the document is {}, not the PDF it is sent as"},
    {M::device_failed, K::io, "the printer's device failed"},
    {M::device_unreachable, K::io, "the printer cannot be reached at {}"},
    {M::device_file, K::io, "cannot write to {}: {}"},
    {M::device_not_file, K::io, "{} is no file, folder or printer port"},
    {M::device_unusable, K::io, "the job cannot print on its printer's device: {}"},
    {M::device_waiting, K::io, "{}; trying again every 5 seconds"},
    {M::raster_cancelled_waiting, K::stopped, "The job was canceled while it waited."},
    {M::spool_full, K::io, "the spool folder {} is full: the document was not kept"},
    {M::document_not_kept, K::io, "the document could not be kept in the spool folder {}"},
    {M::document_cut, K::truncated, "the client's document ended before the length it announced came"},
    {M::job_state_printing, K::io, "Job printing."},
    {M::job_page, K::io, "Printing page {}."},
    {M::job_page_of, K::io, "Printing page {} of {}."},
    {M::job_page_first_copy, K::io, "Printing page {}, copy 1 of {}."},
    {M::job_page_of_first_copy, K::io, "Printing page {} of {}, copy 1 of {}."},
    {M::job_copy_again, K::io, "Printing copy {} of {}."},
    {M::job_copies_again, K::io, "Printing copies 2 to {} of {}."},
    {M::job_state_completed, K::io, "Job completed."},
    {M::job_state_canceled, K::io, "Job canceled."},
    {M::job_state_aborted, K::io, "Job aborted."},
    {M::server_stopped_while_printing, K::io, "the server stopped while printing"},
    {M::server_stopped_waiting, K::io, "Stopped; the jobs that wait print when the server starts again."},
    {M::job_aborted, K::io, "Aborted: {}."},
    // The server's state file, in its log.
    {M::state_damaged, K::malformed, "The state file '{}' is damaged: it is not loaded."},
    {M::state_not_written, K::io, "Unable to write the state file '{}': {}"},
    {M::state_previous_loaded, K::io, "Loaded the state before, '{}'."},
    {M::state_none_whole, K::malformed, "No whole state file: the server starts without printers."},
    {M::state_previous_not_kept, K::io, "Unable to keep the state before as '{}': {}"},
    {M::state_not_replaced, K::io, "Unable to replace the state file '{}': {}"},
    {M::printer_not_added, K::usage, "The printer on '{}' is not added: {}."},
    {M::vendor_value, K::malformed, "{} '{}' is not one of {}"},
    {M::png_damaged, K::malformed, "not a PNG image that can be printed: {}"},
    {M::png_too_large, K::limit,
     "a PNG image of {} x {} pixels; the printer takes images of up to {} x {} pixels and {} MB"},
    {M::jpeg_too_large, K::limit,
     "a JPEG image of {} x {} pixels; the printer takes images of up to {} x {} pixels and {} MB"},
    {M::format_not_printed, K::malformed,
     "the printer takes no document of the type {} (it takes PDF, JPEG, PNG, PWG and Apple raster, the PPM "
     "family and PCL)"},

    {M::server_option_unknown, K::usage, "unknown server option '{}'"},
    {M::server_option_unknown_name, K::usage,
     "the server takes no option '{}' (pclraster-printer-app --help lists those it takes)"},
    {M::server_port, K::usage, "the server port must be a number from 1 to 65535, not '{}'"},
    {M::server_number, K::usage, "{} must be a number from {} to {}, not '{}'"},
    {M::server_log_level, K::usage, "the log level must be fatal, error, warn, info or debug, not '{}'"},
    {M::server_hostname_renames, K::usage,
     "server-hostname is not taken from root: PAPPL would give the machine that name too; run the server as "
     "another user, as the service runs"},
    {M::server_taken, K::io, "a server is already running on the control socket {}; stop it first"},
    {M::server_cannot_start, K::io, "cannot start the server: {}"},
    {M::server_cannot_listen, K::io, "cannot listen on {}: {}"},
    {M::server_spool_folder, K::io, "cannot start the server with its spool directory '{}'"},
    {M::server_folder, K::io, "cannot use the folder '{}': {}"},
    {M::no_server, K::io, "no server is running; start one with '{} server'"},
    {M::no_default_printer, K::io, "no default printer: name one with -d PRINTER"},
    {M::client_request_refused, K::io, "the server did not answer for the printer '{}': {}"},
    {M::socket_untrusted, K::io,
     "the control socket {} belongs to {}, not to you, root or the service: nothing is sent to it"},
    {M::takeover_other_pappl, K::io,
     "the program is built with PAPPL {}, and the PAPPL loaded is of the {} series: the functions of PAPPL it takes "
     "over are checked with the PAPPL it is built with; build it with this one"},
    {M::takeover_no_table, K::io,
     "the relocation table of PAPPL's library cannot be read, so the program cannot see that PAPPL calls the "
     "functions it takes over"},
    {M::takeover_not_found, K::io, "{} is not found in the libraries; it is taken over because {}"},
    {M::takeover_not_exported, K::io,
     "the program does not export its own {}, so PAPPL would not call it; it is taken over because {}"},
    {M::takeover_bound_inside, K::io,
     "PAPPL's library calls {} inside itself (it is linked so that its own calls never leave it, as "
     "-Bsymbolic-functions does), so the program cannot stand in for it; it is taken over because {}"},
    {M::not_a_document, K::usage,
     "'{}' is not a document the printers take (PDF, JPEG, PNG, PWG or Apple raster, PPM, PGM, PBM or PCL)"},
    {M::not_administrator, K::usage, "only root and members of {} may {}"},
    {M::not_job_owner, K::usage, "only the owner of job {} ({}), root and members of {} may {}"},
    {M::not_administrator_remote, K::usage,
     "only root and members of {} may {} (over the network, signed in through the server's authentication "
     "service)"},
    {M::web_forbidden, K::usage,
     "Only root and members of {} may change the server's printers and settings: use the {} command, "
     "or give the server an authentication service."},
    {M::web_forbidden_signed_in, K::usage,
     "You are signed in as {}, and only root and members of {} may change the server's printers and "
     "settings: sign in as one of them (a new private window of the browser asks again)."},
    {M::device_dnssd_loopback, K::usage,
     "a dnssd: device is found through DNS-SD, which a server listening on loopback alone does not use: give the "
     "printer's socket:// or usb:// address"},
    {M::device_outside, K::usage,
     "a file: device is a file or folder in the output folder {}, or a printer port such as /dev/usb/lp0, not '{}'"},

    {M::copies_store_full, K::io,
     "the pages kept for the copies would pass {} MB: print fewer pages or copies in one job"},
    {M::copies_store_failed, K::io, "cannot keep the pages for the copies: {}"},
};

// Proves that a message's value is the index of its row, which entry_of depends on. The loop finds
// rows that are swapped, doubled or left out in the middle, and the size comparison finds one
// missing at the end.
constexpr bool in_enumeration_order() {
    for (std::size_t i = 0; i < std::size(kMessages); ++i) {
        // If the rows of not_an_image (1) and truncated_header (2) changed places, row 1 would
        // hold the value 2 and the check would fail there.
        if (static_cast<std::size_t>(kMessages[i].message) != i) return false;
    }
    // Dropping the last row would leave every other row in its place, so the loop alone would not
    // notice. The name here must be the enumeration's last: a message added after it has to take
    // its place in this line, or its missing row would not be found.
    return std::size(kMessages) == static_cast<std::size_t>(Message::copies_store_failed) + 1;
}
// Breaks the build rather than letting a program give one failure the words and kind of another.
static_assert(in_enumeration_order(), "one row per message, in the order of the enumeration");

// A plain index, without search or bounds check. It holds for the enumeration's named values,
// which the assertion above ties to the rows; a number cast to Message from elsewhere would have
// no such guarantee. The reference stays valid for the life of the program, the table being a
// constant.
const MessageEntry& entry_of(Message message) { return kMessages[static_cast<std::size_t>(message)]; }

}  // namespace

// The kind belongs to the message and not to the place that fails, so the same message has the
// same kind wherever it is thrown.
FailureKind kind_of(Message message) { return entry_of(message).kind; }

// Builds the text in one pass over the table's words, putting the next detail in place of each
// mark. With too few details the marks left over stay in the text as "{}"; with too many the extra
// ones are dropped. Neither case is an error, so callers have to pass as many as the text has
// marks.
std::string text_of(Message message, std::initializer_list<std::string_view> details) {
    std::string text;
    // The details are only views of the caller's strings. They are copied into `text` before the
    // return, so the result does not depend on how long they live.
    const auto* detail = details.begin();
    for (const char* p = entry_of(message).text; *p != '\0'; ++p) {
        // Reading p[1] stays within the string: p[0] is not the terminator, so p[1] is at worst
        // the terminator itself. A lone brace is copied like any other character.
        if (p[0] == '{' && p[1] == '}' && detail != details.end()) {
            // Only the table's words are scanned, never what has been put in. A file named "a{}b"
            // therefore keeps its braces in the message for cannot_open, and the system's reason
            // still lands in the second mark.
            text += *detail++;
            // Steps over the "{" and the loop's own increment over the "}", so neither reaches the
            // text.
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

// Does not return. For page_depth with the details 3 and 16 it throws a Failure of the kind
// `limit` that says "page 3 of 16 bits a colour; the driver takes 8".
void fail(Message message, std::initializer_list<std::string_view> details) {
    // The text is finished before the throw, so the details may be temporaries or locals that the
    // unwinding destroys.
    throw Failure(kind_of(message), text_of(message, details));
}

void fail_usage(const std::string& usage_text) { throw UsageFailure(usage_text); }

// Returns 0 when the work is done or was stopped as asked, 1 for a refusal, a wrong command line
// or lack of memory, and 2 for any other standard exception. Something thrown that does not derive
// from std::exception passes through to the caller, as does an exception thrown by `events` while
// it reports. The handlers are tried from the top, so std::exception has to stay last: it would
// also catch std::bad_alloc.
int run_reporting_failures(const std::function<void()>& work, JobEvents& events) {
    try {
        work();
        return 0;
    } catch (const UsageFailure& e) {
        events.usage(e.what());
    } catch (const Failure& e) {
        // A job cancelled on request has ended as it should, so the status is 0 although the work
        // was left by an exception. An events class that does not override `stopped` still says
        // the message, as a refusal.
        if (e.kind() == FailureKind::stopped) {
            events.stopped(e.what());
            return 0;
        }
        events.refusal(e.what());
    } catch (const std::bad_alloc&) {
        // The work's local objects are destroyed before this runs, which gives back their memory
        // for the short string built here. The words come from the table, so they match those of a
        // no_memory that is thrown by `fail`.
        events.refusal(text_of(Message::no_memory));
    } catch (const std::exception& e) {
        // Whatever arrives here was not raised through `fail`, so the table has no words for it.
        // The prefix and the separate status 2 tell it from a refusal that the input or the user
        // can explain.
        events.refusal(std::string("internal error: ") + e.what());
        return 2;
    }
    // Reached from the handlers above that do not return by themselves: the usage text, a Failure
    // of any kind but `stopped`, and std::bad_alloc.
    return 1;
}

// Takes the error number as an argument instead of reading errno, so a caller can save it right
// after the failed call, before another call changes it. The words are copied at once because
// strerror may reuse its buffer. On Linux ENOENT gives "No such file or directory", which fits the
// last mark of texts such as "cannot open '{}': {}".
std::string system_reason(int error_number) { return std::strerror(error_number); }

}  // namespace base
