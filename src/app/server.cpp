#include "app/server.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/administration.hpp"
#include "app/advertising.hpp"
#include "app/control_socket.hpp"
#include "app/documents.hpp"
#include "app/drivers.hpp"
#include "app/file_devices.hpp"
#include "app/job_gate.hpp"
#include "app/png_document.hpp"
#include "app/state_file.hpp"
#include "app/takeovers.hpp"
#include "app/web_pages.hpp"
#include "base/failure.hpp"

namespace app {

namespace {

// What the PAPPL the program is built with does with `-n`.
constexpr bool kPapplDropsCopiesOption = PCLRASTER_PAPPL_VERSION_NUMBER < 10404;

// PAPPL's papplSystemSetHostName, which names the host in the printers'
// addresses, also writes the name into /etc/hostname and makes it the
// machine's, where it may (as root): a host name is given to a server that
// cannot, as the service's own user cannot.
bool may_name_host() { return geteuid() != 0; }

// One word's effect on the option bits: those in `remove` are cleared, then those in `add` set.
// The "no-" words that switch a feature off have only `remove`, and "none" removes every bit.
struct Word {
    const char* name;
    pappl_soptions_t add;
    pappl_soptions_t remove;
};

// PAPPL's words for its server options.
constexpr Word kServerOptions[] = {
    {"none", 0, ~pappl_soptions_t{0}},
    {"dnssd-host", PAPPL_SOPTIONS_DNSSD_HOST, 0},
    {"no-multi-queue", 0, PAPPL_SOPTIONS_MULTI_QUEUE},
    {"raw-socket", PAPPL_SOPTIONS_RAW_SOCKET, 0},
    {"usb-printer", PAPPL_SOPTIONS_USB_PRINTER, 0},
    {"no-web-interface", 0, PAPPL_SOPTIONS_WEB_INTERFACE},
    {"web-log", PAPPL_SOPTIONS_WEB_LOG, 0},
    {"web-network", PAPPL_SOPTIONS_WEB_NETWORK, 0},
    {"web-remote", PAPPL_SOPTIONS_WEB_REMOTE, 0},
    {"web-security", PAPPL_SOPTIONS_WEB_SECURITY, 0},
    {"web-tls", PAPPL_SOPTIONS_WEB_TLS, 0},
    {"no-tls", PAPPL_SOPTIONS_NO_TLS, 0},
};

struct Level {
    const char* name;
    pappl_loglevel_t level;
};
constexpr Level kLogLevels[] = {{"fatal", PAPPL_LOGLEVEL_FATAL},
                                {"error", PAPPL_LOGLEVEL_ERROR},
                                {"warn", PAPPL_LOGLEVEL_WARN},
                                {"info", PAPPL_LOGLEVEL_INFO},
                                {"debug", PAPPL_LOGLEVEL_DEBUG}};

// PAPPL's command-line options that take a value (and -c, copies, which
// its options listing names).
constexpr std::string_view kOptionsWithValues = "acdjmnortuvU";

// Whether a command-line word is an option followed by its value.
bool takes_value(std::string_view arg) {
    return arg.size() == 2 && arg[0] == '-' && kOptionsWithValues.find(arg[1]) != std::string_view::npos;
}

// The sub-commands that talk to a running server.
constexpr std::string_view kClientCommands[] = {"add",    "autoadd", "cancel", "default",  "delete", "jobs",
                                                "modify", "options", "pause",  "printers", "resume", "submit"};
// PAPPL's other sub-commands, which need none (or say so themselves).
constexpr std::string_view kLocalCommands[] = {"devices", "drivers", "server", "shutdown", "status"};

const char* option(int num_options, cups_option_t* options, const char* name) {
    return cupsGetOption(name, num_options, options);
}

pappl_soptions_t server_options_of(std::string_view words) {
    pappl_soptions_t options = ServerSettings{}.options;
    while (!words.empty()) {
        const std::size_t comma = words.find(',');
        const std::string_view word = words.substr(0, comma);
        const Word* known = nullptr;
        for (const Word& w : kServerOptions) {
            if (word == w.name) known = &w;
        }
        if (known == nullptr) base::fail(base::Message::server_option_unknown, {word});
        options = (options & ~known->remove) | known->add;
        words = comma == std::string_view::npos ? std::string_view{} : words.substr(comma + 1);
    }
    return options;
}

// A whole number of an option from `low` to `high`.
int number_of(const char* name, const char* value, int low, int high) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(value, &end, 10);
    if (*value == '\0' || *end != '\0' || errno != 0 || n < low || n > high) {
        base::fail(base::Message::server_number, {name, std::to_string(low), std::to_string(high), value});
    }
    return static_cast<int>(n);
}

int port_of(const char* value) {
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(value, &end, 10);
    if (*value == '\0' || *end != '\0' || errno != 0 || port < 1 || port > 65535) {
        base::fail(base::Message::server_port, {value});
    }
    return static_cast<int>(port);
}

// Compares the text alone and looks nothing up. An empty host, which means every address, is not
// loopback.
bool is_loopback(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]" || host.starts_with("127.");
}

