// SPDX-License-Identifier: GPL-3.0-or-later
#include "codepage/CodePage.h"

#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace codepage {

namespace {

struct CodePageName {
    int number;
    const char* name; // as Qt's ICU-backed decoder knows it
};

constexpr std::array<CodePageName, 14> kCodePages{{
    {874, "windows-874"},
    {932, "windows-31j"},
    {936, "windows-936"},
    {949, "windows-949"},
    {950, "windows-950"},
    {1250, "windows-1250"},
    {1251, "windows-1251"},
    {1252, "windows-1252"},
    {1253, "windows-1253"},
    {1254, "windows-1254"},
    {1255, "windows-1255"},
    {1256, "windows-1256"},
    {1257, "windows-1257"},
    {1258, "windows-1258"},
}};

// What the decoder gives for a byte a code page leaves unassigned: the C1 control of the same
// number, a private-use character, or the substitute character.
bool IsStandIn(char16_t c) {
    return (c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF) || c == 0x1A;
}

// A byte that every one of the code pages above decodes as the character of the same number.
bool IsPlainAscii(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value < 0x7F && value != 0x1A && value != 0x1C;
}

} // namespace

const char* CodecName(int codePage) {
    for (const CodePageName& entry : kCodePages) {
        if (entry.number == codePage) {
            return entry.name;
        }
    }
    return "windows-1252";
}

bool IsKnownCodePage(int codePage) {
    return std::any_of(kCodePages.begin(), kCodePages.end(),
                       [codePage](const CodePageName& entry) { return entry.number == codePage; });
}

int AnsiCodePage(const QLocale& locale) {
    const QLocale::Script script = locale.script();
    switch (locale.language()) {
    case QLocale::Albanian:
    case QLocale::Croatian:
    case QLocale::Czech:
    case QLocale::Hungarian:
    case QLocale::Polish:
    case QLocale::Romanian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
    case QLocale::Turkmen:
        return 1250;
    case QLocale::Bosnian:
    case QLocale::Serbian:
        return script == QLocale::CyrillicScript ? 1251 : 1250;
    case QLocale::Bashkir:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Macedonian:
    case QLocale::Mongolian:
    case QLocale::Russian:
    case QLocale::Sakha:
    case QLocale::Tajik:
    case QLocale::Tatar:
    case QLocale::Ukrainian:
        return 1251;
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
        return script == QLocale::CyrillicScript ? 1251 : 1254;
    case QLocale::Greek:
        return 1253;
    case QLocale::Turkish:
        return 1254;
    case QLocale::Hebrew:
    case QLocale::Yiddish:
        return 1255;
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
    case QLocale::Uyghur:
        return 1256;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return 1257;
    case QLocale::Vietnamese:
        return 1258;
    case QLocale::Thai:
        return 874;
    case QLocale::Japanese:
        return 932;
    case QLocale::Korean:
        return 949;
    case QLocale::Chinese:
        if (script == QLocale::TraditionalHanScript) {
            return 950;
        }
        if (script == QLocale::SimplifiedHanScript) {
            return 936;
        }
        switch (locale.territory()) {
        case QLocale::Taiwan:
        case QLocale::HongKong:
        case QLocale::Macao:
            return 950;
        default:
            return 936;
        }
    default:
        return 1252;
    }
}

QString DecodeText(std::string_view bytes, int codePage) {
    // Most texts are plain ASCII, which each of these code pages decodes as it is. Such a text
    // needs no converter: opening one loads the converters' tables, which costs a short run
    // about a millisecond. (The converter of 932 swaps the controls 0x1A, 0x1C and 0x7F, so a
    // text with any of them takes the converter.)
    if (std::all_of(bytes.begin(), bytes.end(), IsPlainAscii)) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    // The decoder keeps a multi-byte sequence cut off at the end waiting for more; a line feed,
    // which is no trail byte in any of these code pages, ends it, and is taken off again.
    QByteArray input(bytes.data(), static_cast<qsizetype>(bytes.size()));
    input.append('\n');
    QStringDecoder decoder(CodecName(codePage));
    QString text = decoder.decode(input);
    text.chop(1);
    // A substitute character that stood in the file stays; the decoder's own ones do not.
    const bool fileHasSubstitute = bytes.find('\x1a') != std::string_view::npos;
    for (QChar& c : text) {
        const char16_t unit = c.unicode();
        if (IsStandIn(unit) && !(unit == 0x1A && fileHasSubstitute)) {
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    return text;
}

} // namespace codepage
