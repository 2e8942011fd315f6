// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/HeaderReport.h"
#include "HeaderTestSupport.h"
#include "realmedia/Error.h"
#include "realmedia/ReadHeader.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using rmwriter::RmBuilder;
using namespace std::string_literals;

// Builds small RealMedia files with RmBuilder, reads their header chunks back and compares the
// report text byte for byte, including CR LF and trailing blanks. ReportOf runs that path with
// default settings, StreamPart cuts out the text behind the stream heading, and Section spells out
// what a stream with zero numbers should look like. Two tests also go through ReadHeader, one to
// see that it gives the same text and one to pass its own settings. Tests that look for a fragment
// include neighbouring line ends or headings, so that a match cannot begin in the middle of a
// line.
const std::string kStreamsHeading = "Stream specific information :\r\n"
                                    "----------------------------------\r\n";

// The path is only text for the report; the file itself is r.rm in a temporary directory that
// lives until the report is built.
std::string ReportOf(const RmBuilder& builder, const std::string& path = "f.rm") {
    rmwriter::TempDir dir;
    return realmedia::BuildHeaderReport(rmwriter::ReadChunks(builder.WriteTo(dir / "r.rm")), path,
                                        {});
}

// Everything after the "Stream specific information" heading.
std::string StreamPart(const std::string& report) {
    const std::size_t at = report.find(kStreamsHeading);
    // Without this check, npos plus the heading's length would wrap around to a small index and
    // return an unrelated piece of the report.
    return at == std::string::npos ? "<no heading>" : report.substr(at + kStreamsHeading.size());
}

// Stops after the MIME type line. Callers add the decoder lines and the empty lines, since those
// depend on the type and on the number of streams. The time lines end in a blank before the CR.
std::string Section(std::int32_t number, const std::string& mime) {
    return "Stream number : " + std::to_string(number) +
           "\r\n"
           "Maximum bitrate : 0 bits/s\r\n"
           "Average bitrate : 0 bits/s\r\n"
           "Maximum packet size : 0 bytes\r\n"
           "Average packet size : 0 bytes\r\n"
           "Time offset : 0 ms ( 00:00:00.0 ) \r\n"
           "Prebuffering : 0 ms ( 00:00:00.0 ) \r\n"
           "Duration : 0 ms ( 00:00:00.0 ) \r\n"
           "Stream name : \r\n"
           "MIME type : " +
           mime + "\r\n";
}

TEST(HeaderReport, WorkedExampleMatchesTheGoldenText) {
    RmBuilder b = RmBuilder::AudioAndVideo();
    b.cont->title = "Demo";
    // A comment of one zero byte counts as empty and is shown as n/a, while the title is printed
    // as it is.
    b.cont->comment = std::string(1, '\0');
    b.prop.indexOffset = 1000000;
    b.prop.dataOffset = 1000;
    // 9 is 8 + 1: download and record are allowed, perfect play is not.
    b.prop.flags = 9;
    // The last two arguments give the frame rate: 12 and 128 make 12.5.
    b.streams[1].typeSpecific = rmwriter::VideoBlock(1280, 720, 12, 128);
    const std::string golden = rmwriter::ReadFileBytes(
        std::filesystem::path(KORVANE_TEST_DATA_DIR) / "worked_example.txt");
    // If a checkout or an editor turned CR LF into LF, every line would differ, so the test stops
    // here with a message that tells why.
    ASSERT_NE(golden.find("\r\n"), std::string::npos) << "the golden text lost its CR LF";
    EXPECT_TRUE(rmwriter::SameText(golden, ReportOf(b, "E:\\Media\\demo.rm")));

    // ReadHeader hands back the same text, with the path it was given.
    rmwriter::TempDir dir;
    const std::string path = b.WriteTo(dir / "demo.rm").string();
    realmedia::ScanParams params;
    // Text put in beforehand shows that ReadHeader replaces the string and does not append to it.
    std::string report = "replaced";
    realmedia::ReadHeader(realmedia::Input::Open(path), 0, report, params);
    EXPECT_TRUE(rmwriter::SameText(
        realmedia::BuildHeaderReport(rmwriter::ReadChunks(path), path, {}), report));
}

