/*
 * Turns two sub-commands into IPP requests on a local socket and prints the answers as plain
 * lines. run_client_command leads through the helpers in one direction: words to Asked, base name
 * to connection, printer name to resource path, then one show function that sends its request and
 * walks the attributes of the answer. The connection and the responses are owned by unique_ptrs,
 * while a request belongs to cupsDoRequest once it is sent. A failed request comes back as -1 and
 * its words are libcups's last error, so no other libcups request may come between the two.
 */
#include "app/client_commands.hpp"

#include <cups/cups.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "app/control_socket.hpp"
#include "app/drivers.hpp"
#include "app/server.hpp"
#include "base/failure.hpp"

namespace app {

namespace {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;
// Strings got from a response point into it, so they have to be copied or used before the Response
// that owns them goes.
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Response = std::unique_ptr<ipp_t, IppDelete>;

// What the command line asks: the printer (-d), and whether it names
// another server (-u), which PAPPL's own sub-command asks.
struct Asked {
    std::string printer;
    bool other_server = false;
};

// Words it does not know are passed over, and a later -d replaces an earlier one. "-d office" and
// "-doffice" both give "office"; a "-d" that ends the line changes nothing.
Asked asked_of(int argc, char* argv[]) {
    Asked asked;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("-u")) asked.other_server = true;
        // Stepping over the name here keeps a printer name that begins with "-u" from being read
        // as that option.
        if (arg == "-d" && i + 1 < argc) asked.printer = argv[++i];
        else if (arg.starts_with("-d") && arg.size() > 2) asked.printer = std::string(arg.substr(2));
    }
    return asked;
}

// The local server, on the first control socket that answers.
Connection connect_to_server(const std::string& base) {
    for (const std::string& socket : client_sockets(base)) {
        if (!server_listens(socket)) continue;
        // A host that begins with a slash is a socket's path to libcups, so the port stays 0. The
        // connection is a blocking one, and making it may take 30000 ms at most.
        if (http_t* http = httpConnect2(socket.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                        30000, nullptr)) {
            return Connection(http);
        }
    }
    return nullptr;
}

// Takes `request` over: cupsDoRequest frees it whatever the outcome, so a caller must not touch it
// again. The Response holds null when no answer came, which the libcups attribute calls accept.
Response ask(http_t* http, ipp_t* request, const std::string& resource) {
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return Response(cupsDoRequest(http, request, resource.c_str()));
}

// The printer named, else the server's default; empty when there is none.
std::string printer_of(http_t* http, const Asked& asked) {
    if (!asked.printer.empty()) return asked.printer;
    const Response response = ask(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/ipp/system");
    // Null passes through the whole chain: no response gives no attribute, no attribute gives no
    // string, and the result is empty.
    const char* name = ippGetString(ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME), 0, nullptr);
    return name != nullptr ? name : "";
}

// The printer's URI has to follow the charset and language that ippNewRequest puts in, so callers
// add their own attributes after this.
ipp_t* printer_request(ipp_op_t op, const std::string& resource) {
    ipp_t* request = ippNewRequest(op);
    char uri[1024];
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, resource.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    return request;
}

// A printer's path on the server, as PAPPL makes it of its name: a space,
// control or quoting character as one underscore, none at the end.
std::string resource_of(const std::string& printer) {
    // The prefix gives path.back() a character to look at from the start. "Front  Desk #" becomes
    // "/ipp/print/Front_Desk".
    std::string path = "/ipp/print/";
    for (const char c : printer) {
        // The cast keeps the bytes of UTF-8 letters, negative where char is signed, from counting
        // as control characters.
        const bool odd = static_cast<unsigned char>(c) <= ' ' || std::strchr("\177/\\'\"?#", c) != nullptr;
        const char put = odd ? '_' : c;
        if (!(put == '_' && path.back() == '_')) path += put;
    }
    // One is enough, since the loop never puts two in a row.
    if (path.back() == '_') path.pop_back();
    return path;
}

