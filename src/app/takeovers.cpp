#include "app/takeovers.hpp"

#include <dlfcn.h>

std::string app::takeovers_missing(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const void* own = dlsym(RTLD_NEXT, name);
        if (own == nullptr) return std::string(name) + " is not found in the libraries";
        if (dlsym(RTLD_DEFAULT, name) == own) {
            return std::string("the program does not export its own ") + name + ": the library would not call it";
        }
    }
    return "";
}
