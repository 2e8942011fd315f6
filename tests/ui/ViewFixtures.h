// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rmwriter/RmWriter.h"
#include "ui/common/ViewDialogs.h"

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace viewtest {

// A minute of audio (stream 0) and video (stream 1), the video's bitrate rising with time.
inline rmwriter::RmBuilder Minute(int videoBytes = 3000) {
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    for (int ms = 0; ms < 60000; ms += 100) {
        b.packets.push_back({1,
                             ms,
                             videoBytes + ms / 100,
                             {},
                             0,
                             static_cast<std::uint8_t>(ms % 5000 == 0 ? 2 : 0)});
        if (ms % 200 == 0) {
            b.packets.push_back({0, ms, 600, {}, 0, {}});
        }
    }
    return b;
}

// The minute with the heads of a few packets in its middle overwritten: the check skips a
// damaged range there.
inline std::string DamagedMinute() {
    const rmwriter::RmBuilder b = Minute();
    std::string bytes = b.Build();
    const std::vector<std::uint64_t> offsets = b.PacketOffsets();
    const std::uint64_t from = offsets[offsets.size() / 2];
    for (std::uint64_t k = from; k < from + 1500; ++k) {
        bytes[k] = '\xEE';
    }
    return bytes;
}

// Answers the dialogs with what the test set, and records the warnings.
class FakeViewDialogs : public ui::ViewDialogs {
public:
    QString file, folder, saveFile;
    std::vector<QString> warnings;

    QString ChooseFile(QWidget*, const QString&, const QString&, const QString&) override {
        return file;
    }
    QString ChooseFolder(QWidget*, const QString&, const QString&) override { return folder; }
    QString ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return saveFile;
    }
    void Warn(QWidget*, const QString&, const QString& text) override { warnings.push_back(text); }
};

inline QString Name(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace viewtest