const char* text_of(ipp_attribute_t* a) {
    const char* s = ippGetString(a, 0, nullptr);
    return s != nullptr ? s : "";
}

// `jobs`: each job's number, state, owner, name and where it is.
int show_jobs(http_t* http, const std::string& resource) {
    ipp_t* request = printer_request(IPP_OP_GET_JOBS, resource);
    // Without this a server lists just the jobs that are not finished yet.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    // A new column in the output needs its attribute here as well as in the loop below.
    static const char* const kWanted[] = {"job-id", "job-name", "job-originating-user-name", "job-state",
                                          "job-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    const Response response = ask(http, request, resource);
    // The successful statuses end at this one; the IPP errors are all greater.
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return -1;
    ipp_attribute_t* a = ippFirstAttribute(response.get());
    // The answer is one flat list: operation attributes, then the jobs, with a separator between
    // two jobs. The outer loop skips to a job, the inner one reads to its end.
    while (a != nullptr) {
        while (a != nullptr && ippGetGroupTag(a) != IPP_TAG_JOB) a = ippNextAttribute(response.get());
        if (a == nullptr) break;
        // Declared inside the loop, so that a job lacking an attribute shows these values and not
        // those of the job before it.
        int id = 0, state = IPP_JSTATE_PENDING;
        std::string name = "(none)", user = "(unknown)", message;
        for (; a != nullptr && ippGetGroupTag(a) == IPP_TAG_JOB; a = ippNextAttribute(response.get())) {
            // The separator belongs to no job group and ends the loop before its missing name
            // could be read here.
            const std::string_view n = ippGetName(a);
            if (n == "job-id") id = ippGetInteger(a, 0);
            else if (n == "job-state") state = ippGetInteger(a, 0);
            else if (n == "job-name") name = text_of(a);
            else if (n == "job-originating-user-name") user = text_of(a);
            else if (n == "job-state-message") message = text_of(a);
        }
        std::printf("%d %-12s %-16s %s%s%s\n", id, ippEnumString("job-state", state), user.c_str(), name.c_str(),
                    message.empty() ? "" : "  ", message.c_str());
    }
    return 0;
}

// A value of an option as `submit -o` takes it.
std::string value_text(ipp_attribute_t* a, std::string_view name, int i) {
    char text[256] = "";
    switch (ippGetValueTag(a)) {
        // The name without its suffix picks the table of words: print-quality 4 gives "normal".
        case IPP_TAG_ENUM: return ippEnumString(std::string(name).c_str(), ippGetInteger(a, i));
        case IPP_TAG_INTEGER: return std::to_string(ippGetInteger(a, i));
        case IPP_TAG_BOOLEAN: return ippGetBoolean(a, i) ? "true" : "false";
        case IPP_TAG_RESOLUTION: {
            ipp_res_t units;
            int y = 0;
            // 600 by 600 per inch gives "600dpi", 600 by 300 gives "600x300dpi".
            const int x = ippGetResolution(a, i, &y, &units);
            const std::string unit = units == IPP_RES_PER_INCH ? "dpi" : "dpcm";
            return x == y ? std::to_string(x) + unit : std::to_string(x) + "x" + std::to_string(y) + unit;
        }
        case IPP_TAG_RANGE: {
            int upper = 0;
            const int lower = ippGetRange(a, i, &upper);
            return std::to_string(lower) + "-" + std::to_string(upper);
        }
        default: {
            const char* s = ippGetString(a, i, nullptr);
            if (s == nullptr) return "";
            if (name != "media") return s;
            // A size with its dimensions, as PAPPL lists it.
            if (const pwg_media_t* pwg = pwgMediaForPWG(s)) {
                // PWG sizes are in hundredths of a millimetre, 2540 to the inch: A4, 21000 by
                // 29700, prints as 8.268x11.69in or 210x297mm.
                std::snprintf(text, sizeof text, "%s (%.4gx%.4gin or %gx%gmm)", s, pwg->width / 2540.0,
                              pwg->length / 2540.0, pwg->width / 100.0, pwg->length / 100.0);
                return text;
            }
            return s;
        }
    }
}

// One option: its default first, then its other values.
void show_option(ipp_t* attributes, std::string_view name) {
    const std::string supported_name = std::string(name) + "-supported";
    ipp_attribute_t* supported = ippFindAttribute(attributes, supported_name.c_str(), IPP_TAG_ZERO);
    // An option the printer does not have prints nothing, so show_options can try every name on
    // any model.
    if (supported == nullptr) return;
    // The tray and the type have no default of their own but are members of media-col-default,
    // which the slash makes ippFindAttribute look into: "media-type" becomes
    // "media-col-default/media-type", "sides" becomes "sides-default".
    const std::string default_name =
        (name.starts_with("media-") ? "media-col-default/" + std::string(name) : std::string(name) + "-default");
    ipp_attribute_t* fallback = ippFindAttribute(attributes, default_name.c_str(), IPP_TAG_ZERO);
    const std::string by_default = fallback != nullptr ? value_text(fallback, name, 0) : "";
    if (!by_default.empty()) std::printf("  -o %.*s=%s (default)\n", static_cast<int>(name.size()), name.data(), by_default.c_str());
    for (int i = 0; i < ippGetCount(supported); ++i) {
        const std::string value = value_text(supported, name, i);
        if (value != by_default) std::printf("  -o %.*s=%s\n", static_cast<int>(name.size()), name.data(), value.c_str());
    }
}

// `options`: every option a job takes, then the printer's own settings.
int show_options(http_t* http, const std::string& resource) {
    const Response response = ask(http, printer_request(IPP_OP_GET_PRINTER_ATTRIBUTES, resource), resource);
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return -1;
    std::puts("Print job options:");
    std::puts("  -n COPIES (also -c COPIES)");
    for (const std::string_view name :
         {"media", "media-source", "media-type", "orientation-requested", "print-color-mode",
          "print-content-optimize", "print-quality", "printer-resolution", "sides", "multiple-document-handling"}) {
        show_option(response.get(), name);
    }
    for (const std::string_view name : vendor_option_names()) show_option(response.get(), name);
    std::puts("");
    std::puts("Printer options:");
    std::puts("  -o printer-geo-location='geo:LATITUDE,LONGITUDE'");
    std::puts("  -o printer-location='LOCATION'");
    std::puts("  -o printer-organization='ORGANIZATION'");
    std::puts("  -o printer-organizational-unit='UNIT/SECTION'");
    return 0;
}

}  // namespace

// Both returns of nothing come before any connection or output, so PAPPL's own sub-command can
// start afresh.
std::optional<int> run_client_command(int argc, char* argv[], const std::string& subcommand) {
    if (subcommand != "jobs" && subcommand != "options") return std::nullopt;
    const Asked asked = asked_of(argc, argv);
    if (asked.other_server) return std::nullopt;
    const std::string base = base_name_of(argv[0]);
    const Connection http = connect_to_server(base);
    if (!http) {
        std::fprintf(stderr, "%s: %s\n", base.c_str(), base::text_of(base::Message::no_server, {base}).c_str());
        return 1;
    }
    const std::string printer = printer_of(http.get(), asked);
    if (printer.empty()) {
        std::fprintf(stderr, "%s: %s\n", base.c_str(), base::text_of(base::Message::no_default_printer).c_str());
        return 1;
    }
    const std::string resource = resource_of(printer);
    const int status = subcommand == "jobs" ? show_jobs(http.get(), resource) : show_options(http.get(), resource);
    if (status < 0) {
        std::fprintf(stderr, "%s: %s\n", base.c_str(),
                     base::text_of(base::Message::client_request_refused, {printer, cupsLastErrorString()}).c_str());
        return 1;
    }
    return 0;
}

}  // namespace app