struct StreamCountCase {
    const char* name;
    int streamsInFile;
    // Left empty, the header states the number of streams the builder holds; a value here makes
    // the header disagree with the file.
    std::optional<std::int32_t> numStreams;
    std::string expectedTail; // everything after the heading
};

// At most three sections are written. Outside them, these tails hold exactly two CR LF pairs:
// those not used between sections go to the end. One section is followed by two, two sections have
// one between them and one behind, and three sections use up both in between.
TEST(HeaderReport, StreamSectionsAndTheEmptyLinesBetweenThem) {
    const StreamCountCase cases[] = {
        {"0 streams", 0, std::nullopt, "\r\n\r\n"},
        {"negative numStreams", 0, -1, "\r\n\r\n"},
        {"1 stream", 1, std::nullopt, Section(1, "x/1") + "\r\n\r\n"},
        {"2 streams", 2, std::nullopt, Section(1, "x/1") + "\r\n" + Section(2, "x/2") + "\r\n"},
        {"3 streams: no empty line at the end", 3, std::nullopt,
         Section(1, "x/1") + "\r\n" + Section(2, "x/2") + "\r\n" + Section(3, "x/3")},
        {"5 streams: three sections", 5, std::nullopt,
         Section(1, "x/1") + "\r\n" + Section(2, "x/2") + "\r\n" + Section(3, "x/3")},
        // No MDPR is found, so the slots stay empty but are still written.
        {"slots covered by numStreams but not filled", 0, 2,
         Section(0, "") + "\r\n" + Section(0, "") + "\r\n"},
    };
    for (const StreamCountCase& c : cases) {
        SCOPED_TRACE(c.name);
        RmBuilder b;
        for (int i = 1; i <= c.streamsInFile; ++i) {
            rmwriter::MdprFields m;
            // Numbering starts at 1, so that a filled slot differs from an unfilled one, which
            // shows 0.
            m.streamNumber = i;
            m.mimeType = "x/" + std::to_string(i); // no decoder: the section ends with it
            // These bytes must leave no trace in the report, because no decoder takes the type x/1
            // and its like.
            m.typeSpecific = "\x01\x02\x03";
            b.streams.push_back(m);
        }
        b.prop.numStreams = c.numStreams;
        const std::string report = ReportOf(b);
        EXPECT_TRUE(rmwriter::SameText(c.expectedTail, StreamPart(report)));
        // The count line shows the number as stated, without the limit of three: five streams
        // print 5, and a negative count prints -1.
        const std::int32_t stated = c.numStreams.value_or(c.streamsInFile);
        EXPECT_NE(report.find("\r\nNumber of streams : " + std::to_string(stated) + "\r\n\r\n"),
                  std::string::npos);
    }
}

struct FlagsCase {
    std::int32_t flags;
    // The word is shown as a signed 16-bit number: 0x8009 is 32777, and 32777 - 65536 = -32759.
    const char* flagsLine;
    const char* download;
    const char* record;
    const char* perfect;
};

// Bit 8 stands for download, bit 1 for record and bit 2 for perfect play. 27 is 16 + 8 + 2 + 1, so
// it gives three times yes, while 16 alone gives three times no.
TEST(HeaderReport, FlagLines) {
    const FlagsCase cases[] = {
        {0, "0", "no", "no", "no"},
        {4, "4", "no", "no", "no"}, // the bit of value 4 is not shown
        {8, "8", "yes", "no", "no"},
        {9, "9", "yes", "yes", "no"},
        {2, "2", "no", "no", "yes"},
        {15, "15", "yes", "yes", "yes"},
        // Wider words show their low four bits and must not fail the report.
        {16, "16", "no", "no", "no"},
        {27, "27", "yes", "yes", "yes"},
        {0x7FFF, "32767", "yes", "yes", "yes"},
        {0xFFFF, "-1", "yes", "yes", "yes"},
        {0x8009, "-32759", "yes", "yes", "no"},
        {0x8000, "-32768", "no", "no", "no"},
    };
    for (const FlagsCase& c : cases) {
        SCOPED_TRACE(c.flags);
        RmBuilder b;
        b.prop.flags = c.flags;
        const std::string expected = std::string("Flags properties :\r\n") +
                                     "---------------------\r\n"
                                     "Flags : " +
                                     c.flagsLine + "\r\nDownload allowed : " + c.download +
                                     "\r\nRecord allowed: " + c.record +
                                     "\r\nPerfect play : " + c.perfect + "\r\n\r\n";
        const std::string report = ReportOf(b);
        EXPECT_NE(report.find(expected), std::string::npos) << rmwriter::Visible(report);
    }
}

