// PAPPL's raster callbacks, each a thin translation into the page path
// every program shares: the job opened on the printer's device at its
// start, each page's request made from its header and the job's choices,
// its lines pushed one at a time, the page written whole at its end, the
// job closed at its end or when it is cancelled.
#pragma once

#include <pappl/pappl.h>

namespace app {

// PAPPL's raster callbacks.
bool start_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool write_line(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
                const unsigned char* line);
bool end_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool end_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

}  // namespace app
