// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Check.h"
#include "rmwriter/RmWriter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace integrity_test {

// Three seconds of a clip as players expect it: a video packet every 40 ms (a keyframe every
// second), an audio packet every 200 ms after the video one of its time, the duration announced,
// and an INDX chunk for each stream.
inline rmwriter::RmBuilder Clip() {
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    b.prop.duration = 3000;
    for (std::int32_t t = 0; t < 3000; t += 40) {
        rmwriter::Packet video;
        video.stream = 1;
        video.timestamp = t;
        video.payloadBytes = 300;
        video.flags = t % 1000 == 0 ? 2 : 0;
        b.packets.push_back(video);
        if (t % 200 == 0) {
            rmwriter::Packet audio;
            audio.stream = 0;
            audio.timestamp = t;
            audio.payloadBytes = 200;
            b.packets.push_back(audio);
        }
    }
    b.AddIndex();
    return b;
}

inline integrity::CheckReport CheckBytes(const std::string& bytes) {
    rmwriter::TempDir dir;
    rmwriter::WriteFileBytes(dir / "clip.rm", bytes);
    return integrity::CheckFile(realmedia::Input::Open((dir / "clip.rm").string()));
}

inline std::vector<std::string> Codes(const integrity::CheckReport& report) {
    std::vector<std::string> codes;
    for (const integrity::Finding& f : report.findings) {
        codes.emplace_back(integrity::CodeName(f.code));
    }
    return codes;
}

inline const integrity::Finding* Find(const integrity::CheckReport& report,
                                      const std::string& code) {
    const auto it = std::find_if(
        report.findings.begin(), report.findings.end(),
        [&](const integrity::Finding& f) { return integrity::CodeName(f.code) == code; });
    return it == report.findings.end() ? nullptr : &*it;
}

inline std::string Listing(const integrity::CheckReport& report) {
    std::string text;
    for (const integrity::Finding& f : report.findings) {
        text += std::string(integrity::SeverityName(f.severity)) + " " +
                std::string(integrity::CodeName(f.code)) + ": " + f.message + "\n";
    }
    return text;
}

} // namespace integrity_test
