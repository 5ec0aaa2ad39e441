// The printer application's server: its settings from the `server`
// sub-command's -o options (port, listening address, spool directory, state
// file, log, PAPPL's server options), and the PAPPL system made from them,
// with our drivers, document filters and saved printers. Only the server
// binds a port or makes folders; a sub-command that finds no server running
// is told so, and starts none.
#pragma once

#include <pappl/pappl.h>

#include <optional>
#include <string>
#include <vector>

#include "app/renderer.hpp"

namespace app {

inline constexpr const char* kProgramName = "pclraster-printer-app";

struct ServerSettings {
    int port = 0;             // 0: the first free one from 8000 + the user's id modulo 1000
    std::string listen_host;  // empty: every address
    std::string server_host;  // the name in the printers' URIs; empty: the machine's
    std::string spool_directory;
    std::string output_directory;  // where file: devices may write
    std::string state_file;
    std::string log_file = "-";  // standard error
    pappl_loglevel_t log_level = PAPPL_LOGLEVEL_WARN;
    pappl_soptions_t options = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
    std::string admin_group;
    std::string auth_service;
    RenderLimits render;  // Ghostscript's
    // Listening on the loopback addresses alone: nothing is advertised on
    // the network (DNS-SD), as no other machine could reach the printers.
    bool loopback_only = false;
    // While the state's printers are loaded (their devices are not refused
    // then: their jobs wait, saying why).
    bool loading_state = false;
    // A save of the state waits for documents being copied (job_gate.hpp).
    bool save_pending = false;
};

// The settings `options` give, where they are not given the usual places
// for the user (state in /var/lib and spool in /var/spool for root, under
// ~/.config for another user). Refuses a value it does not take with its
// message.
ServerSettings server_settings(int num_options, cups_option_t* options);

// The sub-command of a command line as PAPPL reads it: its first word that
// is one, or "submit" for files alone; empty for none.
std::string subcommand_of(int argc, char* argv[]);

// What the program runs: its sub-command, and the settings a server keeps
// while it runs.
struct Program {
    std::string subcommand;
    std::string base_name;  // the program's name, as PAPPL names its socket
    ServerSettings settings;
};

// PAPPL's system callback (`data` is the Program): for `server`, the system
// listening, with our drivers and document filters and its printers
// loaded; null (its reason on standard error) when it cannot listen. For
// another sub-command (`drivers`), a system that only knows the drivers,
// which makes no folder and binds nothing. Null for a private server, which
// a sub-command starts when it finds none running.
pappl_system_t* create_system(int num_options, cups_option_t* options, void* data);

// The command line as PAPPL is to read it: copies (-n, and -c, which
// PAPPL's options listing names) as the job's copies option.
std::vector<std::string> pappl_arguments(int argc, char* argv[]);

// For `submit`: the message for a file that is no document the printers
// take, before anything is sent; nothing when every file is one (or the
// command line names the format).
std::optional<std::string> refused_document(int argc, char* argv[], const std::string& subcommand);

// The program's name as PAPPL takes it: `argv0` without its folder.
std::string base_name_of(const char* argv0);

// For a sub-command that talks to the local server: the message to give
// when none is running (checked first, so that PAPPL starts no server
// behind the user's back; a server that is starting is waited for a few
// seconds); nothing when one runs, or the command line names a server
// (-u), or needs none.
std::optional<std::string> missing_server(int argc, char* argv[], const std::string& subcommand);

}  // namespace app
