#include "app/strings_languages.hpp"

#include <cups/ipp.h>

#include <cstring>

#include "app/takeovers.hpp"

namespace {

using AddStrings = ipp_attribute_t* (*)(ipp_t*, ipp_tag_t, ipp_tag_t, const char*, int, const char*,
                                        const char* const*);

AddStrings library_add_strings() {
    static const AddStrings found = app::library_function<AddStrings>("ippAddStrings");
    return found;
}

}  // namespace

std::string app::strings_languages_missing() { return takeovers_missing({"ippAddStrings"}); }

// libcups's function, taken over (the program's definition comes before the
// library's); its name is libcups's.
extern "C" ipp_attribute_t* ippAddStrings(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name,
                                          int num_values, const char* language, const char* const* values) {
    const AddStrings next = library_add_strings();
    if (next == nullptr) return nullptr;
    if (ipp != nullptr && name != nullptr && std::strcmp(name, "printer-strings-languages-supported") == 0) {
        if (ipp_attribute_t* said = ippFindAttribute(ipp, name, IPP_TAG_ZERO)) return said;
    }
    return next(ipp, group, value_tag, name, num_values, language, values);
}
