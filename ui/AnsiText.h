// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>

#include <string>
#include <string_view>

class QWidget;

// The texts of a RealMedia file (titles, comments, the header report built from them) are bytes
// in the 8-bit code page of the machine that wrote them; the saved analysis is bytes again. On
// screen they are decoded with the Windows ANSI code page of the user's locale, so that the titles
// of, say, Chinese files read correctly on a Chinese desktop.
namespace ui {

// Converts between the bytes and the screen in one code page.
class AnsiCodec {
public:
    explicit AnsiCodec(int codePage);
    int CodePage() const { return m_codePage; }
    QString Decode(std::string_view bytes) const;
    // A character the code page lacks becomes "?".
    std::string Encode(const QString& text) const;

private:
    int m_codePage;
    QByteArray m_name;
};

// The codec of the user's locale, chosen once.
const AnsiCodec& UserCodec();

// A text box or label that shows bytes. The bytes are kept beside the shown text, so that a box
// the user has not edited gives back exactly what it was given, stray CR or zero bytes included;
// an edited box gives its new text through the codec. Multi-line boxes show CR LF as line breaks
// and give CR LF back.
void SetAnsiText(QWidget* box, const std::string& bytes);
std::string AnsiTextOf(const QWidget* box);

// A text box that shows a file name: the name's bytes are kept as SetAnsiText keeps a text's, shown
// in the file system's encoding, so that a name that is no text of it (an old Latin-1 or GBK name)
// still opens; an edited box gives its new text in that encoding.
void SetPathText(QWidget* box, const std::string& bytes);
std::string PathTextOf(const QWidget* box);

// The text shown, or typed, in a text box or label.
QString ShownText(const QWidget* box);

// An error message holds texts from the boxes (code page) and file names (the file system's
// encoding); valid UTF-8 is taken as the latter.
QString MessageText(std::string_view bytes);

} // namespace ui