// A folder for the user's own settings: $XDG_CONFIG_HOME, or ~/.config
// (made when missing), or the temporary folder.
std::string user_folder() {
    // Only an absolute path is accepted; a relative one would depend on the folder the program was
    // started in.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        std::string config = std::string(home) + "/.config";
        // An existing folder is as good as a new one. mkdir makes just the last level, so a
        // missing home falls through to the temporary folder.
        if (mkdir(config.c_str(), 0700) == 0 || errno == EEXIST) return config;
    }
    return papplGetTempDir();
}

// A printer as it is made or loaded: its supplies, and its DNS-SD name,
// its own name unless an administrator gives another (a server on
// loopback alone advertises nothing: it makes no DNS-SD client).
void prepare_printer(pappl_printer_t* printer, void*) {
    set_supplies(printer);
    char name[256] = "";
    if (papplPrinterGetDNSSDName(printer, name, sizeof name) == nullptr || name[0] == '\0') {
        papplPrinterSetDNSSDName(printer, papplPrinterGetName(printer));
    }
}

// A printer just made (PAPPL adds its web pages next): prepared, with its
// own page.
void printer_made(pappl_printer_t* printer, void* data) {
    prepare_printer(printer, data);
    add_printer_page(printer);
}

// PAPPL saves a change when its loop next wakes, which may be when the next
// client comes: a tick each second wakes it, so that a change is on disk
// within a second, whatever ends the server.
// A stop asked by a signal (SIGTERM, SIGINT): the one flag a signal
// handler may set, beside PAPPL's own.
volatile std::sig_atomic_t stop_signalled = 0;
struct sigaction pappl_handlers[2];
constexpr int kStopSignals[2] = {SIGTERM, SIGINT};

void on_stop_signal(int signal) {
    stop_signalled = 1;
    for (int i = 0; i < 2; ++i) {
        if (kStopSignals[i] == signal && pappl_handlers[i].sa_handler != SIG_DFL &&
            pappl_handlers[i].sa_handler != SIG_IGN) {
            pappl_handlers[i].sa_handler(signal);
        }
    }
}

// Whether a printer of the system is printing a job.
bool printing(pappl_system_t* system) {
    bool any = false;
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t* printer, void* data) {
            *static_cast<bool*>(data) = *static_cast<bool*>(data) || papplPrinterGetState(printer) == IPP_PSTATE_PROCESSING;
        },
        &any);
    return any;
}

