#include "app/raster_callbacks.hpp"

#include <cstring>
#include <stdexcept>

#include "app/app_job.hpp"
#include "app/client_rasters.hpp"
#include "base/failure.hpp"
#include "raster/page_header.hpp"
#include "raster/raster_pages.hpp"

namespace app {

namespace {

// A PWG or Apple raster a client streams: PAPPL reads it once.
bool is_streamed_raster(pappl_job_t* job) {
    const char* format = papplJobGetFormat(job);
    return format != nullptr && (std::strcmp(format, "image/pwg-raster") == 0 || std::strcmp(format, "image/urf") == 0);
}

// The job's state for a raster callback; none once the job was cancelled
// and closed (PAPPL goes on through the rest of the page).
AppJob* started_state(pappl_job_t* job) {
    AppJob* state = state_of(job);
    if (state == nullptr && !papplJobIsCanceled(job)) throw std::logic_error("a raster callback outside a job");
    return state;
}

}  // namespace

// PAPPL makes the copies of an image it renders (it sends its pages again
// for each); the copies of a streamed raster, which it reads once, are the
// job's: the printer's, or the pages sent again, as the CUPS driver makes
// them.
bool start_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
    return run_callback(job, [&] {
        drop_state(job);
        const pcl::Copies copies = is_streamed_raster(job) ? copies_of(job, *options) : pcl::Copies{};
        keep_state(job, new AppJob(job, device, model_of_job(job), copies));
    });
}

// Pages are numbered here, from 1: PAPPL 1.3 numbers them from 1 and PAPPL
// 1.4 from 0.
bool start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
    return run_callback(job, [&] {
        AppJob* state = started_state(job);
        if (state == nullptr) return;
        state->check_cancel();
        const cups_page_header2_t& h = options->header;
        const int page = state->pcl_job().pages() + 1;
        // A streamed raster says how many pages it holds.
        if (page == 1 && is_streamed_raster(job) && client_pages_announced() > 0) {
            papplJobSetImpressions(job, static_cast<int>(client_pages_announced()));
        }
        // PAPPL gives its own header in place of a client's page of other
        // than 8 bits a colour, whose lines it passes on as they came.
        if (is_streamed_raster(job) && client_bits_per_colour() != 8) {
            base::fail(base::Message::page_depth, {std::to_string(page), std::to_string(client_bits_per_colour())});
        }
        raster::start_page(state->pcl_job(), h, page, choices_of(state->pcl_job().printer(), job, *options));
    });
}

bool write_line(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned, const unsigned char* line) {
    return run_callback(job, [&] {
        AppJob* state = started_state(job);
        if (state == nullptr) return;
        if (options->header.cupsBitsPerPixel == 8) {
            state->pcl_job().push_grey_row(line);
        } else {
            state->pcl_job().push_row(line);
        }
    });
}

bool end_page(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
    return run_callback(job, [&] {
        AppJob* state = started_state(job);
        if (state == nullptr) return;
        state->check_cancel();
        state->pcl_job().end_page();
    });
}

bool end_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    return run_callback(job, [&] {
        AppJob* state = state_of(job);
        if (state == nullptr) return;  // dropped after a failure, its PCL job closed
        // A stream that ends early, between pages or in a page's header,
        // ends as if it had no more: the pages it announced tell.
        const int announced = is_streamed_raster(job) ? static_cast<int>(client_pages_announced()) : 0;
        if (announced > state->pcl_job().pages()) {
            base::fail(base::Message::pages_missing,
                       {std::to_string(state->pcl_job().pages()), std::to_string(announced)});
        }
        state->close();
        drop_state(job);
    });
}

}  // namespace app
