// pclraster-printer-app: PaintJet XL and PCL 5c printers as IPP Everywhere
// printers. PAPPL's main loop gives the sub-commands but `jobs` and
// `options`, which are the program's own (app/client_commands.hpp);
// `server` runs the server our callbacks make.
#include <cstdio>
#include <string>
#include <vector>

#include "app/client_commands.hpp"
#include "app/control_socket.hpp"
#include "app/drivers.hpp"
#include "app/server.hpp"

namespace {

// PAPPL takes this text as HTML for the foot of its web pages, so a character such as & or < would
// have to be written as an entity. The version joins on as an adjacent string literal, so
// PCLRASTER_VERSION must be a quoted string.
constexpr const char* kFooter =
    "pclraster-printer-app " PCLRASTER_VERSION " prints to HP PaintJet XL and PCL 5c colour printers.";

// PAPPL calls this with the data pointer given to papplMainloop, which is not needed here.
void usage(void*) {
    // The text is fixed and not built from app::drivers() or the option parsing, so a new driver,
    // option or default has to be written in here by hand as well. It goes out through fputs, so a
    // % in it stays a plain character.
    std::fputs(
        "Usage: pclraster-printer-app SUB-COMMAND [OPTIONS] [FILENAME]\n"
        "       pclraster-printer-app [OPTIONS] FILENAME\n"
        "\n"
        "Sub-commands:\n"
        "  server           Run the server.\n"
        "  add PRINTER      Add a printer (-m DRIVER -v DEVICE-URI).\n"
        "  modify PRINTER   Modify a printer.\n"
        "  delete           Delete a printer.\n"
        "  printers         List printers.\n"
        "  drivers          List drivers: pcl5c, paintjet_xl.\n"
        "  default          Show or set the default printer.\n"
        "  options          List a printer's options.\n"
        "  submit           Submit a file for printing.\n"
        "  jobs             List jobs.\n"
        "  cancel           Cancel jobs.\n"
        "  pause, resume    Pause or resume a printer.\n"
        "  status           Show the server's, a printer's or a job's status.\n"
        "  shutdown         Stop the server.\n"
        "  autoadd          Add the USB printers the drivers know.\n"
        "  devices          List the devices that printers can be added on\n"
        "                   (looks for printers on the network).\n"
        "\n"
        "Options:\n"
        "  -a               Cancel all jobs (cancel).\n"
        "  -d PRINTER       The printer.\n"
        "  -j JOB-ID        The job (cancel).\n"
        "  -m DRIVER        The driver (add, modify).\n"
        "  -n COPIES        The number of copies (submit; also -c COPIES).\n"
        "  -o NAME=VALUE    An option (add, modify, server, submit).\n"
        "  -u URI           The ipp: or ipps: printer or server.\n"
        "  -v DEVICE-URI    The printer's device: file:, socket:// or usb:// (add, modify).\n"
        "  --control-socket=PATH\n"
        "                   The server's control socket, for the server and every\n"
        "                   sub-command (default: /run/pclraster-printer-app/ for root,\n"
        "                   else the user's runtime folder or a private folder).\n"
        "\n"
        "Server options (-o NAME=VALUE):\n"
        "  server-port=N            Listen on port N (default: the first free from 8000).\n"
        "  listen-hostname=HOST     Listen on HOST's addresses only (default: all);\n"
        "                           localhost keeps the printers off the network.\n"
        "  server-hostname=HOST     The host name in the printers' addresses (not as root:\n"
        "                           PAPPL would give the machine the name too).\n"
        "  spool-directory=DIR      Where jobs wait (default, for root:\n"
        "                           /var/spool/pclraster-printer-app; for a user:\n"
        "                           ~/.config/pclraster-printer-app.d).\n"
        "  state-file=FILE          Where printers and settings are kept (default, for root:\n"
        "                           /var/lib/pclraster-printer-app/state; for a user:\n"
        "                           ~/.config/pclraster-printer-app.state).\n"
        "  output-directory=DIR     Where file: devices may write (default: the spool\n"
        "                           directory's output/).\n"
        "  admin-group=GROUP        Who may administer besides root (default: lpadmin).\n"
        "  auth-service=SERVICE     The PAM service that signs network clients in (default:\n"
        "                           none: over the network nobody administers).\n"
        "  log-file=FILE            The log: a file, - for standard error (the default), syslog.\n"
        "  log-level=LEVEL          fatal, error, warn (the default), info or debug.\n"
        "  render-memory=MB         The memory Ghostscript may take for a PDF (default: 1024).\n"
        "  render-page-seconds=N    The processor's time Ghostscript may spend a page\n"
        "                           (default: 60).\n"
        "  server-options=WORD,...  none, dnssd-host, no-multi-queue, raw-socket, usb-printer,\n"
        "                           no-web-interface, web-log, web-network, web-remote,\n"
        "                           web-security, web-tls, no-tls.\n",
        stdout);
}

}  // namespace

// The words pass through stages, and each may end the program: the control socket is settled
// first, then two checks may refuse the command, then the program's own sub-commands get their
// turn, and what remains goes to PAPPL.
int main(int argc_given, char* argv_given[]) {
    std::vector<std::string> words(argv_given, argv_given + argc_given);
    // The socket is chosen before any sub-command runs, as the server and its clients must agree
    // on it. It also comes before the pointers below are made, so that they are taken from the
    // words as this call leaves them.
    if (const auto socket = app::take_control_socket(words)) app::choose_control_socket(*socket);
    // These pointers lead into the strings of words, so words must not be changed or resized from
    // here on.
    std::vector<char*> command_line;
    command_line.reserve(words.size() + 1);
    for (std::string& w : words) command_line.push_back(w.data());
    // The closing null follows C's rule for argv and is not counted: three words make four
    // entries, with argc 3.
    command_line.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    char** argv = command_line.data();
    // PAPPL gets this object's address as its callbacks' data, so it has to live until
    // papplMainloop returns.
    app::Program program{app::subcommand_of(argc, argv), app::base_name_of(argv[0]), {}};
    // Both checks run before the loop starts. If both refuse, only the first one's message is
    // printed.
    for (const auto& refusal :
         {app::refused_document(argc, argv, program.subcommand), app::missing_server(argc, argv, program.subcommand)}) {
        if (refusal) {
            std::fprintf(stderr, "%s\n", refusal->c_str());
            return 1;
        }
    }
    // What counts is whether there is a status, not its value: a 0 ends the program here as a
    // success, and only an empty result goes on to PAPPL.
    if (const auto status = app::run_client_command(argc, argv, program.subcommand)) return *status;
    std::vector<std::string> args = app::pappl_arguments(argc, argv);
    // PAPPL wants writable char pointers, so args owns the text and must outlive this list.
    std::vector<char*> pappl_argv;
    pappl_argv.reserve(args.size() + 1);
    for (std::string& a : args) pappl_argv.push_back(a.data());
    pappl_argv.push_back(nullptr);
    const auto drivers = app::drivers();
    // The two nulls are the name and callback of an extra sub-command, which is not used.
    return papplMainloop(static_cast<int>(args.size()), pappl_argv.data(), PCLRASTER_VERSION, kFooter,
                         static_cast<int>(drivers.size()), drivers.data(), app::driver_for_device, app::fill_driver,
                         nullptr, nullptr, app::create_system, usage, &program);
}
