// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/HeaderReport.h"

#include "realmedia/ChunkReaders.h"
#include "realmedia/ClockText.h"
#include "realmedia/NumberText.h"
#include "realmedia/StreamDecoders.h"

namespace realmedia {

namespace {

// Turns decoded header chunks into a plain text report. BuildHeaderReport fills in missing
// description texts, then appends the file's properties, its flags and up to three stream sections
// to one string through Line. StreamSection writes the fields common to all streams and hands the
// type-specific bytes to the describer that fits the MIME type. The order of the calls is the
// order of the lines, and times go through TimeText, which leaves a space at the end.
std::string TimeText(std::int32_t ms) {
    return DecimalText(ms) + " ms ( " + FormatClock(ms) + " ) ";
}

void Line(std::string& report, std::string_view text) {
    report += text;
    report += "\r\n";
}

// The slot is printed as it stands, so the caller decides whether it holds a stream.
void StreamSection(std::string& report, const MdprHeader& s, const ReportSettings& settings) {
    Line(report, "Stream number : " + DecimalText(s.streamNumber));
    Line(report, "Maximum bitrate : " + DecimalText(s.maxBitRate) + " bits/s");
    Line(report, "Average bitrate : " + DecimalText(s.avgBitRate) + " bits/s");
    Line(report, "Maximum packet size : " + DecimalText(s.maxPacketSize) + " bytes");
    Line(report, "Average packet size : " + DecimalText(s.avgPacketSize) + " bytes");
    Line(report, "Time offset : " + TimeText(s.startTime));
    Line(report, "Prebuffering : " + TimeText(s.preroll));
    Line(report, "Duration : " + TimeText(s.duration));
    Line(report, "Stream name : " + s.streamName);
    Line(report, "MIME type : " + s.mimeType);
    // Compared in upper case, so the case of the letters in the file makes no difference. A type
    // that matches none of the three ends its section at the MIME line.
    const std::string type = UpperAscii(s.mimeType);
    if (type == kVideoMimeType) {
        DescribeVideo(s.typeSpecificData, report, settings.decimalSeparator);
    } else if (type == kAudioMimeType) {
        DescribeAudio(s.typeSpecificData, report);
    } else if (type == kFileInfoMimeType) {
        DescribeFileInfo(s.typeSpecificData, report);
    }
}

// Positions count from 1 and digits must be at least that long. With "1010", position 3 gives yes
// and position 4 gives no.
std::string YesNo(const std::string& digits, std::size_t position) {
    return digits[position - 1] == '1' ? "yes" : "no";
}

} // namespace

std::string BuildHeaderReport(HeaderChunks chunks, const std::string& path,
                              const ReportSettings& settings) {
    // The chunks were passed by value, so putting "n/a" into empty texts leaves the caller's
    // headers as they were.
    ContHeader& cont = chunks.cont;
    for (std::string* text : {&cont.title, &cont.author, &cont.copyright}) {
        if (text->empty()) {
            *text = "n/a";
        }
    }
    // A comment that starts with a NUL counts as empty too, though its length is not zero.
    if (cont.comment.empty() || cont.comment[0] == '\0') {
        cont.comment = "n/a";
    }
    const PropHeader& prop = chunks.prop;
    // Only the low four bits are shown; a wider flags word must not make the report fail.
    const std::string flagDigits = BinaryDigits(DecimalText(prop.flags & 15));

    // The text is built in a local string, so when a describer throws, the caller gets no partial
    // report.
    std::string report;
    Line(report, settings.caption);
    Line(report, "");
    Line(report, "Information on :");
    Line(report, "------------------");
    Line(report, path);
    Line(report, "");
    Line(report, "Content description :");
    Line(report, "------------------------");
    Line(report, "Title : " + cont.title);
    Line(report, "Author : " + cont.author);
    Line(report, "Copyright : " + cont.copyright);
    Line(report, "Comment : " + cont.comment);
    Line(report, "");
    Line(report, "General file properties :");
    Line(report, "----------------------------");
    Line(report, "Maximum bitrate : " + DecimalText(prop.maxBitRate) + " bits/s");
    Line(report, "Average bitrate : " + DecimalText(prop.avgBitRate) + " bits/s");
    Line(report, "Maximum packet size : " + DecimalText(prop.maxPacketSize) + " bytes");
    Line(report, "Average packet size : " + DecimalText(prop.avgPacketSize) + " bytes");
    Line(report, "Duration : " + TimeText(prop.duration));
    Line(report, "Prebuffering : " + TimeText(prop.preroll));
    Line(report, "Index section offset : " + OffsetText(prop.indexOffset));
    Line(report, "Data section offset : " + OffsetText(prop.dataOffset));
    Line(report, "Number of streams : " + DecimalText(prop.numStreams));
    Line(report, "");
    Line(report, "Flags properties :");
    Line(report, "---------------------");
    // The number is the whole flags word, while the answers below come from its low four bits: 19
    // is printed as 19, but the digits are those of 3.
    Line(report, "Flags : " + DecimalText(prop.flags));
    Line(report, "Download allowed : " + YesNo(flagDigits, 1));
    Line(report, "Record allowed: " + YesNo(flagDigits, 4));
    Line(report, "Perfect play : " + YesNo(flagDigits, 3));
    Line(report, "");
    Line(report, "Stream specific information :");
    Line(report, "----------------------------------");
    // There are three places for streams whatever the count says: further streams are left out,
    // and a count of zero or less prints none.
    for (int k = 1; k <= 3; ++k) {
        if (k <= prop.numStreams) {
            StreamSection(report, chunks.slots[static_cast<std::size_t>(k - 1)], settings);
        }
        // The separator does not depend on a stream being there, so a file with one stream still
        // gets both blank lines after its section.
        if (k < 3) {
            Line(report, "");
        }
    }
    return report;
}

} // namespace realmedia