// Each second: a save that waited for the documents being copied is made
// (unless_copying, job_gate.hpp); and a server asked to stop while nothing
// prints stops at once. PAPPL waits for every job that has not ended, up
// to a minute, held and waiting ones too, which print when the server
// starts again: their state is saved, and the server ends.
bool tick(pappl_system_t* system, void* data) {
    auto& s = *static_cast<ServerSettings*>(data);
    if (s.save_pending) {
        s.save_pending = !unless_copying([&] { return save_state_file(system, s.state_file); });
    }
    if ((stop_signalled != 0 || papplSystemIsShutdown(system)) && !printing(system) &&
        unless_copying([&] { return save_state_file(system, s.state_file); })) {
        papplLog(system, PAPPL_LOGLEVEL_INFO, "%s", base::text_of(base::Message::server_stopped_waiting).c_str());
        std::_Exit(0);
    }
    return true;
}

// Jobs loaded waiting to print start as soon as the server runs: PAPPL looks
// at a printer's jobs only when something happens to it. A paused printer
// stays paused.
bool start_waiting_jobs(pappl_system_t* system, void*) {
    // PAPPL's own handlers are in place by now: ours go before them.
    for (int i = 0; i < 2; ++i) {
        struct sigaction ours {};
        ours.sa_handler = on_stop_signal;
        sigemptyset(&ours.sa_mask);
        sigaction(kStopSignals[i], &ours, &pappl_handlers[i]);
    }
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t* printer, void*) {
            if (papplPrinterGetState(printer) != IPP_PSTATE_STOPPED && papplPrinterGetNumberOfActiveJobs(printer) > 0) {
                papplPrinterResume(printer);
            }
        },
        nullptr);
    return false;  // once
}

bool save_state(pappl_system_t* system, void* data) {
    auto& s = *static_cast<ServerSettings*>(data);
    s.save_pending = !unless_copying([&] { return save_state_file(system, s.state_file); });
    return true;
}

void add_document_filters(pappl_system_t* system, const ServerSettings& s) {
    for (const char* type : kPnmTypes) {
        papplSystemAddMIMEFilter(system, type, "image/pwg-raster", print_pnm, nullptr);
    }
    papplSystemAddMIMEFilter(system, kPdfType, "image/pwg-raster", print_pdf, const_cast<RenderLimits*>(&s.render));
    // Ours before PAPPL's own PNG reader, which a damaged file sends into a
    // loop (PAPPL 1.3.1): PAPPL looks for a filter to the printer's format
    // first.
    papplSystemAddMIMEFilter(system, kPngType, kPclType, print_png, nullptr);
    papplSystemAddMIMEFilter(system, kPclTypeLowerCase, kPclType, print_pcl, nullptr);
    papplSystemSetMIMECallback(system, type_of_document, nullptr);
}

// Whether something listens on `port` at any address of `host` (every
// address when empty) already: PAPPL, finding one family's address taken,
// would listen on the other's alone.
bool port_in_use(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With a null host, AI_PASSIVE yields the wildcard address of each family instead of loopback.
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    // A host that cannot be resolved is not a port in use; opening the listeners reports it later.
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool in_use = false;
    for (const addrinfo* a = found; a != nullptr && !in_use; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int on = 1;
        // Lets the probe bind while old connections of a stopped server are still winding down, so
        // a quick restart is not taken for a conflict.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Keeps the IPv6 probe to IPv6. Otherwise binding its wildcard address could also claim
        // the IPv4 port and blur which family is taken.
        if (a->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        // Other errors, such as an address that is not this machine's, are left for the listeners
        // to report. errno is read before close() can change it.
        in_use = bind(fd, a->ai_addr, a->ai_addrlen) != 0 && errno == EADDRINUSE;
        close(fd);
    }
    freeaddrinfo(found);
    return in_use;
}

}  // namespace

// The server's options: PAPPL's and the program's own.
constexpr std::string_view kServerOptionNames[] = {
    "admin-group",   "auth-service",  "listen-hostname", "log-file",        "log-level",
    "output-directory", "render-memory", "render-page-seconds", "server-hostname", "server-options",
    "server-port",   "spool-directory", "state-file"};

