// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode/FileDecode.h"
#include "decode/FrameOutcomes.h"
#include "integrity/Check.h"
#include "realmedia/Input.h"

#include <optional>

// The decoding that --decode asks the modes for. It needs libavcodec, which only the program
// beside korvane-report (korvane-report-plot) links, as it alone links the libraries of the
// pictures: that program installs its decoding here before any file is read, and korvane-report
// runs it in its own place for a run that decodes. korvane-report and the windows thus start
// without libavcodec.
namespace report {

class Decoding {
public:
    virtual ~Decoding() = default;
    // --check --decode and --repair --decode: every frame of the input decoded, each failure a
    // finding added to check (decode::CheckDecoding).
    virtual std::optional<decode::FileDecodeResult> Check(const realmedia::Input& input,
                                                          integrity::CheckReport& check) const = 0;
    // --frames --decode: every frame decoded, its outcome and its picture's sum kept.
    virtual void Frames(const realmedia::Input& input, decode::FrameOutcomes& outcomes) const = 0;
};

// Installs the decoding, once, before the files are read.
void UseDecoding(const Decoding* decoding);

// The decoding installed; a program without one cannot decode, which is a file error.
const Decoding& TheDecoding();

// The decoding with libavcodec (LibavDecoding.cpp, in the library korvane_report_decoding).
const Decoding& LibavDecoding();

} // namespace report
