// The printer application as tests run it: a server of its own on a free
// loopback port, with a folder for its spool, state, log and the printers'
// output (file: devices), killed when the test ends. The program runs under a name of its own
// (a link in the folder), so that its sub-commands find this server's
// socket and no other: never an installed service's. Nothing of it reaches
// the network: it listens on loopback and advertises nothing.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace test_support {

class AppServer {
public:
    // Makes the folder; the server is not started yet.
    AppServer();
    AppServer(const AppServer&) = delete;
    AppServer& operator=(const AppServer&) = delete;
    ~AppServer();

    // Starts the server (again, after kill(), on the same state), and waits
    // until it answers; false with its output in why() when it does not.
    bool start();
    // Ends it at once (SIGKILL).
    void kill();
    // Sends it `signal` (SIGTERM, as a service manager stops it): true when
    // it ended within `seconds` (else it is killed).
    bool stop(int signal, int seconds);
    // From the next start, the server logs to its standard error (log-file
    // -), which goes to server.out, as the service logs to the journal.
    void log_to_standard_error() { log_to_stderr_ = true; }
    // From the next start, the server has these options too (NAME=VALUE).
    void add_options(const std::vector<std::string>& options) {
        options_.insert(options_.end(), options.begin(), options.end());
    }
    bool alive() const;
    std::string why() const;

    int port() const { return port_; }
    const std::filesystem::path& dir() const { return dir_; }
    std::string printer_uri(const std::string& printer) const;
    std::string system_uri() const;
    // The printer's address on the server's control socket, as the
    // sub-commands reach it.
    std::string socket_printer_uri(const std::string& printer) const;
    // The control socket itself, where root is its administrator.
    std::filesystem::path socket_path() const;

    // The program with arguments (a sub-command), as a user runs it (`user`:
    // as that user, when the test runs as root).
    RunResult command(const std::vector<std::string>& args, int user = -1) const;
    // Adds a printer whose device is the folder out/; true when added.
    bool add_printer(const std::string& name, const std::string& driver) const;
    // What the printer's device received for the (last) job of this name.
    std::string output(const std::string& job_name) const;
    std::string log() const;
    std::string state() const;

private:
    std::filesystem::path dir_;
    std::filesystem::path program_;  // the link
    int port_ = 0;
    pid_t pid_ = -1;
    bool log_to_stderr_ = false;
    std::vector<std::string> options_;
};

// An ipptool test named `name` of `operation` on the URI ipptool is given:
// the attributes every request carries, then `lines` (more attributes, a
// FILE, STATUS and EXPECT lines).
std::string ipp_test(const std::string& name, const std::string& operation, const std::string& lines);

// ipptool with a test file of this text (in the server's folder, beside the
// files it names), its arguments before the URI, and the URI.
RunResult ipptool(const AppServer& server, const std::string& test_text, const std::vector<std::string>& args,
                  const std::string& uri);

// The IPP request lines of a Print-Job of `file` named `job_name` with job
// attributes `attributes` (ipptool's ATTR lines), then a wait for its end
// that shows its state; for ipptool_print.
std::string print_job_test(const std::string& job_name, const std::string& attributes);

// Prints `file` on `printer` as job `job_name` with ipptool, and waits for
// its end: true when it completed.
bool print_file(const AppServer& server, const std::string& printer, const std::string& file,
                const std::string& job_name, const std::string& attributes = "", std::string* report = nullptr);

}  // namespace test_support
