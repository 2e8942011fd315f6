// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// A file name as every text of the programs shows it. A name is bytes and may hold anything but
// NUL and "/" in its last part: a line feed in it could fake a line of output ("evil.rm: ok" on
// a line of its own), an escape sequence could drive the terminal. Such a name is shown quoted
// for a POSIX shell, as coreutils' ls quotes it, so that it stays one piece, reads back as the
// same bytes, and fakes nothing; any other name is shown as it is.
namespace realmedia {

// Whether the name holds a control character: a byte below 0x20, DEL (0x7F), or a C1 control
// (U+0080 to U+009F) in UTF-8.
bool HasControl(std::string_view name);

// The name as it is; with a control character, quoted: runs without one in single quotes (a
// quote as '\''), each control byte as $'\n' ($'\a' $'\b' $'\t' $'\n' $'\v' $'\f' $'\r', else
// three octal digits, $'\033'). "evil.rm: ok" + line feed + "z" is 'evil.rm: ok'$'\n''z'.
std::string ShownName(std::string_view name);

// For a message that quotes a name: "NAME" in double quotes, or the shell quoting of ShownName
// in their place when the name holds a control character.
std::string QuotedName(std::string_view name);

} // namespace realmedia
