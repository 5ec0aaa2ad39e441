// Every definition under a library's name (takeovers.def): each finds the
// library's own function, typed from its declaration (PAPPL's public
// headers, libcups's, or pappl_private.hpp), and hands it to its unit's
// policy. Only those applied on the PAPPL the program is built with are
// defined.
#include "app/takeovers.hpp"

#include <cups/raster.h>
#include <pappl/pappl.h>

#include <cstdarg>
#include <string_view>

#include "app/administration.hpp"
#include "app/advertising.hpp"
#include "app/client_rasters.hpp"
#include "app/control_socket.hpp"
#include "app/file_devices.hpp"
#include "app/job_gate.hpp"
#include "app/log_numbers.hpp"
#include "app/pappl_private.hpp"
#include "app/print_options.hpp"
#include "app/printer_ids.hpp"
#include "app/relocations.hpp"
#include "app/state_file.hpp"
#include "app/strings_languages.hpp"
#include "app/vendor_checks.hpp"
#include "app/web_pages.hpp"
#include "base/failure.hpp"

// The library's own function of the name taken over, found once.
#define LIBRARY_FUNCTION(name) \
    static const auto next = app::library_function<decltype(&name)>(#name)  // NOLINT(bugprone-macro-parentheses)

extern "C" {

// NOLINTBEGIN(bugprone-reserved-identifier): the names are PAPPL's.

#if PCLRASTER_TAKES__papplJobProcess
void* _papplJobProcess(pappl_job_t* job) {
    // `next` is a static of this function, so the lookup runs at the first call, and once even
    // when several threads arrive together. Code here must call the library through `next`: the
    // plain name would lead back to this definition.
    LIBRARY_FUNCTION(_papplJobProcess);
    return app::process_job(job, next);
}
#endif

#if PCLRASTER_TAKES__papplJobProcessRaster
void _papplJobProcessRaster(pappl_job_t* job, pappl_client_t* client) {
    LIBRARY_FUNCTION(_papplJobProcessRaster);
    app::process_raster(job, client, next);
}
#endif

#if PCLRASTER_TAKES__papplJobCopyDocumentData
void _papplJobCopyDocumentData(pappl_client_t* client, pappl_job_t* job) {
    LIBRARY_FUNCTION(_papplJobCopyDocumentData);
    app::copy_document(client, job, next);
}
#endif

#if PCLRASTER_TAKES_papplPrinterCreate
pappl_printer_t* papplPrinterCreate(pappl_system_t* system, int printer_id, const char* printer_name,
                                    const char* driver_name, const char* device_id, const char* device_uri) {
    LIBRARY_FUNCTION(papplPrinterCreate);
    return app::create_printer(system, printer_id, printer_name, driver_name, device_id, device_uri, next);
}
#endif

#if PCLRASTER_TAKES__papplJobProcessIPP
void _papplJobProcessIPP(pappl_client_t* client) {
    LIBRARY_FUNCTION(_papplJobProcessIPP);
    app::process_job_request(client, next);
}
#endif

#if PCLRASTER_TAKES__papplPrinterProcessIPP
void _papplPrinterProcessIPP(pappl_client_t* client) {
    LIBRARY_FUNCTION(_papplPrinterProcessIPP);
    app::process_printer_request(client, next);
}
#endif

#if PCLRASTER_TAKES_papplPrinterReleaseHeldNewJobs
bool papplPrinterReleaseHeldNewJobs(pappl_printer_t* printer, const char* username) {
    LIBRARY_FUNCTION(papplPrinterReleaseHeldNewJobs);
    // The library's release runs first, and only its success marks the configuration as changed,
    // which lets the next save keep it.
    return app::release_held_new_jobs(printer, username, next);
}
#endif

#if PCLRASTER_TAKES__papplSystemWebConfigFinalize
void _papplSystemWebConfigFinalize(pappl_system_t* system, int num_form, cups_option_t* form) {
    LIBRARY_FUNCTION(_papplSystemWebConfigFinalize);
    // Capturing by reference is enough, as saved_at_once calls the function before it returns. The
    // save follows the library's change, so the state written has the form's values in it.
    app::saved_at_once(system, [&] { next(system, num_form, form); });
}
#endif

#if PCLRASTER_TAKES__papplPrinterWebConfigFinalize
void _papplPrinterWebConfigFinalize(pappl_printer_t* printer, int num_form, cups_option_t* form) {
    LIBRARY_FUNCTION(_papplPrinterWebConfigFinalize);
    // The state file holds the whole system, while this page knows only its printer, so the system
    // is asked of the printer first.
    app::saved_at_once(papplPrinterGetSystem(printer), [&] { next(printer, num_form, form); });
}
#endif

#if PCLRASTER_TAKES_papplPrinterSetDriverDefaults
bool papplPrinterSetDriverDefaults(pappl_printer_t* printer, pappl_pr_driver_data_t* data, int num_vendor,
                                   cups_option_t* vendor) {
    LIBRARY_FUNCTION(papplPrinterSetDriverDefaults);
    return app::set_driver_defaults(printer, data, num_vendor, vendor, next);
}
#endif

#if PCLRASTER_TAKES_cupsRasterOpenIO
cups_raster_t* cupsRasterOpenIO(cups_raster_iocb_t iocb, void* ctx, cups_mode_t mode) {
    // This function and cupsRasterReadHeader2 belong to libcups, not PAPPL, so other libraries in
    // the process that call them by name can arrive here as well.
    LIBRARY_FUNCTION(cupsRasterOpenIO);
    return app::open_raster(iocb, ctx, mode, next);
}
#endif

#if PCLRASTER_TAKES_cupsRasterReadHeader2
unsigned cupsRasterReadHeader2(cups_raster_t* r, cups_page_header2_t* h) {
    LIBRARY_FUNCTION(cupsRasterReadHeader2);
    return app::read_raster_header(r, h, next);
}
#endif

#if PCLRASTER_TAKES__papplClientIsAuthorizedForGroup
http_status_t _papplClientIsAuthorizedForGroup(pappl_client_t* client, bool allow_remote, const char* group,
                                               gid_t groupid) {
    LIBRARY_FUNCTION(_papplClientIsAuthorizedForGroup);
    return app::authorize(client, allow_remote, group, groupid, next);
}
#endif

#if PCLRASTER_TAKES__papplSystemProcessIPP
void _papplSystemProcessIPP(pappl_client_t* client) {
    LIBRARY_FUNCTION(_papplSystemProcessIPP);
    app::process_system_request(client, next);
}
#endif

#if PCLRASTER_TAKES_papplClientHTMLAuthorize
bool papplClientHTMLAuthorize(pappl_client_t* client) {
    LIBRARY_FUNCTION(papplClientHTMLAuthorize);
    return app::authorize_web_page(client, next);
}
#endif

#if PCLRASTER_TAKES_papplPrinterIterateAllJobs
void papplPrinterIterateAllJobs(pappl_printer_t* printer, pappl_job_cb_t cb, void* data, int first_index, int limit) {
    LIBRARY_FUNCTION(papplPrinterIterateAllJobs);
    // The same policy serves the active jobs below. Only `next` tells the two apart, so each
    // definition has to pass the function of its own name.
    app::iterate_jobs(printer, cb, data, first_index, limit, next);
}
#endif

#if PCLRASTER_TAKES_papplPrinterIterateActiveJobs
void papplPrinterIterateActiveJobs(pappl_printer_t* printer, pappl_job_cb_t cb, void* data, int first_index,
                                   int limit) {
    LIBRARY_FUNCTION(papplPrinterIterateActiveJobs);
    app::iterate_jobs(printer, cb, data, first_index, limit, next);
}
#endif

#if PCLRASTER_TAKES_papplClientIsValidForm
bool papplClientIsValidForm(pappl_client_t* client, int num_form, cups_option_t* form) {
    LIBRARY_FUNCTION(papplClientIsValidForm);
    return app::valid_form(client, num_form, form, next);
}
#endif

#if PCLRASTER_TAKES__papplMainloopGetServerPath
char* _papplMainloopGetServerPath(const char* base_name, uid_t uid, char* buffer, std::size_t bufsize) {
    // The one definition without a `next`: the library's function is not handed on, and the path
    // comes wholly from write_server_path, within the caller's buffer.
    return app::write_server_path(base_name, uid, buffer, bufsize);
}
#endif

#if PCLRASTER_TAKES_papplDeviceOpen
pappl_device_t* papplDeviceOpen(const char* device_uri, const char* name, pappl_deverror_cb_t err_cb,
                                void* err_data) {
    LIBRARY_FUNCTION(papplDeviceOpen);
    return app::open_device(device_uri, name, err_cb, err_data, next);
}
#endif

#if PCLRASTER_TAKES_papplJobCreatePrintOptions
pappl_pr_options_t* papplJobCreatePrintOptions(pappl_job_t* job, unsigned num_pages, bool color) {
    LIBRARY_FUNCTION(papplJobCreatePrintOptions);
    return app::create_print_options(job, num_pages, color, next);
}
#endif

#if PCLRASTER_TAKES__papplDNSSDInit
AvahiClient* _papplDNSSDInit(pappl_system_t* system) {
    LIBRARY_FUNCTION(_papplDNSSDInit);
    return app::make_dnssd_client(system, next);
}
#endif

#if PCLRASTER_TAKES_ippAddStrings
ipp_attribute_t* ippAddStrings(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name, int num_values,
                               const char* language, const char* const* values) {
    LIBRARY_FUNCTION(ippAddStrings);
    // Each call by this name comes through here, whatever the attribute, so the arguments are
    // handed on in the library's own order.
    return app::add_strings(ipp, group, value_tag, name, num_values, language, values, next);
}
#endif

#if PCLRASTER_TAKES_papplLog
void papplLog(pappl_system_t* system, pappl_loglevel_t level, const char* message, ...) {
    LIBRARY_FUNCTION(papplLog);
    std::va_list arguments;
    // A variadic call cannot be passed on as it stands, so its arguments go to log_whole as a
    // va_list. va_start has to name the last parameter before the dots.
    va_start(arguments, message);
    app::log_whole(next, system, level, message, arguments);
    // Once log_whole has read from the list, its value is indeterminate and it can only be ended,
    // which must happen in the function that started it.
    va_end(arguments);
}
#endif

#if PCLRASTER_TAKES_papplLogClient
void papplLogClient(pappl_client_t* client, pappl_loglevel_t level, const char* message, ...) {
    LIBRARY_FUNCTION(papplLogClient);
    std::va_list arguments;
    va_start(arguments, message);
    // log_whole serves all four loggers, so `next` and the object after it have to match: here the
    // client's function and a client.
    app::log_whole(next, client, level, message, arguments);
    va_end(arguments);
}
#endif

#if PCLRASTER_TAKES_papplLogJob
void papplLogJob(pappl_job_t* job, pappl_loglevel_t level, const char* message, ...) {
    LIBRARY_FUNCTION(papplLogJob);
    std::va_list arguments;
    va_start(arguments, message);
    // The program's own calls come here too, such as the one in say_why_interrupted, which passes
    // "%s" and its text as the argument.
    app::log_whole(next, job, level, message, arguments);
    va_end(arguments);
}
#endif

#if PCLRASTER_TAKES_papplLogPrinter
void papplLogPrinter(pappl_printer_t* printer, pappl_loglevel_t level, const char* message, ...) {
    LIBRARY_FUNCTION(papplLogPrinter);
    std::va_list arguments;
    va_start(arguments, message);
    app::log_whole(next, printer, level, message, arguments);
    va_end(arguments);
}
#endif

// NOLINTEND(bugprone-reserved-identifier)

}  // extern "C"

namespace {

// Whether the PAPPL loaded is of the 1.4 series: it has 1.4's
// PAPPL-Create-Printers.
bool loaded_pappl_is_1_4() { return dlsym(RTLD_DEFAULT, "papplSystemCreatePrinters") != nullptr; }

// Fills in the function first and the fault second; a message used with it has to take them in
// that order.
std::string with_fault(base::Message message, const app::Takeover& t) {
    return base::text_of(message, {t.function, t.fault});
}

}  // namespace

// Gives an empty string when each applied takeover holds in this process, else the message for the
// first check that fails. It goes from the PAPPL series to the relocation table and then to the
// single functions, as the later checks rest on the earlier ones.
std::string app::takeovers_not_standing() {
    // The dot at the end matters: "1.4.6" is of the series, "1.40.0" would not be.
    const bool built_1_4 = std::string_view(kBuiltPappl).starts_with("1.4.");
    if (loaded_pappl_is_1_4() != built_1_4) {
        // Only two series are told apart, so the one loaded is named as the opposite of the one
        // built with: built with 1.4, the message says 1.3.
        return base::text_of(base::Message::takeover_other_pappl, {kBuiltPappl, built_1_4 ? "1.3" : "1.4"});
    }
    // papplSystemCreate is not defined above, so this finds the library's own address. A name
    // taken over would give an address in this program instead.
    const auto reached = relocated_symbols(dlsym(RTLD_DEFAULT, "papplSystemCreate"));
    if (!reached) return base::text_of(base::Message::takeover_no_table);
    for (const Takeover& t : kTakeovers) {
        // A function that is not applied has no definition of ours, so both lookups below would
        // give the library's address and report a fault.
        if (!t.applied) continue;
        // RTLD_NEXT searches only the objects loaded after the one holding this code, and so
        // passes over our definition.
        const void* theirs = dlsym(RTLD_NEXT, t.function);
        if (theirs == nullptr) return with_fault(base::Message::takeover_not_found, t);
        // RTLD_DEFAULT searches in the usual order, the program first. If it too gives the
        // library's address, our definition is not among the program's dynamic symbols and the
        // library's calls cannot reach it.
        if (dlsym(RTLD_DEFAULT, t.function) == theirs) return with_fault(base::Message::takeover_not_exported, t);
        // Being exported is not enough: a library can be linked with calls to its own functions
        // bound inside it. Such a call has no relocation by name, and would go past our
        // definition.
        if (reached->count(t.function) == 0) return with_fault(base::Message::takeover_bound_inside, t);
    }
    return "";
}
