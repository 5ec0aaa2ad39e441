// Refusals: why a run stops. Every check that refuses a run throws a Failure
// naming one message of the table in failure.cpp, which holds every message
// the programs give; the process entry alone turns it into what the program
// says (base::JobEvents) and a non-zero exit status. Each message has a kind, so
// that a truncated input is told from a malformed one; any exception that is
// not a Failure is a fault in the program itself.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/events.hpp"

namespace base {

enum class FailureKind : std::uint8_t {
    truncated,  // the input ends before it is complete
    malformed,  // the input is not what it claims to be
    limit,      // valid, but beyond what the program takes, or out of memory
    io,         // a file or stream that cannot be read or written
    usage,      // a command line the program does not take
    stopped,    // not a refusal: the job was asked to stop, and was closed
};

enum class Message : std::uint8_t {
    // Images.
    empty_input,
    not_an_image,
    truncated_header,
    header_junk_where,
    header_junk_after,
    header_zero,
    header_out_of_range,
    maxval_zero,
    maxval_above_format,
    truncated_raster,
    sample_above_maxval,
    raster_junk_sample,
    raster_junk_bit,
    // Files, streams and memory.
    cannot_open,
    read_error,
    write_error,
    cannot_write_file,
    cancelled,
    no_memory,
    no_memory_for_image,
    no_memory_for_row,
    // What a job can carry.
    image_too_large,
    colour_range_too_large,
    too_many_colours,
    // Command lines.
    illegal_unit,
    length_out_of_range,
    value_out_of_range,
    scale_too_large,
    render_conflict,
    xsize_conflict,
    ysize_conflict,
    resolution_without_pcl5c,
    // Jobs, as pcldecode reads them: their syntax...
    job_ends_in_sequence,
    not_an_escape_sequence,
    no_group_character,
    malformed_parameter,
    count_past_end,
    job_ends_in_pjl_line,
    // ... and what their commands say.
    parameter_out_of_range,
    configuration_size,
    colour_space,
    index_bits,
    field_bits,
    pixel_encoding,
    data_before_configuration,
    data_before_width,
    rows_past_height,
    run_length_odd,
    packbits_literal_past_end,
    packbits_repeat_past_end,
    delta_offset_past_end,
    delta_bytes_past_end,
    job_ends_in_raster,
    job_ends_in_pjl_job,
    no_raster_image,
    image_pixels,
    png_pattern,
    // A document's raster pages, as a driver reads them.
    copies_not_a_number,
    no_pages,
    page_too_large,
    page_resolution,
    page_sheet_size,
    page_colour_space,
    page_depth,
    page_line_length,
    page_truncated,
    page_header_cut,
    page_header_refused,
    raster_not_a_raster,
    pages_missing,
    trailing_bytes,
    // Documents the printer application renders, and its devices.
    renderer_failed,
    pdf_no_page,
    pdf_needs_password,
    renderer_server_stopped,
    renderer_page_time,
    renderer_memory,
    not_pdf,
    device_failed,
    device_unreachable,
    device_file,
    device_not_file,
    device_unusable,
    device_waiting,
    raster_cancelled_waiting,
    spool_full,
    document_not_kept,
    document_cut,
    // PAPPL's own words for a job's state, given back to a job whose
    // message was replaced.
    job_state_printing,
    job_page,
    job_page_of,
    job_page_first_copy,
    job_page_of_first_copy,
    job_copy_again,
    job_copies_again,
    job_state_completed,
    job_state_canceled,
    job_state_aborted,
    server_stopped_while_printing,
    server_stopped_waiting,
    job_aborted,
    state_damaged,
    state_not_written,
    state_previous_loaded,
    state_none_whole,
    state_previous_not_kept,
    state_not_replaced,
    printer_not_added,
    vendor_value,
    png_damaged,
    png_too_large,
    jpeg_too_large,
    format_not_printed,
    // The printer application's server, its sub-commands and its clients.
    server_option_unknown,
    server_option_unknown_name,
    server_port,
    server_number,
    server_log_level,
    server_hostname_renames,
    server_taken,
    server_cannot_start,
    server_cannot_listen,
    server_spool_folder,
    server_folder,
    no_server,
    no_default_printer,
    client_request_refused,
    socket_untrusted,
    takeover_other_pappl,
    takeover_no_table,
    takeover_not_found,
    takeover_not_exported,
    takeover_bound_inside,
    not_a_document,
    not_administrator,
    not_job_owner,
    not_administrator_remote,
    web_forbidden,
    web_forbidden_signed_in,
    device_dnssd_loopback,
    device_outside,
    // The pages a job keeps for the copies it makes itself.
    copies_store_full,
    copies_store_failed,
};

class Failure : public std::runtime_error {
public:
    Failure(FailureKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    FailureKind kind() const { return kind_; }

private:
    FailureKind kind_;
};

// A command line that does not fit the program's usage; the text is the
// usage text to show.
class UsageFailure : public Failure {
public:
    explicit UsageFailure(const std::string& usage_text) : Failure(FailureKind::usage, usage_text) {}
};

// Refuses with a message of the table; each "{}" in its text takes the
// next of `details` (a file name, a value, a byte offset).
[[noreturn]] void fail(Message message, std::initializer_list<std::string_view> details = {});
[[noreturn]] void fail_usage(const std::string& usage_text);

// The kind and text of a message, its details filled in.
FailureKind kind_of(Message message);
std::string text_of(Message message, std::initializer_list<std::string_view> details = {});

// Runs a program's work and is the one place where a refusal becomes what
// the program says of it (`events`: a refusal or the usage text) and an
// exit status: 0 when the work is done, or was stopped as asked (the job
// closed), 1 for a refusal (bad input, a bad command line, a failed write,
// memory that ran out), 2 for a fault in the program itself.
int run_reporting_failures(const std::function<void()>& work, JobEvents& events);

// The system's description of an errno value, for messages.
std::string system_reason(int error_number);

}  // namespace base
