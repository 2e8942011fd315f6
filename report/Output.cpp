// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace report {

bool StandardOutput::Write(std::string_view bytes) {
    while (m_error == 0 && !bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            m_error = written < 0 ? errno : EIO;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return m_error == 0;
}

bool StandardOutput::Close() {
    if (m_error == 0 && ::close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) {
        m_error = errno;
    }
    return m_error == 0;
}

bool StandardOutput::ReaderGone() const {
    return m_error == EPIPE;
}

std::string StandardOutput::ErrorLine() const {
    return std::string("korvane-report: cannot write the output: ") + std::strerror(m_error) + "\n";
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

void Escaped(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0f];
}

// The length of the well-formed UTF-8 sequence at i (no overlong forms, no surrogates, nothing
// above U+10FFFF), or 0 when the bytes there are none.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (text.size() - i < length || at(i + 1) < low || at(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xbf) {
            return 0;
        }
    }
    return length;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string TerminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = SequenceLength(text, i);
        if (byte < 0x20 || byte == 0x7f) {
            Escaped(out, byte);
            ++i;
        } else if (length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            // A C1 control (U+0080 to U+009F) in UTF-8, which some terminals obey.
            Escaped(out, byte);
            Escaped(out, static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else if (length == 0) {
            // A byte of no UTF-8 sequence stays: a Latin-1 or GBK name shows as the terminal can
            // show it (a GBK character's second byte may lie where C1 controls do).
            out += text[i];
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string OutputLine(std::string_view text, bool terminal) {
    std::string line = terminal ? TerminalSafe(text) : std::string(text);
    line += '\n';
    return line;
}

} // namespace report
