// The sub-commands `jobs` and `options` as this program gives them, asked
// of the local server over its control socket: `jobs` lists each job with
// where it is (its state message: "Printing page 3 of 17."), `options`
// every option `submit -o` takes, sides and the drivers' own options among
// them, each with its default and its other values. Another server (-u)
// is left to PAPPL's own sub-commands.
#pragma once

#include <optional>
#include <string>

namespace app {

// Runs `subcommand` when it is one of these two for the local server: its
// exit status, its output on standard output and its refusal on standard
// error; nothing when PAPPL runs it.
std::optional<int> run_client_command(int argc, char* argv[], const std::string& subcommand);

}  // namespace app
