// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frames/BufferModel.h"
#include "frames/FrameStats.h"
#include "plot/PlotViews.h"
#include "realmedia/Input.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plot {

// What the view of the input shows, from its one packet walk: every frame of its first
// RealVideo stream (its size, coloured by picture type, the GOP starts marked), every GOP (its
// bitrate), or the player's buffer (the bytes that have arrived ahead of the packet playing, at
// linkBps after prerollMs; none: the file's announced maximum bitrate and preroll), with its
// stalls. fileName is the name for the title. Errors are realmedia::Error, a file without a
// RealVideo stream for the frames and the GOPs among them.
// The picture of the frames (kind Frames) or the GOPs (kind Gops) of one stream's frames, with
// the time counted from its first frame.
ViewData StreamView(const frames::StreamFrames& stream, ViewKind kind, std::string fileName,
                    std::string_view decimalSeparator);

// The file's damaged stretches and its announced end (0: none) onto a stream's picture
// (StreamView), whose time counts from the stream's first frame at firstMs.
void AddFileMarks(ViewData& data, const std::vector<TimeSpan>& damagedMs,
                  std::int64_t announcedEndMs, std::int32_t firstMs);

// The picture of a buffer model that kept its points.
ViewData BufferView(const frames::BufferModel& buffer, std::string fileName,
                    std::string_view decimalSeparator);

ViewData MeasureView(const realmedia::Input& input, std::string fileName, ViewKind kind,
                     std::optional<std::int64_t> linkBps, std::optional<std::int64_t> prerollMs,
                     std::string_view decimalSeparator);

} // namespace plot
