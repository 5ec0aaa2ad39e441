/*
 * Carries one PAPPL job through the PCL page path: bytes pass through the output and the sink to
 * the device, while events go to the job's log and progress. Between callbacks the state sits in
 * PAPPL's job data, from keep_state() until drop_state(). A cancel travels through one stop token,
 * which the job log sets from PAPPL's flag and check_cancel() turns into an exception.
 * run_callback() catches that and other failures, and decides what PAPPL is told.
 */
#include "app/app_job.hpp"

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>

#include "app/device_reach.hpp"
#include "app/job_gate.hpp"
#include "base/failure.hpp"
#include "raster/page_header.hpp"

namespace app {

// written() reads device_, so device_ has to stay declared before written_before_.
DeviceSink::DeviceSink(pappl_device_t* device) : device_(device), written_before_(written()) {}

void DeviceSink::write(const std::uint8_t* data, std::size_t n) {
    if (papplDeviceWrite(device_, data, n) < 0) base::fail(base::Message::device_failed);
    given_ += n;
}

// The flush itself returns nothing, so the device's running byte count is compared instead. With
// 1000 bytes counted before the job and 500 given, a count of 1400 afterwards is a gain of 400,
// and the job fails.
void DeviceSink::flush() {
    papplDeviceFlush(device_);
    if (written() - written_before_ < given_) base::fail(base::Message::device_failed);
}

std::size_t DeviceSink::written() const {
    pappl_devmetrics_t metrics{};
    papplDeviceGetMetrics(device_, &metrics);
    return metrics.write_bytes;
}

// The page printing, of the document's pages where they are known (a
// streamed raster or a PDF says how many it holds), and of which copy when
// the job sends the copies of the whole document after the first.
void JobLog::page_started(int page) {
    using M = base::Message;
    const int pages = papplJobGetImpressions(job_);
    const std::string n = std::to_string(page), of = std::to_string(pages), copies = std::to_string(copies_.count);
    // The total is named only when it covers this page: a count of 0, or one below the page
    // number, leaves it out. Page 2 of 5 with 3 collated copies is reported as a page of the first
    // copy.
    const bool known = pages >= page, by_copy = copies_.collated && copies_.count > 1;
    const std::string where = by_copy ? (known ? base::text_of(M::job_page_of_first_copy, {n, of, copies})
                                               : base::text_of(M::job_page_first_copy, {n, copies}))
                              : known ? base::text_of(M::job_page_of, {n, of})
                                      : base::text_of(M::job_page, {n});
    papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "%s", where.c_str());
    say_progress(job_, where);
}

void JobLog::copies_started() {
    if (!copies_.collated || copies_.count < 2) return;
    const std::string copies = std::to_string(copies_.count);
    const std::string what = copies_.count == 2 ? base::text_of(base::Message::job_copy_again, {"2", copies})
                                                : base::text_of(base::Message::job_copies_again, {copies, copies});
    papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "%s", what.c_str());
    say_progress(job_, what);
}

// The numbers are ignored; the call serves as a regular chance to see a cancel while a page is
// under way.
void JobLog::page_progress(int, int) { notice_cancel(); }

void JobLog::page_done(int page, int copies) {
    papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "Page %d sent, %d %s.", page, copies, copies == 1 ? "copy" : "copies");
}

void JobLog::warning(const std::string& text) { papplLogJob(job_, PAPPL_LOGLEVEL_WARN, "%s", text.c_str()); }

void JobLog::refusal(const std::string& message) { papplLogJob(job_, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str()); }

void JobLog::stopped(const std::string& message) { papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "%s", message.c_str()); }

// Only sets the token and throws nothing, so it can be called from an event.
void JobLog::notice_cancel() {
    if (papplJobIsCanceled(job_)) stop_.request();
}

// Members are built in declaration order: the sink before the output that writes to it, and the
// token and events before the PCL job that is handed them.
AppJob::AppJob(pappl_job_t* job, pappl_device_t* device, const pcl::PrinterProfile& printer, pcl::Copies copies)
    : job_(job),
      device_(device),
      sink_(device),
      out_(sink_),
      events_(job, stop_, copies),
      pcl_job_(out_, printer, pcl::PageSource::document, events_, stop_, copies),
      copies_(copies.count) {
    device_reached(job);
}

AppJob::~AppJob() { papplDeviceFlush(device_); }

// The copies are announced first because closing the PCL job sends them. PAPPL adds the last
// number to its count: 4 pages in 3 copies add 8, a single copy adds 0. A failed flush throws
// before anything is added.
void AppJob::close() {
    if (pcl_job_.pages() > 0) events_.copies_started();
    pcl_job_.close();
    sink_.flush();
    papplJobSetImpressionsCompleted(job_, pcl_job_.pages() * (copies_ - 1));
}

void AppJob::check_cancel() {
    events_.notice_cancel();
    stop_.check();
}

