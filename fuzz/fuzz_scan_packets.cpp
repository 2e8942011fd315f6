// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, scanned as the packets of a RealMedia file with the parameters its own header gives
// (whatever part of them the header read filled before an error), for 1- and 2-second windows.
#include "analysis/ScanPackets.h"
#include "fuzz/FuzzInput.h"
#include "realmedia/Error.h"
#include "realmedia/ReadHeader.h"

#include <cstddef>
#include <cstdint>

namespace {

// Does nothing with the results but check the order in which the scan promises them.
class CheckingSink : public analysis::ScanSink {
public:
    void WindowClosed(const analysis::WindowLine& window) override {
        if (m_finished || window.barNumber != m_nextBar) {
            __builtin_trap();
        }
        ++m_nextBar;
    }
    bool PacketRead(std::int32_t packetsRead, std::int32_t packetCount) override {
        if (m_finished || packetsRead != m_packetsRead + 1 || packetsRead > packetCount) {
            __builtin_trap();
        }
        m_packetsRead = packetsRead;
        return true;
    }
    void Finished(const std::string& minText, const std::string& maxText) override {
        // Both labels stay empty exactly when no window was listed.
        if (m_finished || minText.empty() != (m_nextBar == 1) ||
            maxText.empty() != (m_nextBar == 1)) {
            __builtin_trap();
        }
        m_finished = true;
    }

private:
    std::int32_t m_packetsRead = 0;
    std::int32_t m_nextBar = 1;
    bool m_finished = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::WriteInput(data, size);
    std::string report;
    realmedia::ScanParams params;
    try {
        realmedia::ReadHeader(path, 1, report, params);
    } catch (const realmedia::Error&) {
        // Scan with what the read stored before it failed: the scan must cope with any values.
    }
    for (const std::int16_t windowSize : {std::int16_t{1}, std::int16_t{2}}) {
        CheckingSink sink;
        try {
            analysis::ScanPackets(path, windowSize, params, sink);
        } catch (const realmedia::Error&) {
        }
    }
    return 0;
}
