/*
 * Screens the IPP operations sent to a printer, and the vendor values given as its defaults,
 * before the library's own functions (`next`) act on them. A request meets the administration
 * check first; the four operations that bring or announce a job then have their job attributes
 * checked. What passes goes to `next`, with extra work around it for Set-Printer-Attributes and
 * Get-Jobs, while Cancel-My-Jobs is answered without it. Defaults go through the same value check
 * as job attributes.
 */
#include "app/vendor_checks.hpp"

#include <pappl/pappl.h>

#include <cstring>
#include <string>
#include <string_view>

#include "app/administration.hpp"
#include "app/drivers.hpp"
#include "app/state_file.hpp"

namespace {

// A request's job attribute whose value is refused, and why; none when all
// are taken.
ipp_attribute_t* refused_job_attribute(ipp_t* request, std::string& why) {
    for (ipp_attribute_t* a = ippFirstAttribute(request); a != nullptr; a = ippNextAttribute(request)) {
        const char* name = ippGetName(a);
        if (ippGetGroupTag(a) != IPP_TAG_JOB || name == nullptr) continue;
        char value[256] = "";
        ippAttributeString(a, value, sizeof value);
        why = app::vendor_value_refusal(name, value);
        // A keyword or text spelled "true" gives the same string as a boolean, so the tag is
        // checked apart from the value; the refusal's words then come from checking an empty
        // value.
        if (why.empty() && std::strcmp(name, "dark-image") == 0 && ippGetValueTag(a) != IPP_TAG_BOOLEAN) {
            why = app::vendor_value_refusal(name, "");
        }
        if (!why.empty()) return a;
    }
    return nullptr;
}

// A printer's defaults sent in the job group (as PAPPL's own `modify` sends
// media-default) moved to the printer's, where PAPPL looks for them.
void defaults_to_the_printer_group(ipp_t* request) {
    for (ipp_attribute_t* a = ippFirstAttribute(request); a != nullptr; a = ippNextAttribute(request)) {
        const char* name = ippGetName(a);
        if (ippGetGroupTag(a) == IPP_TAG_JOB && name != nullptr && std::string_view(name).ends_with("-default")) {
            ippSetGroupTag(request, &a, IPP_TAG_PRINTER);
        }
    }
}

// Set-Printer-Attributes: PAPPL (1.3.1 to 1.4.11) makes a new
// printer-location the printer's geo-location and leaves its location as
// it was: the location is set here, and the geo-location put back.
void set_printer_attributes(pappl_client_t* client, void (*next)(pappl_client_t*)) {
    ipp_t* request = papplClientGetRequest(client);
    defaults_to_the_printer_group(request);
    ipp_attribute_t* location = ippFindAttribute(request, "printer-location", IPP_TAG_TEXT);
    // Taken before `next` runs, as is the geo-location below, because `next` changes the printer.
    // A printer-location without a string counts as an empty location.
    const std::string asked = location != nullptr && ippGetString(location, 0, nullptr) != nullptr
                                  ? ippGetString(location, 0, nullptr)
                                  : "";
    pappl_printer_t* printer = papplClientGetPrinter(client);
    char geo[1024] = "";
    const bool had_geo = printer != nullptr && papplPrinterGetGeoLocation(printer, geo, sizeof geo) != nullptr;
    const bool geo_asked = ippFindAttribute(request, "printer-geo-location", IPP_TAG_ZERO) != nullptr;
    next(client);
    ipp_t* response = papplClientGetResponse(client);
    // Without an IPP_STATUS_OK answer nothing is corrected, so a refused request leaves the
    // location alone.
    if (location == nullptr || printer == nullptr || response == nullptr || ippGetStatusCode(response) != IPP_STATUS_OK) {
        return;
    }
    papplPrinterSetLocation(printer, asked.c_str());
    // A geo-location the request itself names stands. Otherwise the earlier one returns, and null
    // stands for a printer that had none.
    if (!geo_asked) papplPrinterSetGeoLocation(printer, had_geo ? geo : nullptr);
}

void answer_printer_request(pappl_client_t* client, void (*next)(pappl_client_t*)) {
    const ipp_op_t op = papplClientGetOperation(client);
    if (const std::string why = app::administration_refusal(client, op); !why.empty()) {
        papplClientRespondIPP(client, IPP_STATUS_ERROR_FORBIDDEN, "%s", why.c_str());
        return;
    }
    if (op == IPP_OP_PRINT_JOB || op == IPP_OP_PRINT_URI || op == IPP_OP_CREATE_JOB || op == IPP_OP_VALIDATE_JOB) {
        std::string why;
        if (ipp_attribute_t* refused = refused_job_attribute(papplClientGetRequest(client), why)) {
            // The first call returns the offending attribute to the client as unsupported; the
            // second gives the reason in words.
            papplClientRespondIPPUnsupported(client, refused);
            papplClientRespondIPP(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, "%s", why.c_str());
            return;
        }
    }
    if (op == IPP_OP_SET_PRINTER_ATTRIBUTES) {
        set_printer_attributes(client, next);
        return;
    }
    // Other users' jobs are not theirs (administration.hpp).
    if (op == IPP_OP_CANCEL_MY_JOBS) {
        app::cancel_own_jobs(client, app::requester_of(client));
        return;
    }
    if (op != IPP_OP_GET_JOBS) {
        next(client);
        return;
    }
    // The requester is settled before `next`, but values can be withheld only after it, once the
    // answer holds the jobs.
    const app::Requester requester = app::requester_of(client);
    next(client);
    app::withhold_private_values(client, requester);
}

}  // namespace

void app::process_printer_request(pappl_client_t* client, void (*next)(pappl_client_t*)) {
    if (next == nullptr) return;
    answer_printer_request(client, next);
    // Runs for refused requests too, since answer_printer_request returns here on each of its
    // paths.
    app::save_after_request(client);
}

bool app::set_driver_defaults(pappl_printer_t* printer, pappl_pr_driver_data_t* data, int num_vendor,
                              cups_option_t* vendor, decltype(&papplPrinterSetDriverDefaults) next) {
    if (next == nullptr) return false;
    // All values are checked before any is set: if the third of three is refused, the first two
    // are not applied either.
    for (int i = 0; i < num_vendor; ++i) {
        const std::string why = vendor_value_refusal(vendor[i].name, vendor[i].value);
        if (!why.empty()) {
            papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "%s", why.c_str());
            return false;
        }
    }
    return next(printer, data, num_vendor, vendor);
}
