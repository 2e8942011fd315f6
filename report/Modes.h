// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Input.h"
#include "realmedia/Records.h"
#include "report/FileList.h"
#include "report/FileResult.h"
#include "report/Options.h"

// The work of each mode on one file, each in a file of its own. AnalyseFile (Analyse.cpp) does
// what they share, opens the file's one input, and calls the one the options chose with it.
// Errors are realmedia::Error.
namespace frames {
class FrameWalk;
}

namespace report {

// --header, and the first part of the analysis: the header chunks and their report (with
// --format json every stream and the trailer too). Returns what the packet scan needs.
realmedia::ScanParams ReadHeaderPart(const ListedFile& file, const realmedia::Input& input,
                                     const Options& options, FileResult& result);

// The analysis: the header part, the packet scan, the windows and the ranges; with --format json
// the measurement of every stream. A raw RealAudio file gives its audio header in JSON.
void RunAnalysisMode(const ListedFile& file, const realmedia::Input& input, const Options& options,
                     FileResult& result);

// --save: the analysis, written beside the file.
void RunSaveMode(const ListedFile& file, const realmedia::Input& input, const Options& options,
                 FileResult& result);

// --check: the integrity check, which reads the file its own way.
void RunCheckMode(const ListedFile& file, const realmedia::Input& input, const Options& options,
                  FileResult& result);

// --repair DIR: the check and, for a damaged file, the mended copy.
void RunRepairMode(const ListedFile& file, const realmedia::Input& input, const Options& options,
                   FileResult& result);

// --remux DIR: the Matroska copy.
void RunRemuxMode(const ListedFile& file, const realmedia::Input& input, const Options& options,
                  FileResult& result);

// --frames, --gops and --playback: the frames, the GOPs and the buffer, from a walk of the
// packets without the analysis.
void RunFramesMode(const ListedFile& file, const realmedia::Input& input, const Options& options,
                   FileResult& result);

// The buffer model's link rate and preroll: the options', else the file's announced maximum
// bitrate and preroll.
std::int64_t BufferLinkBps(const Options& options, const FileResult& result);
std::int64_t BufferPrerollMs(const Options& options, const FileResult& result);

// After the walk: the frames and the buffer into result, with a line for standard error when the
// frames of some streams are not assembled (frames::FileFrames::LanesLeftOut).
void FinishFrames(frames::FrameWalk& walk, FileResult& result);

} // namespace report
