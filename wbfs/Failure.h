#pragma once
#include <string>

namespace wbfs {

// The failure of a call that says why through an optional out-parameter: sets *error (when
// given) to text and returns false.
inline bool failWith(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

} // namespace wbfs
