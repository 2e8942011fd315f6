// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/FrameWalk.h"

namespace frames {

FrameWalk::FrameWalk(const std::vector<realmedia::MdprHeader>& streams, std::int64_t linkBps,
                     std::int64_t prerollMs, bool keep)
    : m_frames(streams, keep), m_buffer(linkBps, prerollMs) {}

std::vector<StreamFrames> FrameWalk::Finish() {
    m_frames.Finish();
    return m_frames.Streams();
}

} // namespace frames
