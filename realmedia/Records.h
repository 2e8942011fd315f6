// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The header chunks of a RealMedia file as the readers fill them. Texts are the bytes as read.
namespace realmedia {

struct RmfHeader {
    std::uint32_t objectId = 0;
    std::int32_t size = 0;
    std::int16_t objectVersion = 0;
    std::int32_t fileVersion = 0;
    std::int32_t numHeaders = 0;
};

struct PropHeader {
    std::uint32_t objectId = 0;
    std::int32_t size = 0;
    std::int16_t objectVersion = 0;
    std::int32_t maxBitRate = 0;
    std::int32_t avgBitRate = 0;
    std::int32_t maxPacketSize = 0;
    std::int32_t avgPacketSize = 0;
    std::int32_t numPackets = 0;
    std::int32_t duration = 0;
    std::int32_t preroll = 0;
    std::int32_t indexOffset = 0;
    std::int32_t dataOffset = 0;
    std::int16_t numStreams = 0;
    std::int16_t flags = 0;
};

struct ContHeader {
    std::uint32_t objectId = 0;
    std::int32_t size = 0;
    std::int16_t objectVersion = 0;
    std::int16_t titleLen = 0;
    std::string title;
    std::int16_t authorLen = 0;
    std::string author;
    std::int16_t copyrightLen = 0;
    std::string copyright;
    std::int16_t commentLen = 0;
    std::string comment;
};

struct MdprHeader {
    std::uint32_t objectId = 0;
    std::int32_t size = 0;
    std::int16_t objectVersion = 0;
    std::int16_t streamNumber = 0;
    std::int32_t maxBitRate = 0;
    std::int32_t avgBitRate = 0;
    std::int32_t maxPacketSize = 0;
    std::int32_t avgPacketSize = 0;
    std::int32_t startTime = 0;
    std::int32_t preroll = 0;
    std::int32_t duration = 0;
    std::uint8_t streamNameSize = 0;
    std::string streamName;
    std::uint8_t mimeTypeSize = 0;
    std::string mimeType;
    std::int32_t typeSpecificLen = 0;
    std::string typeSpecificData;
};

// Everything one header read found: the file header, the properties, the content description
// and the three media-properties slots (at most three streams are held).
struct HeaderChunks {
    RmfHeader rmf;
    PropHeader prop;
    ContHeader cont;
    std::array<MdprHeader, 3> slots;
    // Where the reading met the PROP chunk and each slot's chunk, for messages.
    std::uint64_t propAt = 0;
    std::array<std::uint64_t, 3> slotAt{};
};

// What the packet scan, the histogram scale and the range distribution need from the header.
struct ScanParams {
    std::int32_t firstPacketPos = 0; // 1-based position of the first data packet
    std::int16_t videoStream = 0;
    std::int32_t packetCount = 0;
    std::int32_t videoAvgBitrate = 0; // bits per second
    std::int32_t durationMs = 0;
};

} // namespace realmedia
