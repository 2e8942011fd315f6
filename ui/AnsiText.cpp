// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AnsiText.h"

#include "codepage/CodePage.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVariant>

#include <optional>

namespace ui {

AnsiCodec::AnsiCodec(int codePage)
    : m_codePage(codepage::IsKnownCodePage(codePage) ? codePage : 1252),
      m_name(codepage::CodecName(codePage)) {
    if (!QStringDecoder(m_name.constData()).isValid()) {
        // Qt without ICU knows no Windows code pages; Latin-1 keeps every byte as one character.
        m_codePage = 1252;
        m_name = "ISO-8859-1";
    }
}

QString AnsiCodec::Decode(std::string_view bytes) const {
    QStringDecoder decoder(m_name.constData(), QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string AnsiCodec::Encode(const QString& text) const {
    QStringEncoder encoder(m_name.constData(), QStringConverter::Flag::Stateless);
    QByteArray whole = encoder.encode(text);
    if (!encoder.hasError()) {
        return whole.toStdString();
    }
    // The converter writes its own substitute (SUB, or a double-byte one) for what the code page
    // lacks; Windows writes "?", so convert character by character to find those.
    std::string bytes;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QStringEncoder one(m_name.constData(), QStringConverter::Flag::Stateless);
        const QByteArray part = one.encode(QStringView(text).mid(i, length));
        if (one.hasError() || part.isEmpty()) {
            bytes += '?';
        } else {
            bytes.append(part.constData(), static_cast<std::size_t>(part.size()));
        }
        i += length;
    }
    return bytes;
}

const AnsiCodec& UserCodec() {
    static const AnsiCodec codec(codepage::AnsiCodePage(QLocale::system()));
    return codec;
}

namespace {

constexpr const char* kBytesProperty = "ansiBytes";
constexpr const char* kShownProperty = "ansiShown";

bool IsMultiLine(const QWidget* box) {
    return qobject_cast<const QPlainTextEdit*>(box) != nullptr;
}

void SetShownText(QWidget* box, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(box)) {
        edit->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
        plain->setPlainText(text);
    } else if (auto* label = qobject_cast<QLabel*>(box)) {
        label->setText(text);
    }
}

} // namespace

QString ShownText(const QWidget* box) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(box)) {
        return edit->text();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(box)) {
        return plain->toPlainText();
    }
    if (const auto* label = qobject_cast<const QLabel*>(box)) {
        return label->text();
    }
    return {};
}

namespace {

// Shows text and keeps bytes beside it.
void SetKeptText(QWidget* box, const QString& text, const std::string& bytes) {
    SetShownText(box, text);
    // Read back what the box holds, which may differ from what it was given (a text edit turns
    // a lone CR into a line break).
    box->setProperty(kShownProperty, ShownText(box));
    box->setProperty(kBytesProperty, QByteArray::fromStdString(bytes));
}

// The bytes kept, while the box shows what it was given.
std::optional<std::string> KeptText(const QWidget* box) {
    const QVariant kept = box->property(kBytesProperty);
    if (kept.isValid() && box->property(kShownProperty).toString() == ShownText(box)) {
        return kept.toByteArray().toStdString();
    }
    return std::nullopt;
}

} // namespace

void SetAnsiText(QWidget* box, const std::string& bytes) {
    QString text = UserCodec().Decode(bytes);
    if (IsMultiLine(box)) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    SetKeptText(box, text, bytes);
}

std::string AnsiTextOf(const QWidget* box) {
    if (std::optional<std::string> kept = KeptText(box)) {
        return *kept;
    }
    const QString shown = ShownText(box);
    QString text = shown;
    if (IsMultiLine(box)) {
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    }
    return UserCodec().Encode(text);
}

void SetPathText(QWidget* box, const std::string& bytes) {
    const QString text = QFile::decodeName(QByteArray::fromStdString(bytes));
    SetKeptText(box, text, bytes);
}

std::string PathTextOf(const QWidget* box) {
    if (std::optional<std::string> kept = KeptText(box)) {
        return *kept;
    }
    return QFile::encodeName(ShownText(box)).toStdString();
}

QString MessageText(std::string_view bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) {
        return text;
    }
    return UserCodec().Decode(bytes);
}

} // namespace ui
