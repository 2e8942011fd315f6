// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AnsiText.h"
#include "codepage/CodePage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

using codepage::AnsiCodePage;
using ui::AnsiCodec;
using ui::AnsiTextOf;
using ui::SetAnsiText;

// Language alone does not settle the page: sr_Latn_RS expects 1250 and sr_Cyrl_RS 1251, so the
// script has to count. Chinese splits by territory too, with zh_CN at 936 but zh_TW and zh_HK at
// 950, even when no script is named.
TEST(AnsiCodePage, FollowsTheLanguageAndScript) {
    struct Case {
        const char* locale;
        int codePage;
    };
    const Case cases[] = {
        {"C", 1252},     {"en_US", 1252},      {"de_DE", 1252},      {"fr_FR", 1252},
        {"pl_PL", 1250}, {"cs_CZ", 1250},      {"sr_Latn_RS", 1250}, {"ru_RU", 1251},
        {"uk_UA", 1251}, {"sr_Cyrl_RS", 1251}, {"el_GR", 1253},      {"tr_TR", 1254},
        {"he_IL", 1255}, {"ar_EG", 1256},      {"fa_IR", 1256},      {"lt_LT", 1257},
        {"vi_VN", 1258}, {"th_TH", 874},       {"ja_JP", 932},       {"zh_CN", 936},
        {"ko_KR", 949},  {"zh_TW", 950},       {"zh_HK", 950},       {"zh_Hant_TW", 950},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(AnsiCodePage(QLocale(QString::fromLatin1(c.locale))), c.codePage);
    }
}

// Each row is checked in both directions, so its bytes and its text must map to each other
// exactly. The East Asian rows use two bytes a character: 93 FA 96 7B is four bytes but two
// characters.
TEST(AnsiCodec, DecodesAndEncodesInItsCodePage) {
    struct Case {
        int codePage;
        std::string bytes;
        const char* utf8;
    };
    const Case cases[] = {
        {1252, "Caf\xe9 \x80 \xa9", "Café € ©"}, {1251, "\xcf\xf0\xe8\xe2\xe5\xf2", "Привет"},
        {1253, "\xc1\xe8\xfe\xed\xe1", "Αθώνα"}, {932, "\x93\xfa\x96\x7b", "日本"},
        {936, "\xd6\xd0\xce\xc4", "中文"},       {949, "\xc7\xd1\xb1\xb9", "한국"},
        {950, "\xa4\xa4\xa4\xe5", "中文"},       {874, "\xa1", "ก"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        const AnsiCodec codec(c.codePage);
        EXPECT_EQ(codec.CodePage(), c.codePage);
        EXPECT_EQ(codec.Decode(c.bytes), QString::fromUtf8(c.utf8));
        EXPECT_EQ(codec.Encode(QString::fromUtf8(c.utf8)), c.bytes);
    }
}

// The mark stands for a whole character, not for a byte or a UTF-16 unit: the emoji is two units
// in a QString yet gives one '?'. Its neighbours keep their bytes, as in 93 FA ? 96 7B.
TEST(AnsiCodec, WritesAQuestionMarkForWhatTheCodePageLacks) {
    struct Case {
        int codePage;
        const char* utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {1252, "a中b", "a?b"},
        {1252, "smile \xf0\x9f\x98\x80!", "smile ?!"}, // one character beyond 16 bits
        {1251, "Жé", "\xc6?"},
        {932, "日€本", "\x93\xfa?\x96\x7b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(AnsiCodec(c.codePage).Encode(QString::fromUtf8(c.utf8)), c.bytes);
    }
}

// The tests run in the C locale, so the boxes use Windows-1252.
TEST(AnsiText, AnUnchangedBoxGivesBackItsBytes) {
    QLineEdit line;
    QPlainTextEdit multi;
    QLabel label;
    // The explicit length keeps the zero byte; without it the string would end after "a". The lone
    // CRs, the CRLF and the lone LF cannot be told apart in a multi-line box's plain text, so
    // encoding that text again would not give these bytes back.
    const std::string awkward("a\0b\x81\r\rc\r\nd\n\xff", 12);
    for (QWidget* box : {static_cast<QWidget*>(&line), static_cast<QWidget*>(&multi),
                         static_cast<QWidget*>(&label)}) {
        SCOPED_TRACE(box->metaObject()->className());
        SetAnsiText(box, awkward);
        EXPECT_EQ(AnsiTextOf(box), awkward);
    }
}

TEST(AnsiText, MultiLineBoxesShowLinesAndGiveBackCrLf) {
    QPlainTextEdit box;
    SetAnsiText(&box, "Title : Caf\xe9\r\nSecond line\r\n");
    EXPECT_EQ(box.toPlainText(), QString::fromUtf8("Title : Café\nSecond line\n"));
    // Two line ends make three blocks, the last one empty.
    EXPECT_EQ(box.document()->blockCount(), 3);

    // This replaces the whole text, so the loaded lines are encoded anew with the typed one: each
    // LF comes back as CRLF, and 中 as '?'.
    box.setPlainText(box.toPlainText() + QString::fromUtf8("typed 中\n"));
    EXPECT_EQ(AnsiTextOf(&box), "Title : Caf\xe9\r\nSecond line\r\ntyped ?\r\n");
}

TEST(AnsiText, AnEditedBoxGivesItsNewTextInTheCodePage) {
    QLineEdit box;
    SetAnsiText(&box, "1");
    // Once the text differs from what was set, the bytes given before must no longer come back.
    box.setText(QString::fromUtf8("2,5 é"));
    EXPECT_EQ(AnsiTextOf(&box), "2,5 \xe9");
    QLineEdit fresh; // never given bytes: what is typed
    fresh.setText(QStringLiteral("10"));
    EXPECT_EQ(AnsiTextOf(&fresh), "10");
}

TEST(MessageText, NamesFilesInUtf8AndTextsInTheCodePage) {
    // C3 A9 is é in UTF-8; read as Windows-1252 it would show as two characters.
    EXPECT_EQ(ui::MessageText("File error: cannot open \"/tmp/caf\xc3\xa9.rm\""),
              QString::fromUtf8("File error: cannot open \"/tmp/café.rm\""));
    // E9 before a quotation mark is not valid UTF-8, but is é in Windows-1252.
    EXPECT_EQ(ui::MessageText("Type mismatch: \"caf\xe9\" is not a number"),
              QString::fromUtf8("Type mismatch: \"café\" is not a number"));
}

} // namespace
