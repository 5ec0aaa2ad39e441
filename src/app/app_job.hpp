// A printer application's job as the page path every program shares
// (pcl::PrintJob) sees it: its bytes on the printer's device, its events in
// the job's log, PAPPL's cancel flag as its stop, and what the job asks of
// its pages (model, copies, choices) read from PAPPL's options. The job is
// kept with PAPPL's job between its callbacks, and every callback runs its
// work through run_callback, so that no exception leaves it: a refusal is
// logged on the job, which is then aborted with its PCL job closed.
#pragma once

#include <pappl/pappl.h>

#include <functional>
#include <memory>
#include <string>

#include "base/events.hpp"
#include "base/output.hpp"
#include "base/sink.hpp"
#include "base/stop.hpp"
#include "pcl/page_request.hpp"
#include "pcl/print_job.hpp"
#include "raster/page_header.hpp"

namespace app {

// A printer's device as the sink of a job's bytes. PAPPL holds small
// writes back and says nothing when writing them out later fails: flush()
// refuses unless the device took every byte it was given.
class DeviceSink final : public base::ByteSink {
public:
    explicit DeviceSink(pappl_device_t* device);
    void write(const std::uint8_t* data, std::size_t n) override;
    void flush();

private:
    std::size_t written() const;

    pappl_device_t* device_;
    std::size_t written_before_;  // by the device before this job
    std::size_t given_ = 0;
};

// A job's events in its log; its progress is where a cancel is noticed.
class JobLog final : public base::JobEvents {
public:
    JobLog(pappl_job_t* job, base::StopToken& stop, pcl::Copies copies) : job_(job), stop_(stop), copies_(copies) {}
    void page_started(int page) override;
    void page_progress(int page, int percent) override;
    void page_done(int page, int copies) override;
    void warning(const std::string& text) override;
    void refusal(const std::string& message) override;
    void stopped(const std::string& message) override;
    // Asks the job to stop once PAPPL has cancelled it.
    void notice_cancel();
    // As the job sends the copies of the whole document after the first.
    void copies_started();

private:
    pappl_job_t* job_;
    base::StopToken& stop_;
    pcl::Copies copies_;
};

// One job being printed: its output on the device, its stop, its events and
// the page path. A job dropped before close() (a failure) is closed all the
// same; the device gets every byte.
class AppJob {
public:
    AppJob(pappl_job_t* job, pappl_device_t* device, const pcl::PrinterProfile& printer, pcl::Copies copies);
    AppJob(const AppJob&) = delete;
    AppJob& operator=(const AppJob&) = delete;
    ~AppJob();

    pcl::PrintJob& pcl_job() { return pcl_job_; }
    const base::StopToken& stop() const { return stop_; }
    // Checks for a cancel: "the job was cancelled" once PAPPL cancelled it.
    void check_cancel();
    // After the last page: the copies due and the job's end, all of it
    // taken by the device; the copies counted among the job's impressions.
    void close();

private:
    pappl_job_t* job_;
    pappl_device_t* device_;
    DeviceSink sink_;
    base::Output out_;
    base::StopToken stop_;
    JobLog events_;
    pcl::PrintJob pcl_job_;
    int copies_;
};

// The model a job's printer is.
const pcl::PrinterProfile& model_of_job(pappl_job_t* job);

// The copies a job asks for, collated unless it asks for uncollated copies.
pcl::Copies copies_of(pappl_job_t* job, const pappl_pr_options_t& options);

// What a job chooses for its pages, from PAPPL's options: its quality,
// vendor options, tray, media type and sides, and whether it names its
// resolution.
raster::PageChoices choices_of(const pcl::PrinterProfile& printer, pappl_job_t* job, const pappl_pr_options_t& options);

// Runs `work` for a callback: a failure is logged on the job, becomes its
// job-state-message, and the job's state is dropped (its PCL job closed);
// false then, for PAPPL to abort it. A cancel is no failure: the job's
// state is dropped (its PCL job closed) and the callback succeeds, so that
// PAPPL ends the job as cancelled, logging no error; the rest of its
// callbacks do nothing.
bool run_callback(pappl_job_t* job, const std::function<void()>& work);

// The job's state kept with PAPPL's job between its callbacks (none before
// the job starts and once it is dropped); dropping it closes its PCL job.
AppJob* state_of(pappl_job_t* job);
void keep_state(pappl_job_t* job, AppJob* state);
void drop_state(pappl_job_t* job);

}  // namespace app
