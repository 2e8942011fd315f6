// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/StreamDecoders.h"

#include "realmedia/Checked.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Error.h"
#include "realmedia/NumberText.h"
#include "realmedia/StreamLayouts.h"

namespace realmedia {

namespace {

// The run of bytes from 1-based start, count long, cut to what the block has.
std::string_view Run(std::string_view block, std::int32_t start, std::int32_t count) {
    const std::int64_t first = std::max<std::int64_t>(start, 1);
    const std::int64_t last = static_cast<std::int64_t>(start) + count - 1;
    const std::int64_t end = std::min<std::int64_t>(last, static_cast<std::int64_t>(block.size()));
    if (end < first) {
        return {};
    }
    return block.substr(static_cast<std::size_t>(first - 1),
                        static_cast<std::size_t>(end - first + 1));
}

std::uint32_t BigEndian(std::string_view run) {
    std::uint32_t value = 0;
    for (char c : run) {
        value = (value << 8) | static_cast<std::uint8_t>(c);
    }
    return value;
}

std::int16_t Position(std::int32_t value) {
    return CheckedNarrow<std::int16_t>(value, "file information position beyond 32767");
}

// A multi-rate block holds one ordinary block per substream: each is decoded, in order. All are
// decoded before the caller writes a line, so an error leaves the report as it was.
template <typename Info>
std::vector<Info> DecodeEachBlock(std::string_view block, Info (*decode)(std::string_view)) {
    std::vector<Info> infos;
    if (const std::optional<MultiRate> multi = DecodeMultiRate(block)) {
        for (std::string_view substream : multi->blocks) {
            infos.push_back(decode(substream));
        }
    } else {
        infos.push_back(decode(block));
    }
    return infos;
}

} // namespace

std::int32_t NumberAt(std::string_view block, std::int16_t start, std::int16_t count) {
    return static_cast<std::int32_t>(BigEndian(Run(block, start, count)));
}

std::string TextAt(std::string_view block, std::int16_t start, std::int16_t count) {
    const std::string_view run = Run(block, start, count);
    std::string text;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(run[i]);
        if (byte == 2) {
            text += " : ";
            i += 2;
        } else if (byte >= 32 && byte <= 130) {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

VideoInfo DecodeVideo(std::string_view block) {
    VideoInfo info;
    info.width = CheckedNarrow<std::int16_t>(NumberAt(block, 13, 2), "video width above 32767");
    info.height = CheckedNarrow<std::int16_t>(NumberAt(block, 15, 2), "video height above 32767");
    const auto whole =
        CheckedNarrow<std::int16_t>(NumberAt(block, 23, 2), "video frame rate above 32767");
    const std::int32_t fraction = NumberAt(block, 25, 1);
    info.frameRate = RoundHalfEven(whole + fraction / 256.0, 1);
    return info;
}

void DescribeVideo(std::string_view block, std::string& report, std::string_view decimalSeparator) {
    for (const VideoInfo& info : DecodeEachBlock(block, &DecodeVideo)) {
        const auto frameRate = static_cast<float>(info.frameRate);
        report += "Video resolution : " + DecimalText(info.width) + "x" + DecimalText(info.height) +
                  "\r\n";
        report += "Frame rate : " + SingleText(frameRate, decimalSeparator) + " fps\r\n";
    }
}

AudioInfo DecodeAudio(std::string_view block) {
    AudioInfo info;
    info.flavour = NumberAt(block, 24, 1);
    std::string codecField;
    if (NumberAt(block, 5, 2) == 4) {
        // Version 4 headers (RealAudio 3 era, and what most muxers still write) keep the rate
        // and channels earlier and name the codec as a length-prefixed text after the
        // interleaver's; read at the version 5 positions they would give "4 channels, 0 Hz".
        info.frequency = NumberAt(block, 49, 2);
        info.channels = NumberAt(block, 56, 1);
        const std::int32_t codecLength = 58 + NumberAt(block, 57, 1); // after the interleaver
        codecField = std::string(Run(block, codecLength + 1,
                                     NumberAt(block, static_cast<std::int16_t>(codecLength), 1)));
    } else {
        info.frequency = NumberAt(block, 51, 2);
        info.channels = NumberAt(block, 62, 1);
        codecField = std::string(Run(block, 63, 8));
    }
    codecField = UpperAscii(std::move(codecField));
    info.codec = codecField.size() > 4 ? codecField.substr(codecField.size() - 4) : codecField;
    return info;
}

void DescribeAudio(std::string_view block, std::string& report) {
    for (const AudioInfo& info : DecodeEachBlock(block, &DecodeAudio)) {
        report += "Codec name : " + info.codec + " - " + DecimalText(info.flavour) + "\r\n";
        report += "Channels : " + DecimalText(info.channels) + "\r\n";
        report += "Frequency : " + DecimalText(info.frequency) + " Hz\r\n";
    }
}

void DecodeFileInfo(std::string_view block, std::vector<FileInfoProperty>& properties) {
    // The stream table comes first: N stream numbers and N data offsets after the count at 7,
    // then the rule count and R rules. Without streams and rules the properties start at 13; a
    // table that runs past the end of the block leaves no properties.
    const std::int32_t streams = NumberAt(block, 7, 2);
    const std::int32_t rulesAt = 9 + 6 * streams;
    const auto size = static_cast<std::int64_t>(block.size());
    if (streams != 0 && rulesAt + 1 > size) {
        return;
    }
    const std::int32_t rules = NumberAt(block, Position(rulesAt), 2);
    const std::int32_t countAt = rulesAt + 2 + 2 * rules;
    if ((streams != 0 || rules != 0) && countAt + 1 > size) {
        return;
    }
    const auto count = CheckedNarrow<std::int16_t>(NumberAt(block, Position(countAt), 2),
                                                   "file information property count");
    std::int16_t p = Position(countAt + 2);
    for (std::int32_t i = 1; i <= count; ++i) {
        const auto n = CheckedNarrow<std::int16_t>(NumberAt(block, Position(p + 5), 2),
                                                   "file information name length above 32767");
        FileInfoProperty property;
        property.name = TextAt(block, Position(p + 7), n);
        const std::int32_t type = NumberAt(block, Position(p + 9 + n), 2);
        std::int32_t v = 0;
        if (type == 0) {
            // An integer: the big-endian number of its value bytes, the last four if longer.
            v = NumberAt(block, Position(p + 11 + n), 2);
            const std::int16_t last = Position(p + 12 + n + v);
            const auto width = static_cast<std::int16_t>(std::min(v, 4));
            property.value = BigEndian(Run(block, last - width + 1, width));
        } else {
            v = CheckedNarrow<std::int16_t>(NumberAt(block, Position(p + 11 + n), 2),
                                            "file information value length above 32767");
            property.value = TextAt(block, Position(p + 13 + n), static_cast<std::int16_t>(v));
        }
        properties.push_back(std::move(property));
        p = Position(p + 13 + n + v);
    }
}

void DescribeFileInfo(std::string_view block, std::string& report) {
    std::vector<FileInfoProperty> properties;
    const auto describe = [&] {
        for (const FileInfoProperty& property : properties) {
            const auto* number = std::get_if<std::uint32_t>(&property.value);
            report +=
                property.name + " : " +
                (number != nullptr ? DecimalText(*number) : std::get<std::string>(property.value)) +
                "\r\n";
        }
    };
    try {
        DecodeFileInfo(block, properties);
    } catch (const Error&) {
        describe(); // the lines of the properties before the failing one stay
        throw;
    }
    describe();
}

} // namespace realmedia
