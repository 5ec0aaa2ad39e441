// The functions of PAPPL, libcups and libc that the printer application
// takes over by their names, to work around PAPPL's faults: the list is
// takeovers.def (each row: the function, its kind, the PAPPL versions that
// need it, the unit whose policy it calls, the fault and the test that
// shows it). The program defines each function applied on the PAPPL it is
// built with under the library's name (takeovers.cpp), which the linker
// makes the program export, so that PAPPL calls the program's definition;
// the definition calls its unit's policy, handing it the library's own
// function, found behind the program's. As the server starts it checks that
// each takeover stands, and refuses to start, saying which and why, when
// one does not.
#pragma once

#include <dlfcn.h>

#include <string>

#include "app/takeovers_applied.hpp"  // made by CMake from takeovers.def

namespace app {

struct Takeover {
    const char* function;
    const char* kind;   // public, private, libcups or libc
    const char* first;  // the first PAPPL version that needs it
    const char* last;   // the last one; empty for every checked version since
    const char* unit;
    const char* fault;
    const char* test;
    bool applied;  // on the PAPPL the program is built with
};

inline constexpr Takeover kTakeovers[] = {
#define TAKEOVER(function, kind, first, last, unit, fault, test) \
    {#function, #kind, first, last, #unit, fault, test, PCLRASTER_TAKES_##function != 0},
#include "app/takeovers.def"
#undef TAKEOVER
};

// The PAPPL the program is built with.
inline constexpr const char* kBuiltPappl = PCLRASTER_PAPPL_VERSION;

// The library's own function of `name`, found behind the program's; null
// when there is none (takeovers_not_standing says so as the server starts).
template <typename Function>
Function library_function(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Why the takeovers do not stand: the PAPPL loaded is not of the series the
// program is built with, or a function applied is missing from the
// libraries, is not the program's own where PAPPL looks, or is one PAPPL
// calls inside itself (a library linked with -Bsymbolic-functions), so
// that the program's definition is never called. Empty when every one
// stands.
std::string takeovers_not_standing();

}  // namespace app
