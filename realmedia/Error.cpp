// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/Error.h"

namespace realmedia {

// Gives each error kind its fixed words and builds the exception's message from them. The
// constructor puts the kind's name before the detail for what(), and stores the detail alone for
// callers that want it without the prefix.
std::string_view KindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Overflow:
        return "Overflow";
    case ErrorKind::InvalidArgument:
        return "Invalid argument";
    case ErrorKind::TypeMismatch:
        return "Type mismatch";
    case ErrorKind::DivisionByZero:
        return "Division by zero";
    case ErrorKind::FileError:
        return "File error";
    case ErrorKind::OutOfMemory:
        return "Out of memory";
    }
    // Reached only by a value outside the listed kinds.
    return "Error";
}

Error::Error(ErrorKind kind, std::string_view detail)
    : std::runtime_error(std::string(KindName(kind)) + ": " + std::string(detail)), m_kind(kind),
      m_detail(detail) {}

} // namespace realmedia
