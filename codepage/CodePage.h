// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string_view>

class QLocale;

// The texts inside RealMedia files are bytes in the ANSI code page of the machine that wrote
// them; the windows show them in the code page of the user's locale.
namespace codepage {

// 1250-1258, 874, 932, 936, 949 and 950.
bool IsKnownCodePage(int codePage);

// The name Qt's ICU-backed converters know the code page by; 1252's for an unknown one.
const char* CodecName(int codePage);

// The ANSI code page Windows assigns to the locale's language (and script), which the windows
// decode the files' texts with: 1252 when unknown.
int AnsiCodePage(const QLocale& locale);

// The bytes decoded from the code page; a byte, or byte sequence, the code page lacks becomes
// U+FFFD. An unknown code page decodes as 1252.
QString DecodeText(std::string_view bytes, int codePage);

} // namespace codepage
