// SPDX-License-Identifier: GPL-3.0-or-later
#include "codepage/CodePage.h"
#include "report/Writers.h"

#include <QLocale>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

TEST(CodePage, DecodesTheFilesBytesAndMarksWhatTheCodePageLacks) {
    struct Case {
        int codePage;
        std::string bytes;
        std::u16string text;
    } const cases[] = {
        {1252, "Caf\xe9 \x80 \x9c", u"Café € œ"},
        {1252, "a\x81z\x8d\x90\x9d", u"a\uFFFDz\uFFFD\uFFFD\uFFFD"}, // unassigned in 1252
        {1252, "tab\tsub\x1a", u"tab\tsub\x1a"},                     // the file's own controls
        {936, "\xc4\xe3\xba\xc3, \xca\xc0\xbd\xe7", u"你好, 世界"},
        {936, "\x80", u"€"},
        {936, "\xff", u"\uFFFD"},
        {936, "ab\xc4", u"ab\uFFFD"}, // a lead byte cut off at the end
        {1251, "\xcf\xf0\xe8\xe2\xe5\xf2", u"Привет"},
        {932, "\x83\x65\x83\x58\x83\x67", u"テスト"},
        {1253, "\xc1\xff", u"Α\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(codepage::DecodeText(c.bytes, c.codePage).toStdU16String(), c.text);
    }
}

TEST(CodePage, PlainAsciiDecodesAsItIsInEveryCodePage) {
    // DecodeText takes such texts as they are, without the converter: hold the converter to it.
    // 932's converter swaps the controls 0x1A, 0x1C and 0x7F; texts with them take it.
    std::string ascii;
    std::u16string text;
    for (int byte = 0; byte < 0x7F; ++byte) {
        if (byte != 0x1A && byte != 0x1C) {
            ascii.push_back(static_cast<char>(byte));
            text.push_back(static_cast<char16_t>(byte));
        }
    }
    for (const int codePage :
         {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(codepage::IsKnownCodePage(codePage));
        QStringDecoder decoder(codepage::CodecName(codePage));
        ASSERT_TRUE(decoder.isValid());
        const QByteArray bytes(ascii.data(), static_cast<qsizetype>(ascii.size()));
        EXPECT_EQ(QString(decoder.decode(bytes)).toStdU16String(), text);
        EXPECT_EQ(codepage::DecodeText(ascii, codePage).toStdU16String(), text);
    }
    // The swapped controls as the converter gives them (the decoder's 0x1A is no byte of the
    // file, so it becomes U+FFFD).
    EXPECT_EQ(codepage::DecodeText("a\x7F\x1C", 932).toStdU16String(), u"a\uFFFD\x7F");
    EXPECT_EQ(codepage::DecodeText("a\x7F\x1C", 1252).toStdU16String(), u"a\x7F\x1C");
}

TEST(CodePage, TheLocaleChoosesTheWindowsCodePage) {
    struct Case {
        const char* locale;
        int codePage;
    } const cases[] = {
        {"en_US", 1252}, {"C", 1252},     {"de_DE", 1252}, {"pl_PL", 1250},      {"ru_RU", 1251},
        {"el_GR", 1253}, {"tr_TR", 1254}, {"he_IL", 1255}, {"ar_EG", 1256},      {"lt_LT", 1257},
        {"vi_VN", 1258}, {"th_TH", 874},  {"ja_JP", 932},  {"zh_CN", 936},       {"ko_KR", 949},
        {"zh_TW", 950},  {"zh_HK", 950},  {"sr_RS", 1251}, {"sr_Latn_RS", 1250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(codepage::AnsiCodePage(QLocale(c.locale)), c.codePage);
        EXPECT_TRUE(codepage::IsKnownCodePage(c.codePage));
    }
    EXPECT_FALSE(codepage::IsKnownCodePage(1259));
    EXPECT_FALSE(codepage::IsKnownCodePage(65001));
}

TEST(CsvField, QuotedAsRfc4180AsksOnlyWhenNeeded) {
    EXPECT_EQ(report::CsvField("clips/a b.rm"), "clips/a b.rm");
    EXPECT_EQ(report::CsvField("a,b.rm"), "\"a,b.rm\"");
    EXPECT_EQ(report::CsvField("say \"hi\".rm"), "\"say \"\"hi\"\".rm\"");
    EXPECT_EQ(report::CsvField("two\nlines.rm"), "\"two\nlines.rm\"");
    EXPECT_EQ(report::CsvField("cr\r.rm"), "\"cr\r.rm\"");
}

} // namespace