ServerSettings server_settings(int num_options, cups_option_t* options) {
    ServerSettings s;
    const bool root = getuid() == 0;
    for (int i = 0; i < num_options; ++i) {
        const std::string_view name = options[i].name;
        bool known = false;
        for (const std::string_view n : kServerOptionNames) known = known || name == n;
        if (!known) base::fail(base::Message::server_option_unknown_name, {name});
    }
    if (const char* v = option(num_options, options, "server-port")) s.port = port_of(v);
    if (const char* v = option(num_options, options, "listen-hostname")) s.listen_host = v;
    if (const char* v = option(num_options, options, "server-hostname")) s.server_host = v;
    if (const char* v = option(num_options, options, "server-options")) s.options = server_options_of(v);
    if (const char* v = option(num_options, options, "log-file")) s.log_file = v;
    if (const char* v = option(num_options, options, "admin-group")) s.admin_group = v;
    if (const char* v = option(num_options, options, "auth-service")) s.auth_service = v;
    if (const char* v = option(num_options, options, "render-memory")) {
        s.render.memory_mb = number_of("render-memory", v, 64, 65536);
    }
    if (const char* v = option(num_options, options, "render-page-seconds")) {
        s.render.page_seconds = number_of("render-page-seconds", v, 1, 86400);
    }
    if (const char* v = option(num_options, options, "log-level")) {
        const Level* known = nullptr;
        for (const Level& l : kLogLevels) {
            if (std::strcmp(v, l.name) == 0) known = &l;
        }
        if (known == nullptr) base::fail(base::Message::server_log_level, {v});
        s.log_level = known->level;
    }
    const char* spool = option(num_options, options, "spool-directory");
    s.spool_directory = spool != nullptr ? spool
                        : root           ? std::string("/var/spool/") + kProgramName
                                         : user_folder() + "/" + kProgramName + ".d";
    const char* output = option(num_options, options, "output-directory");
    s.output_directory = output != nullptr ? output : s.spool_directory + "/output";
    const char* state = option(num_options, options, "state-file");
    s.state_file = state != nullptr ? state
                   : root           ? std::string("/var/lib/") + kProgramName + "/state"
                                    : user_folder() + "/" + kProgramName + ".state";
    s.loopback_only = is_loopback(s.listen_host);
    if (!s.server_host.empty() && !may_name_host()) base::fail(base::Message::server_hostname_renames);
    if (s.loopback_only && s.server_host.empty() && may_name_host()) s.server_host = "localhost";
    return s;
}

namespace {

// The vendor options' labels, for the web page and print dialogs, in each
// language PAPPL 1.3.1 brings (in English in all: better than keywords).
void add_option_labels(pappl_system_t* system) {
    static const std::string strings = option_strings();  // PAPPL keeps a pointer to it
    for (const char* language : {"en", "de", "es", "fr", "it", "ja", "nb-NO", "pl", "tr"}) {
        const std::string path = std::string("/") + language + "/pclraster.strings";
        papplSystemAddStringsData(system, path.c_str(), language, strings.c_str());
    }
}

// The two models' drivers, each printer made or loaded prepared.
void set_drivers(pappl_system_t* system, ServerSettings& s) {
    const auto list = drivers();
    papplSystemSetPrinterDrivers(system, static_cast<int>(list.size()), list.data(), driver_for_device, printer_made,
                                 fill_driver, &s);
}

// Says why the server does not start, on standard error.
void say(base::Message message, std::initializer_list<std::string_view> details = {}) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, base::text_of(message, details).c_str());
}

