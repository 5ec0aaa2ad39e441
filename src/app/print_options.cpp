#include "app/print_options.hpp"

#include <dlfcn.h>
#include <pappl/pappl.h>

#include "app/takeovers.hpp"

namespace {

using CreateOptions = pappl_pr_options_t* (*)(pappl_job_t*, unsigned, bool);

CreateOptions pappls_create_options() {
    static const CreateOptions found = reinterpret_cast<CreateOptions>(dlsym(RTLD_NEXT, "papplJobCreatePrintOptions"));
    return found;
}

}  // namespace

std::string app::print_options_missing() { return takeovers_missing({"papplJobCreatePrintOptions"}); }

// PAPPL's function, taken over (the program's definition comes before the
// library's); its name is PAPPL's.
extern "C" pappl_pr_options_t* papplJobCreatePrintOptions(pappl_job_t* job, unsigned num_pages, bool color) {
    const CreateOptions next = pappls_create_options();
    if (next == nullptr) return nullptr;
    pappl_pr_options_t* options = next(job, num_pages, color);
    if (options == nullptr || papplJobGetAttribute(job, "orientation-requested") != nullptr) return options;
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
    if (data.orient_default == IPP_ORIENT_PORTRAIT) options->orientation_requested = IPP_ORIENT_NONE;
    return options;
}
