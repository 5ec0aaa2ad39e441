// The functions of PAPPL, libcups and libc that the printer application
// takes over by their names, to work around faults of PAPPL 1.3.1 (each
// unit says which): the program defines a function of the library's name,
// which the linker makes the program export, so that the library calls the
// program's; the program calls the library's own, found behind it. As the
// server starts it checks that each takeover stands, and refuses to start
// saying why when one does not. The units that take functions over:
// job_gate, printer_ids, vendor_checks, client_rasters, administration,
// control_socket, file_devices, print_options, host_name, advertising and
// strings_languages; CMake names the PAPPL versions they are checked with.
#pragma once

#include <dlfcn.h>

#include <initializer_list>
#include <string>

namespace app {

// The library's own function of `name`, found behind the program's; null
// when there is none (takeovers_missing says so as the server starts).
template <typename Function>
Function library_function(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Why the program's functions of these names do not stand before the
// libraries' own (one is not found behind the program's, or the program does
// not export its own); empty when they do.
std::string takeovers_missing(std::initializer_list<const char*> names);

}  // namespace app