// The server: listening first, so that a port in use refuses before
// anything else is done; never on the control socket of a server that
// runs (PAPPL would take its socket over).
pappl_system_t* create_server(int num_options, cups_option_t* options, const std::string& base, ServerSettings& s) {
    try {
        s = server_settings(num_options, options);
    } catch (const base::Failure& e) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, e.what());
        return nullptr;
    }
    if (const std::string why = takeovers_not_standing(); !why.empty()) {
        say(base::Message::server_cannot_start, {why});
        return nullptr;
    }
    const std::string socket = control_socket(base, getuid());
    if (server_listens(socket)) {
        say(base::Message::server_taken, {socket});
        return nullptr;
    }
    if (!make_socket_folder(socket)) {
        say(base::Message::server_folder, {socket.substr(0, socket.rfind('/')), base::system_reason(errno)});
        return nullptr;
    }
    const auto cannot_listen = [&] {
        const std::string where = (s.listen_host.empty() ? "*" : s.listen_host) + ":" +
                                  (s.port != 0 ? std::to_string(s.port) : std::string("8000-9999"));
        say(base::Message::server_cannot_listen,
            {where, s.port != 0 ? "the port is in use, or the address is not this machine's" : "no free port"});
    };
    // On loopback alone nothing is advertised, and no DNS-SD client made.
    if (s.loopback_only) advertise_nowhere();
    if (s.port != 0 && port_in_use(s.listen_host, s.port)) {
        cannot_listen();
        return nullptr;
    }
    // Made logging nothing but its fatal errors until its log's rotation is
    // set (below): PAPPL logs as soon as it opens its log.
    pappl_system_t* system = papplSystemCreate(s.options, kProgramName, s.port, "_print,_universal",
                                               s.spool_directory.c_str(), s.log_file.c_str(), PAPPL_LOGLEVEL_FATAL,
                                               s.auth_service.empty() ? nullptr : s.auth_service.c_str(), false);
    if (system == nullptr) {
        say(base::Message::server_spool_folder, {s.spool_directory});
        return nullptr;
    }
    // PAPPL rotates its log at a size (1 MB unless set): it renames the
    // file and opens it again, and logs as it does while it holds its log's
    // lock, so that a log it cannot rename (standard error, the service's,
    // or a device) hangs the server (log.c). Only a file is rotated.
    struct stat log_file {};
    if (s.log_file == "-" || (::stat(s.log_file.c_str(), &log_file) == 0 && !S_ISREG(log_file.st_mode))) {
        papplSystemSetMaxLogSize(system, 0);
    }
    papplSystemSetLogLevel(system, s.log_level);
    set_spool_folder(s.spool_directory);
    set_state_file(s.state_file);
    add_system_pages(system, !s.log_file.empty() && s.log_file != "-" && s.log_file != "syslog");
    if (!set_output_folder(s.output_directory)) {
        say(base::Message::server_folder, {s.output_directory, base::system_reason(errno)});
        papplSystemDelete(system);
        return nullptr;
    }
    if (!s.server_host.empty()) papplSystemSetHostName(system, s.server_host.c_str());
    if (!s.auth_service.empty()) papplSystemSetAuthCallback(system, "Basic", authenticate, s.auth_service.data());
    if (!papplSystemAddListeners(system, s.listen_host.empty() ? nullptr : s.listen_host.c_str())) {
        cannot_listen();
        papplSystemDelete(system);
        return nullptr;
    }
    set_drivers(system, s);
    add_document_filters(system, s);
    add_option_labels(system);
    // The state's folder, the service's own where none is given (root's).
    if (const std::size_t slash = s.state_file.rfind('/'); slash != std::string::npos && slash > 0) {
        ::mkdir(s.state_file.substr(0, slash).c_str(), 0750);
    }
    s.loading_state = true;
    load_state_file(system, s.state_file, s.spool_directory);
    s.loading_state = false;
    // The server's option, not a group a state file names.
    papplSystemSetAdminGroup(system, s.admin_group.empty() ? kAdminGroup : s.admin_group.c_str());
    papplSystemSetSaveCallback(system, save_state, &s);
    papplSystemAddTimerCallback(system, 0, 1, tick, &s);
    papplSystemAddTimerCallback(system, 0, 0, start_waiting_jobs, nullptr);
    return system;
}

