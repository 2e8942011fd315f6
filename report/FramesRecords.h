// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode/FrameOutcomes.h"
#include "frames/FileFrames.h"
#include "report/FileResult.h"
#include "report/Options.h"

#include <QJsonObject>

#include <string>

namespace report {

// The records of --frames (one per frame) or --gops (one per GOP) in the options' format,
// written as the walk ends each: a text table, CSV rows or JSON lines. They gather in records
// and go to Options::streamRecords, when it is set, whenever enough have gathered.
class RecordWriter : public frames::FrameObserver {
public:
    // The records of the file at place `order` of the run.
    RecordWriter(const std::string& path, std::size_t order, const Options& options,
                 std::string& records);
    void FrameEnded(const frames::StreamFrames& stream, const frames::Frame& frame) override;
    void GopEnded(const frames::StreamFrames& stream, const frames::Gop& gop) override;
    // Hands what has gathered to Options::streamRecords; the end of the file's records.
    void Flush();
    // --frames --decode: each frame's record gains its outcome and its picture's MD5.
    void SetDecoded(const decode::FrameOutcomes* decoded) { m_decoded = decoded; }

private:
    void Ended();
    void Title(std::string& out, const char* columns);

    const Options& m_options;
    std::string& m_records;
    std::size_t m_order;
    std::string m_file; // the name's field, or the JSON line's opening members
    bool m_titled = false;
    bool m_failed = false;
    const decode::FrameOutcomes* m_decoded = nullptr;
};

// The CSV header row of --frames and --gops.
std::string RecordsHeader(const Options& options);

// The frames and GOPs of one video stream, and the buffer, for the JSON.
QJsonObject FramesJson(const frames::StreamFrames& stream);
QJsonObject GopsJson(const frames::StreamFrames& stream);
QJsonObject BufferJson(const frames::BufferFigures& buffer);
// Adds frames and gops to each video stream of measured (its "streams" array), and to each
// substream of a multi-rate one; the stream's own are those of its first substream.
void AddFramesJson(QJsonObject& measured, const FramesFigures& figures);

// --playback: one screen a file for people: the frames by type, the GOPs and the buffer's
// answer in words.
std::string PlaybackText(const FileResult& result, const Options& options);

} // namespace report
