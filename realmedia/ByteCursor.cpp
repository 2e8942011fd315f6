// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/ByteCursor.h"

#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/SwapOrder.h"

#include <algorithm>

namespace realmedia {

bool ByteCursor::PastEnd() const {
    return m_position > m_file.Size();
}

void ByteCursor::Raw(std::uint8_t* dst, int count) {
    std::fill(dst, dst + count, std::uint8_t{0});
    m_file.ReadAt(m_position, dst, static_cast<std::size_t>(count));
    m_position += static_cast<std::uint64_t>(count);
}

std::uint32_t ByteCursor::Identifier() {
    std::uint8_t b[4];
    Raw(b, 4);
    return static_cast<std::uint32_t>(AsRead(b, 4));
}

std::int32_t ByteCursor::Number32() {
    std::uint8_t b[4];
    Raw(b, 4);
    return SwapOrder(AsRead(b, 4), false);
}

std::int16_t ByteCursor::Number16() {
    std::uint8_t b[2];
    Raw(b, 2);
    return static_cast<std::int16_t>(SwapOrder(AsRead(b, 2), true));
}

std::uint8_t ByteCursor::Length8() {
    std::uint8_t b[1];
    Raw(b, 1);
    return b[0];
}

std::string ByteCursor::Text(std::int64_t length, const char* what, std::uint64_t keep) {
    if (length < 0) {
        throw Error(ErrorKind::InvalidArgument, std::string("negative length of ") + what +
                                                    " at offset " + std::to_string(m_position));
    }
    const std::uint64_t wanted = static_cast<std::uint64_t>(length);
    const std::uint64_t left = m_position < m_file.Size() ? m_file.Size() - m_position : 0;
    std::string text(static_cast<std::size_t>(std::min({wanted, left, keep})), '\0');
    m_file.ReadAt(m_position, reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    m_position += wanted;
    return text;
}

} // namespace realmedia