// A system for listing the drivers: its spool directory the temporary
// folder, which is there already.
pappl_system_t* create_listing(ServerSettings& s) {
    // Nothing is opened for clients and no state is loaded: this system has no listeners, only the
    // driver list.
    pappl_system_t* system = papplSystemCreate(PAPPL_SOPTIONS_NONE, kProgramName, 0, nullptr, papplGetTempDir(), "-",
                                               PAPPL_LOGLEVEL_FATAL, nullptr, false);
    if (system == nullptr) return nullptr;
    set_drivers(system, s);
    return system;
}

}  // namespace

pappl_system_t* create_system(int num_options, cups_option_t* options, void* data) {
    Program& program = *static_cast<Program*>(data);
    if (option(num_options, options, "private-server") != nullptr) {
        say(base::Message::no_server, {kProgramName});
        std::exit(1);
    }
    pappl_system_t* system = program.subcommand != "server"
                                 ? create_listing(program.settings)
                                 : create_server(num_options, options, program.base_name, program.settings);
    // The refusal said, once: PAPPL would add a line of its own.
    if (system == nullptr) std::exit(1);
    return system;
}

std::string subcommand_of(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("-") && arg != "-") {
            // Options that take a value: skip it.
            if (takes_value(arg)) ++i;
            continue;
        }
        for (std::string_view c : kClientCommands) {
            if (arg == c) return std::string(c);
        }
        for (std::string_view c : kLocalCommands) {
            if (arg == c) return std::string(c);
        }
        return "submit";
    }
    return "";
}

std::vector<std::string> pappl_arguments(int argc, char* argv[]) {
    std::vector<std::string> args(argv, argv + argc);
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        // Copies are an option of the job: PAPPL before 1.4.4 keeps -n as
        // an option nothing reads, and no PAPPL takes -c, which its options
        // listing names.
        if ((kPapplDropsCopiesOption && args[i] == "-n") || args[i] == "-c") {
            args[i] = "-o";
            args[i + 1] = "copies=" + args[i + 1];
            ++i;
        } else if (takes_value(args[i])) {
            ++i;
        }
    }
    return args;
}

std::optional<std::string> refused_document(int argc, char* argv[], const std::string& subcommand) {
    if (subcommand != "submit") return std::nullopt;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (takes_value(arg)) {
            if (arg == "-o" && i + 1 < argc && std::string_view(argv[i + 1]).starts_with("document-format=")) {
                return std::nullopt;  // the user says what it is
            }
            ++i;
            continue;
        }
        if (arg.starts_with("-") || arg == "submit") continue;
        unsigned char header[16] = {};
        std::FILE* f = std::fopen(argv[i], "rb");
        if (f == nullptr) continue;  // PAPPL says why it cannot read it
        const std::size_t got = std::fread(header, 1, sizeof header, f);
        std::fclose(f);
        if (document_type(header, got) == nullptr) {
            return base_name_of(argv[0]) + ": " + base::text_of(base::Message::not_a_document, {arg});
        }
    }
    return std::nullopt;
}

std::string base_name_of(const char* argv0) {
    const char* slash = std::strrchr(argv0, '/');
    return slash != nullptr ? slash + 1 : argv0;
}

std::optional<std::string> missing_server(int argc, char* argv[], const std::string& subcommand) {
    bool needs_server = false;
    for (std::string_view c : kClientCommands) needs_server = needs_server || subcommand == c;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "-u") return std::nullopt;
    }
    if (!needs_server) return std::nullopt;
    const std::string base = base_name_of(argv[0]);
    const std::vector<std::string> sockets = client_sockets(base);
    // A server started just before (as in a script) listens within moments.
    for (int tries = 0; tries < 30; ++tries) {
        for (const std::string& socket : sockets) {
            if (!server_listens(socket)) continue;
            if (const std::string owner = untrusted_owner(socket); !owner.empty()) {
                return base + ": " + base::text_of(base::Message::socket_untrusted, {socket, owner});
            }
            return std::nullopt;
        }
        usleep(100000);
    }
    return base + ": " + base::text_of(base::Message::no_server, {base});
}

}  // namespace app