struct ContentCase {
    const char* name;
    // Empty means a file without a CONT chunk, which must read the same as one whose four texts
    // are empty.
    std::optional<rmwriter::ContFields> cont;
    std::string expected;
};

// Takes std::string so that a text with zero bytes inside keeps its full length on the way into
// the chunk.
rmwriter::ContFields Cont(std::string title, std::string author, std::string copyright,
                          std::string comment) {
    rmwriter::ContFields c;
    c.title = std::move(title);
    c.author = std::move(author);
    c.copyright = std::move(copyright);
    c.comment = std::move(comment);
    return c;
}

// An empty text becomes n/a, and so does a comment whose first byte is zero, whatever follows. The
// title has no such rule: its single zero byte is printed. Literals with a zero byte inside carry
// the s suffix, or they would end at that byte.
TEST(HeaderReport, ContentDescriptionTexts) {
    const ContentCase cases[] = {
        {"all empty", Cont("", "", "", ""),
         "Title : n/a\r\nAuthor : n/a\r\nCopyright : n/a\r\nComment : n/a\r\n"},
        {"no CONT chunk", std::nullopt,
         "Title : n/a\r\nAuthor : n/a\r\nCopyright : n/a\r\nComment : n/a\r\n"},
        {"texts as read", Cont("A", "B", "(c) C", "D"),
         "Title : A\r\nAuthor : B\r\nCopyright : (c) C\r\nComment : D\r\n"},
        {"a zero-byte comment", Cont("", "", "", std::string(1, '\0')),
         "Title : n/a\r\nAuthor : n/a\r\nCopyright : n/a\r\nComment : n/a\r\n"},
        {"a comment that starts with a zero byte", Cont("", "", "", "\0ab"s),
         "Title : n/a\r\nAuthor : n/a\r\nCopyright : n/a\r\nComment : n/a\r\n"},
        {"a zero byte further on is kept", Cont("", "", "", "a\0b"s),
         "Title : n/a\r\nAuthor : n/a\r\nCopyright : n/a\r\nComment : a\0b\r\n"s},
        {"blanks are not empty", Cont(" ", "  ", "", " "),
         "Title :  \r\nAuthor :   \r\nCopyright : n/a\r\nComment :  \r\n"},
        {"a zero-byte title is not replaced", Cont(std::string(1, '\0'), "", "", ""),
         "Title : \0\r\nAuthor : n/a\r\nCopyright : n/a\r\nComment : n/a\r\n"s},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        RmBuilder b;
        b.cont = c.cont;
        if (!c.cont) {
            // Leaving cont empty goes together with an order that has no CONT, so the file really
            // lacks the chunk.
            b.order = rmwriter::ChunkOrder::NoCont;
        }
        const std::string report = ReportOf(b);
        // The dashes before and the General heading after pin the four lines as the whole section,
        // with one empty line behind them.
        EXPECT_NE(report.find("------------------------\r\n" + c.expected + "\r\nGeneral"),
                  std::string::npos)
            << rmwriter::Visible(report);
    }
}

