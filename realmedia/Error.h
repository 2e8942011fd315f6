// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace realmedia {

// Every failure of the core travels as one Error; a user action catches it once, at its edge.
enum class ErrorKind {
    Overflow,
    InvalidArgument,
    TypeMismatch,
    DivisionByZero,
    FileError,
    OutOfMemory,
};

// "Overflow", "Invalid argument", ... : the word that starts every message of that kind.
std::string_view KindName(ErrorKind kind);

class Error : public std::runtime_error {
public:
    // what() is "<kind name>: <detail>", e.g. "Overflow: data section offset too large".
    Error(ErrorKind kind, std::string_view detail);

    ErrorKind Kind() const noexcept { return m_kind; }
    const std::string& Detail() const noexcept { return m_detail; }

private:
    ErrorKind m_kind;
    std::string m_detail;
};

} // namespace realmedia
