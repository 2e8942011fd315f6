// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/NameText.h"

namespace realmedia {

namespace {

// The length of the control character at i: 1 for C0 and DEL, 2 for a C1 control in UTF-8
// (0xC2 0x80 to 0xC2 0x9F), else 0.
std::size_t ControlAt(std::string_view name, std::size_t i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) {
        return 1;
    }
    // A 0xC2 that ends the name or precedes any other byte counts as text: 0xC2 0xA0 gives 0.
    if (byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
        return 2;
    }
    return 0;
}

// Writes the escape alone; ShownName puts the $' and ' around the run.
void AppendEscape(std::string& out, unsigned char byte) {
    static constexpr char kNamed[] = "abtnvfr"; // 7 to 13
    out += '\\';
    if (byte >= 7 && byte <= 13) {
        out += kNamed[byte - 7];
        return;
    }
    // Three octal digits, top two bits first: 0x1B gives \033.
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

} // namespace

bool HasControl(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (ControlAt(name, i) != 0) {
            return true;
        }
    }
    return false;
}

std::string ShownName(std::string_view name) {
    // Without this return the loop below would put plain names in single quotes too.
    if (!HasControl(name)) {
        return std::string(name);
    }
    std::string out;
    out.reserve(name.size() + 16);
    std::size_t i = 0;
    // Each pass takes one whole run, so i moves on by at least one byte.
    while (i < name.size()) {
        if (ControlAt(name, i) == 0) {
            out += '\'';
            for (; i < name.size() && ControlAt(name, i) == 0; ++i) {
                if (name[i] == '\'') {
                    // Nothing can be escaped inside single quotes: close them, add an escaped
                    // quote, open them again.
                    out += "'\\''";
                } else {
                    out += name[i];
                }
            }
            out += '\'';
        } else {
            out += "$'";
            // n is 2 for a C1 control, so both bytes are escaped before i passes them: 0xC2 0x85
            // becomes \302\205.
            for (std::size_t n = 0; i < name.size() && (n = ControlAt(name, i)) != 0; i += n) {
                for (std::size_t k = 0; k < n; ++k) {
                    AppendEscape(out, static_cast<unsigned char>(name[i + k]));
                }
            }
            out += '\'';
        }
    }
    return out;
}

std::string QuotedName(std::string_view name) {
    // ShownName brings its own quotes in this case, so none are added.
    return HasControl(name) ? ShownName(name) : "\"" + std::string(name) + "\"";
}

} // namespace realmedia
