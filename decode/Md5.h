// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace decode {

// An MD5 sum of bytes fed in pieces (libavutil's).
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(Md5&&) noexcept;
    Md5& operator=(Md5&&) noexcept;

    void Add(std::span<const std::uint8_t> bytes);
    // The sum of all bytes added, in 32 lower-case hex digits; the sum starts again after it.
    std::string Hex();

    // The sum of bytes, in hex.
    static std::string Of(std::span<const std::uint8_t> bytes);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace decode
