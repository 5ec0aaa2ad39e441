// A value that the code's own order of steps puts there before it is used
// (an optional that an earlier step sets): its absence is a fault in the
// program, reported as one (std::logic_error), never a read of nothing.
#pragma once

#include <optional>
#include <stdexcept>
#include <utility>

namespace base {

template <typename T>
T& present(std::optional<T>& value, const char* what) {
    if (!value) throw std::logic_error(what);
    return *value;
}

template <typename T>
const T& present(const std::optional<T>& value, const char* what) {
    if (!value) throw std::logic_error(what);
    return *value;
}

template <typename T>
T present(std::optional<T>&& value, const char* what) {
    if (!value) throw std::logic_error(what);
    return std::move(*value);
}

}  // namespace base
