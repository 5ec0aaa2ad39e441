#include "app/vendor_checks.hpp"

#include <pappl/pappl.h>

#include <cstring>
#include <string>

#include "app/administration.hpp"
#include "app/drivers.hpp"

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
        if (why.empty() && std::strcmp(name, "dark-image") == 0 && ippGetValueTag(a) != IPP_TAG_BOOLEAN) {
            why = app::vendor_value_refusal(name, "");
        }
        if (!why.empty()) return a;
    }
    return nullptr;
}

}  // namespace

void app::process_printer_request(pappl_client_t* client, void (*next)(pappl_client_t*)) {
    if (next == nullptr) return;
    const ipp_op_t op = papplClientGetOperation(client);
    if (const std::string why = administration_refusal(client, op); !why.empty()) {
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
    // Other users' jobs are not theirs (administration.hpp).
    if (op == IPP_OP_CANCEL_MY_JOBS) {
        cancel_own_jobs(client, requester_of(client));
        return;
    }
    if (op != IPP_OP_GET_JOBS) {
        next(client);
        return;
    }
    const Requester requester = requester_of(client);
    next(client);
    withhold_private_values(client, requester);
}

bool app::set_driver_defaults(pappl_printer_t* printer, pappl_pr_driver_data_t* data, int num_vendor,
                              cups_option_t* vendor, decltype(&papplPrinterSetDriverDefaults) next) {
    if (next == nullptr) return false;
    for (int i = 0; i < num_vendor; ++i) {
        const std::string why = vendor_value_refusal(vendor[i].name, vendor[i].value);
        if (!why.empty()) {
            papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "%s", why.c_str());
            return false;
        }
    }
    return next(printer, data, num_vendor, vendor);
}