// The driver data is a local copy, but its extension pointer leads to the profile itself, so the
// reference outlasts this call. The extension must be set.
const pcl::PrinterProfile& model_of_job(pappl_job_t* job) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
    return *static_cast<const pcl::PrinterProfile*>(data.extension);
}

// A count of 0 or less becomes 1. Only the exact uncollated keyword turns collation off.
pcl::Copies copies_of(pappl_job_t* job, const pappl_pr_options_t& options) {
    pcl::Copies copies{options.copies > 0 ? options.copies : 1, true};
    ipp_attribute_t* handling = papplJobGetAttribute(job, "multiple-document-handling");
    const char* value = handling != nullptr ? ippGetString(handling, 0, nullptr) : nullptr;
    if (value != nullptr && std::strcmp(value, "separate-documents-uncollated-copies") == 0) copies.collated = false;
    return copies;
}

namespace {

pcl::PrintQuality quality_of(ipp_quality_t quality) {
    switch (quality) {
        case IPP_QUALITY_DRAFT: return pcl::PrintQuality::draft;
        case IPP_QUALITY_HIGH: return pcl::PrintQuality::high;
        default: return pcl::PrintQuality::normal;
    }
}

// A vendor option as the job gives it, else as the printer's default
// (which PAPPL leaves out of the job's options).
std::string vendor_option(pappl_job_t* job, const pappl_pr_options_t& options, const char* name) {
    // The job's own value wins. Otherwise "dark-image" is looked up as "dark-image-default", and
    // the result is empty if that is missing too.
    if (const char* value = cupsGetOption(name, options.num_vendor, options.vendor)) return value;
    ipp_t* attributes = papplPrinterGetDriverAttributes(papplJobGetPrinter(job));
    char value[256] = "";
    const std::string default_name = std::string(name) + "-default";
    if (ipp_attribute_t* a = ippFindAttribute(attributes, default_name.c_str(), IPP_TAG_ZERO)) {
        ippAttributeString(a, value, sizeof value);
    }
    // The attributes are the caller's to free; the value has already been copied into the buffer.
    ippDelete(attributes);
    return value;
}

pcl::Sides sides_of(pappl_sides_t sides) {
    switch (sides) {
        case PAPPL_SIDES_TWO_SIDED_LONG_EDGE: return pcl::Sides::two_sided_long_edge;
        case PAPPL_SIDES_TWO_SIDED_SHORT_EDGE: return pcl::Sides::two_sided_short_edge;
        default: return pcl::Sides::one_sided;
    }
}

}  // namespace

AppJob* state_of(pappl_job_t* job) { return static_cast<AppJob*>(papplJobGetData(job)); }

void keep_state(pappl_job_t* job, AppJob* state) { papplJobSetData(job, state); }

// Harmless when no state is kept. Clearing the pointer keeps later callbacks from reaching the
// deleted job.
void drop_state(pappl_job_t* job) {
    delete state_of(job);
    papplJobSetData(job, nullptr);
}

raster::PageChoices choices_of(const pcl::PrinterProfile& printer, pappl_job_t* job,
                               const pappl_pr_options_t& options) {
    raster::PageChoices c;
    c.printer = &printer;
    c.resolution_asked = papplJobGetAttribute(job, "printer-resolution") != nullptr;
    c.quality = quality_of(options.print_quality);
    // An empty or unknown name falls back to the printer's default.
    c.render = pcl::render_algorithm_named(vendor_option(job, options, "render-algorithm"))
                   .value_or(pcl::RenderAlgorithm::printer_default);
    c.dark = vendor_option(job, options, "dark-image") == "true";
    c.tray = pcl::choice_for_keyword(printer.trays, options.media.source);
    c.media_type = pcl::choice_for_keyword(printer.media_types, options.media.type);
    c.sides = sides_of(options.sides);
    return c;
}

bool run_callback(pappl_job_t* job, const std::function<void()>& work) {
    // Returns false so that a failure can be returned directly; a cancel negates it to report
    // success.
    const auto refuse = [&](const std::string& message, bool stopped) {
        papplLogJob(job, stopped ? PAPPL_LOGLEVEL_INFO : PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
        if (!stopped) papplJobSetMessage(job, "%s", message.c_str());
        drop_state(job);
        return false;
    };
    // The device and document checks sit inside the try, so their refusals are logged and drop the
    // state just as failures of the work do.
    try {
        if (const std::string why = unusable_device(job); !why.empty()) {
            base::fail(base::Message::device_unusable, {why});
        }
        if (document_cut(job)) base::fail(base::Message::document_cut);
        work();
        return true;
    } catch (const base::Failure& e) {
        // A cancel is no failure: the job is closed, and PAPPL ends it as
        // cancelled.
        if (e.kind() == base::FailureKind::stopped) return !refuse(e.what(), true);
        return refuse(e.what(), false);
    } catch (const std::bad_alloc&) {
        return refuse(base::text_of(base::Message::no_memory), false);
    } catch (const std::exception& e) {
        return refuse(std::string("internal error: ") + e.what(), false);
    }
}

}  // namespace app
