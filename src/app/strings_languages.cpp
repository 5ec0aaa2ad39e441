/*
 * Answers a second ippAddStrings of one attribute name with the attribute already in the message,
 * and hands other calls to the library.
 */
#include "app/strings_languages.hpp"

#include <cstring>

ipp_attribute_t* app::add_strings(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name,
                                  int num_values, const char* language, const char* const* values,
                                  decltype(&ippAddStrings) next) {
    if (next == nullptr) return nullptr;
    if (ipp != nullptr && name != nullptr && std::strcmp(name, "printer-strings-languages-supported") == 0) {
        // IPP_TAG_ZERO finds it whatever its value type.
        if (ipp_attribute_t* said = ippFindAttribute(ipp, name, IPP_TAG_ZERO)) return said;
    }
    return next(ipp, group, value_tag, name, num_values, language, values);
}
