// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "remux/Remux.h"

#include <QCommandLineOption>
#include <QJsonObject>

#include <string>

// korvane-report --remux DIR: its options, and its text and JSON.
namespace report {

QCommandLineOption RemuxOption();
QCommandLineOption SubstreamOption();

// "FILE: remuxed -> DIR/NAME.mkv: 2 tracks, 250 frames, 0 dropped, 81234 bytes, 0.02 s", then a
// line for each frame left out and each stream that is not a track. On a terminal, the control
// bytes of names are escaped.
std::string RemuxText(const std::string& path, const remux::RemuxReport& report,
                      bool terminal = false);

// The "remux" member of a file's JSON object: out, tracks, frames, dropped (stream, substream,
// time_ms, offset of each), dropped_total, left_out, bytes, seconds.
QJsonObject RemuxJson(const remux::RemuxReport& report);

} // namespace report
