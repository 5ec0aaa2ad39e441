// What a shared library reaches through its relocation table: the names of
// the symbols its dynamic relocations (the procedure linkage table's and
// the global offset table's) are resolved against as it is loaded. A call
// from the library to a function named there goes to whichever definition
// the dynamic linker finds first, the program's own among them; a call to a
// function the library bound inside itself when it was linked (as
// -Bsymbolic-functions does) is not named there, and no definition of the
// program's can take its place.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace app {

// The symbols the loaded library that holds `address` reaches through its
// relocation table; nothing when no loaded library holds it, or its table
// cannot be read (not a 64-bit ELF library).
std::optional<std::set<std::string>> relocated_symbols(const void* address);

}  // namespace app