// Offsets are printed as unsigned upper-case hex without leading zeros, between 0x and h: 1000
// gives 0x3E8h. Bit rates and durations keep their sign.
TEST(HeaderReport, OffsetsAndNegativeNumbers) {
    RmBuilder b;
    b.prop.indexOffset = 0;
    b.prop.dataOffset = 1000;
    b.prop.maxBitRate = -5;
    b.prop.duration = -1000;
    std::string report = ReportOf(b);
    EXPECT_NE(report.find("\r\nIndex section offset : 0x0h\r\n"
                          "Data section offset : 0x3E8h\r\n"),
              std::string::npos);
    EXPECT_NE(report.find("\r\nMaximum bitrate : -5 bits/s\r\n"), std::string::npos);
    // The minus sign goes before the whole clock time, and one second has three digits of
    // milliseconds, whereas a zero time ends in a single 0.
    EXPECT_NE(report.find("\r\nDuration : -1000 ms ( -00:00:01.000 ) \r\n"), std::string::npos);

    // The builder is reused, so the other values stay as set above. As 32 bits without a sign, -1
    // is FFFFFFFF.
    b.prop.indexOffset = -1;
    b.prop.dataOffset = 0xABCDEF;
    report = ReportOf(b);
    EXPECT_NE(report.find("\r\nIndex section offset : 0xFFFFFFFFh\r\n"
                          "Data section offset : 0xABCDEFh\r\n"),
              std::string::npos);
}

// Case is ignored, but otherwise the type must match whole: a trailing blank or the multirate name
// gets no decoder, even though the block holds valid video data.
TEST(HeaderReport, DecoderChosenByUpperCasedMimeType) {
    const std::string video = rmwriter::VideoBlock(640, 480, 30, 0);
    const std::string videoLines = "Video resolution : 640x480\r\nFrame rate : 30 fps\r\n";
    struct Case {
        const char* mime;
        std::string block;
        std::string decoderLines;
    } const cases[] = {
        {"video/x-pn-realvideo", video, videoLines},
        {"VIDEO/x-pn-RealVideo", video, videoLines},
        {"video/x-pn-realvideo ", video, ""},
        {"video/x-pn-multirate-realvideo", video, ""},
        {"audio/X-PN-REALAUDIO", rmwriter::AudioBlock(7, 22050, 1, "sipr"),
         "Codec name : SIPR - 7\r\nChannels : 1\r\nFrequency : 22050 Hz\r\n"},
        {"Logical-FileInfo", rmwriter::FileInfoBlock({{"Title", 2, "Movie"}}), "Title : Movie\r\n"},
        {"application/x-pn-realevent", video, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime);
        RmBuilder b;
        rmwriter::MdprFields m;
        m.mimeType = c.mime;
        m.typeSpecific = c.block;
        // The stream number is left at its default, which is why the expected section has number
        // 0.
        b.streams = {m};
        // Comparing the whole tail also catches lines from a decoder that should not have run.
        const std::string tail = StreamPart(ReportOf(b));
        // The MIME type line shows the type as read.
        EXPECT_TRUE(rmwriter::SameText(Section(0, c.mime) + c.decoderLines + "\r\n\r\n", tail));
    }
}

// Calls ReadHeader itself, because ReportOf has no way to pass settings.
TEST(HeaderReport, FrameRateUsesTheDecimalSeparatorGiven) {
    RmBuilder b;
    rmwriter::MdprFields m;
    m.mimeType = "video/x-pn-realvideo";
    // 12 and 128 make 12.5, a rate with a fraction; a whole rate such as 30 would print no
    // separator.
    m.typeSpecific = rmwriter::VideoBlock(320, 240, 12, 128);
    b.streams = {m};
    rmwriter::TempDir dir;
    const std::string path = b.WriteTo(dir / "v.rm").string();
    realmedia::ReportSettings settings;
    settings.decimalSeparator = ",";
    settings.caption = "Caption under test";
    realmedia::ScanParams params;
    std::string report;
    realmedia::ReadHeader(realmedia::Input::Open(path), 0, report, params, settings);
    // Searching backwards from position 0 can only match at the start, so the caption must come
    // before everything else.
    EXPECT_EQ(report.rfind("Caption under test\r\n\r\n", 0), 0u);
    EXPECT_NE(report.find("\r\nFrame rate : 12,5 fps\r\n"), std::string::npos);
}

} // namespace
