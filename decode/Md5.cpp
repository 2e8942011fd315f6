// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/Md5.h"

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <array>
#include <new>

namespace decode {

// Sums bytes with a libavutil MD5 context and writes the 16-byte result as hex. State owns the
// context and starts it when built, so Add can follow at once; Hex closes the sum and starts a new
// one in the same context.
struct Md5::State {
    State() : md5(av_md5_alloc()) {
        if (md5 == nullptr) {
            throw std::bad_alloc();
        }
        av_md5_init(md5);
    }
    ~State() { av_free(md5); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    AVMD5* md5;
};

Md5::Md5() : m_state(std::make_unique<State>()) {}
Md5::~Md5() = default;
// A moved-from object has no State: it may only be destroyed or assigned to.
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;

void Md5::Add(std::span<const std::uint8_t> bytes) {
    av_md5_update(m_state->md5, bytes.data(), bytes.size());
}

std::string Md5::Hex() {
    std::array<std::uint8_t, 16> sum{};
    av_md5_final(m_state->md5, sum.data());
    av_md5_init(m_state->md5);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (const std::uint8_t byte : sum) {
        // High half first: 0xA7 gives "a7".
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15U]);
    }
    return hex;
}

std::string Md5::Of(std::span<const std::uint8_t> bytes) {
    Md5 md5;
    md5.Add(bytes);
    return md5.Hex();
}

} // namespace decode
