#include "app/vendor_checks.hpp"

#include <pappl/pappl.h>

#include <cstring>
#include <iterator>
#include <string_view>

#include "app/administration.hpp"
#include "app/drivers.hpp"
#include "app/takeovers.hpp"

namespace {

using ProcessIpp = void (*)(pappl_client_t*);
using SetDefaults = bool (*)(pappl_printer_t*, pappl_pr_driver_data_t*, int, cups_option_t*);

const char* const kTakenOver[] = {"_papplPrinterProcessIPP", "papplPrinterSetDriverDefaults"};

ProcessIpp library_process_ipp() {
    static const ProcessIpp found = app::library_function<ProcessIpp>(kTakenOver[0]);
    return found;
}

SetDefaults library_set_defaults() {
    static const SetDefaults found = app::library_function<SetDefaults>(kTakenOver[1]);
    return found;
}

// A request's job attribute whose value is refused, and why; none when all
// are taken.
ipp_attribute_t* refused_job_attribute(ipp_t* request, std::string& why) {
    for (ipp_attribute_t* a = ippFirstAttribute(request); a != nullptr; a = ippNextAttribute(request)) {
        const char* name = ippGetName(a);
        if (ippGetGroupTag(a) != IPP_TAG_JOB || name == nullptr) continue;
        char value[256] = "";
        ippAttributeString(a, value, sizeof value);
        why = app::vendor_value_refusal(name, value);
        if (why.empty() && std::strcmp(name, "dark-image") == 0 && ippGetValueTag(a) != IPP_TAG_BOOLEAN) {
            why = app::vendor_value_refusal(name, "");
        }
        if (!why.empty()) return a;
    }
    return nullptr;
}

}  // namespace

std::string app::vendor_checks_missing() {
    return takeovers_missing({"_papplPrinterProcessIPP", "papplPrinterSetDriverDefaults"});
}

// PAPPL's functions, taken over (the program's definitions come before the
// library's); their names are PAPPL's.
extern "C" {

// A printer operation: an administrative one refused in words to a client
// who may not (administration.hpp); a job whose vendor option has a value
// the printer does not take refused before PAPPL keeps it.
void _papplPrinterProcessIPP(pappl_client_t* client) {  // NOLINT(bugprone-reserved-identifier)
    const ProcessIpp next = library_process_ipp();
    if (next == nullptr) return;
    const ipp_op_t op = papplClientGetOperation(client);
    if (const std::string why = app::administration_refusal(client, op); !why.empty()) {
        papplClientRespondIPP(client, IPP_STATUS_ERROR_FORBIDDEN, "%s", why.c_str());
        return;
    }
    if (op == IPP_OP_PRINT_JOB || op == IPP_OP_PRINT_URI || op == IPP_OP_CREATE_JOB || op == IPP_OP_VALIDATE_JOB) {
        std::string why;
        if (ipp_attribute_t* refused = refused_job_attribute(papplClientGetRequest(client), why)) {
            papplClientRespondIPPUnsupported(client, refused);
            papplClientRespondIPP(client, IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, "%s", why.c_str());
            return;
        }
    }
    next(client);
}

// A printer's defaults, from Set-Printer-Attributes or its web page: false
// (PAPPL's refusal) for a vendor option's value the printer does not take.
bool papplPrinterSetDriverDefaults(pappl_printer_t* printer, pappl_pr_driver_data_t* data, int num_vendor,
                                   cups_option_t* vendor) {
    const SetDefaults next = library_set_defaults();
    if (next == nullptr) return false;
    for (int i = 0; i < num_vendor; ++i) {
        const std::string why = app::vendor_value_refusal(vendor[i].name, vendor[i].value);
        if (!why.empty()) {
            papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "%s", why.c_str());
            return false;
        }
    }
    return next(printer, data, num_vendor, vendor);
}

}  // extern "C"
