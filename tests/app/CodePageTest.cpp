// SPDX-License-Identifier: GPL-3.0-or-later
#include "codepage/CodePage.h"
#include "report/Writers.h"

#include <QLocale>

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
