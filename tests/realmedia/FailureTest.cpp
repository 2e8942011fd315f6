// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeaderTestSupport.h"
#include "realmedia/Error.h"
#include "realmedia/ReadHeader.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

using realmedia::ErrorKind;
using realmedia::ScanParams;
using rmwriter::RmBuilder;

// Feeds ReadHeader with paths it must refuse and with damaged files it must still read. A refused
// file has to give the right kind of error and leave the report alone, while ScanParams may
// already have been written, depending on how far the reading got. A damaged file gives what could
// be read, with zeros or empty text for the rest. These five distinct values are the state before
// a failing call, and Same tells whether the call changed them.
const ScanParams kBefore{111, 222, 333, 444, 555};

// Compares field by field; a field added to ScanParams has to be added here too, or a change to it
// goes unnoticed.
bool Same(const ScanParams& a, const ScanParams& b) {
    return a.firstPacketPos == b.firstPacketPos && a.videoStream == b.videoStream &&
           a.packetCount == b.packetCount && a.videoAvgBitrate == b.videoAvgBitrate &&
           a.durationMs == b.durationMs;
}

// makePath may create the file before it returns the path, and the path need not lead to a
// readable file.
struct ErrorCase {
    const char* name;
    std::function<std::string(const rmwriter::TempDir&)> makePath;
    ErrorKind kind;
    bool paramsUntouched; // the error came before anything was stored
};

TEST(ReadHeaderFailures, ErrorsLeaveTheReportAsItWas) {
    const ErrorCase cases[] = {
        {"missing file", [](const rmwriter::TempDir& d) { return (d / "missing.rm").string(); },
         ErrorKind::FileError, true},
        {"a directory", [](const rmwriter::TempDir& d) { return d.Path().string(); },
         ErrorKind::FileError, true},
        {"a FIFO without a writer: refused, not waited on",
         [](const rmwriter::TempDir& d) {
             // Opening a FIFO for reading normally blocks until a writer comes, so a reader that
             // did not refuse it would hang this test instead of failing it.
             const std::string fifo = (d / "fifo").string();
             ::mkfifo(fifo.c_str(), 0600);
             return fifo;
         },
         ErrorKind::FileError, true},
        {"negative title length",
         [](const rmwriter::TempDir& d) {
             RmBuilder b = RmBuilder::AudioAndVideo();
             // Sets only the length field; the title itself stays as it was.
             b.cont->titleLen = -1;
             return b.WriteTo(d / "negative.rm").string();
         },
         ErrorKind::InvalidArgument, true},
        {"negative type-specific length",
         [](const rmwriter::TempDir& d) {
             RmBuilder b = RmBuilder::AudioAndVideo();
             b.streams[1].typeSpecificLen = -2;
             return b.WriteTo(d / "negative.rm").string();
         },
         ErrorKind::InvalidArgument, true},
        {"video width above 32767: the decoder fails after the params are stored",
         [](const rmwriter::TempDir& d) {
             RmBuilder b = RmBuilder::AudioAndVideo();
             // 40000 does not fit in a signed 16-bit number, whose limit is 32767. The width is
             // decoded only after ScanParams is filled.
             b.streams[1].typeSpecific = rmwriter::VideoBlock(40000, 240, 25, 0);
             return b.WriteTo(d / "wide.rm").string();
         },
         ErrorKind::Overflow, false},
        {"file-info property count above 32767",
         [](const rmwriter::TempDir& d) {
             RmBuilder b = RmBuilder::AudioAndVideo();
             rmwriter::MdprFields info;
             info.mimeType = "logical-fileinfo";
             // The property count is the third 32-bit value of the block. The stream is added
             // behind audio and video and so takes the third slot.
             info.typeSpecific = rmwriter::ByteWriter().BE32(0).BE32(0).BE32(40000).Bytes();
             b.streams.push_back(info);
             return b.WriteTo(d / "info.rm").string();
         },
         ErrorKind::Overflow, false},
    };
    rmwriter::TempDir dir;
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.makePath(dir);
        ScanParams params = kBefore;
        std::string report = "earlier report";
        try {
            realmedia::ReadHeader(realmedia::Input::Open(path), 0, report, params);
            ADD_FAILURE() << "no error";
        } catch (const realmedia::Error& error) {
            EXPECT_EQ(error.Kind(), c.kind) << error.what();
        }
        EXPECT_EQ(report, "earlier report");
        // Works in both directions: where the flag is false, at least one field must have changed.
        EXPECT_EQ(Same(params, kBefore), c.paramsUntouched);
    }
}

// The records passed to check come from ReadChunks and the report from ReadHeader, both over the
// same file.
struct TolerantCase {
    const char* name;
    std::function<std::string()> bytes;
    std::function<void(const realmedia::HeaderChunks&, const std::string& report)> check;
};

TEST(ReadHeaderFailures, DamagedFilesAreReadWithoutError) {
    const RmBuilder full = RmBuilder::AudioAndVideo();
    const TolerantCase cases[] = {
        {"empty file", [] { return std::string(); },
         [](const realmedia::HeaderChunks& h, const std::string& report) {
             EXPECT_EQ(h.prop.numStreams, 0);
             EXPECT_EQ(h.prop.dataOffset, 0);
             EXPECT_NE(report.find("\r\nNumber of streams : 0\r\n"), std::string::npos);
         }},
        {"cut inside PROP",
         [&] {
             RmBuilder b = full;
             // PROP starts at 18, and its first 30 bytes are the 10 of the chunk head and five
             // 32-bit fields, so duration is the first one missing.
             b.truncateAt = 18 + 30; // after numPackets
             return b.Build();
         },
         [](const realmedia::HeaderChunks& h, const std::string&) {
             EXPECT_EQ(h.prop.maxBitRate, 450000);
             EXPECT_EQ(h.prop.duration, 0);
             EXPECT_EQ(h.prop.numStreams, 0);
         }},
        {"cut inside the title",
         [&] {
             RmBuilder b = full;
             b.cont->title = "A long title";
             // CONT starts at 68, behind 18 bytes of file header and 50 of PROP. Identifier, size,
             // version and title length come before the text, which is cut after "A long".
             b.truncateAt = 68 + 4 + 4 + 2 + 2 + 6; // six bytes of the title
             return b.Build();
         },
         [](const realmedia::HeaderChunks& h, const std::string& report) {
             EXPECT_EQ(h.cont.title, "A long");
             EXPECT_EQ(h.slots[0].streamNumber, 0);
             EXPECT_EQ(h.slots[0].mimeType, "");
             EXPECT_NE(report.find("\r\nTitle : A long\r\nAuthor : n/a\r\n"), std::string::npos);
         }},
        {"cut inside the second MDPR",
         [&] {
             RmBuilder b = full;
             b.streams[0].streamNumber = 5;
             b.streams[1].streamNumber = 6;
             // The whole file is built first to find the offsets. They also hold for the cut file,
             // since truncating removes only the tail.
             const std::string bytes = b.Build();
             const std::size_t first = bytes.find("MDPR", 68);
             // Starts four bytes on, or the search would find the first MDPR again.
             const std::size_t second = bytes.find("MDPR", first + 4);
             // Up to maxBitRate: identifier, size, version, stream number, maxBitRate.
             b.truncateAt = second + 4 + 4 + 2 + 2 + 4;
             return b.Build();
         },
         [](const realmedia::HeaderChunks& h, const std::string& report) {
             EXPECT_EQ(h.slots[0].mimeType, "audio/x-pn-realaudio");
             EXPECT_EQ(h.slots[1].streamNumber, 6);
             EXPECT_EQ(h.slots[1].maxBitRate, 400000);
             EXPECT_EQ(h.slots[1].avgBitRate, 0);
             EXPECT_EQ(h.slots[1].mimeType, "");
             EXPECT_NE(report.find("\r\nStream number : 6\r\n"), std::string::npos);
         }},
        {"type-specific length far beyond the end",
         [&] {
             RmBuilder b = full;
             // The largest positive 32-bit length: unlike a negative one it is no error, and the
             // block is just as long as the file allows.
             b.streams[1].typeSpecificLen = 0x7FFFFFFF;
             return b.Build();
         },
         [](const realmedia::HeaderChunks& h, const std::string&) {
             // What is left of the file, never the announced two gigabytes.
             EXPECT_LT(h.slots[1].typeSpecificData.size(), 200u);
             // rfind with position 4 looks at offset 4 and before it, so the result 4 means the
             // identifier comes right after the first four bytes.
             EXPECT_EQ(h.slots[1].typeSpecificData.rfind("VIDO", 4), 4u);
         }},
        {"not a RealMedia file",
         [] { return std::string("rtsp://example.org/stream.rm\r\n") + std::string(100, 'A'); },
         [](const realmedia::HeaderChunks& h, const std::string& report) {
             // The text takes 30 bytes, so the fields behind it are read from the run of A's: two
             // of them are 0x4141, or 16705.
             EXPECT_EQ(h.prop.numStreams, 0x4141);
             EXPECT_NE(report.find("\r\nNumber of streams : 16705\r\n"), std::string::npos);
             EXPECT_NE(report.find("\r\nFlags : 16705\r\nDownload allowed : no\r\n"
                                   "Record allowed: yes\r\nPerfect play : no\r\n"),
                       std::string::npos);
         }},
    };
    rmwriter::TempDir dir;
    for (const TolerantCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "damaged.rm";
        rmwriter::WriteFileBytes(path, c.bytes());
        ScanParams params;
        std::string report;
        // An exception ends the whole test here, so the cases after it would not run.
        ASSERT_NO_THROW(
            realmedia::ReadHeader(realmedia::Input::Open(path.string()), 0, report, params));
        const realmedia::HeaderChunks chunks = rmwriter::ReadChunks(path);
        // Holds for damaged input as well: an empty file has data offset 0 and gives 19.
        EXPECT_EQ(params.firstPacketPos, chunks.prop.dataOffset + 19);
        c.check(chunks, report);
    }
}

} // namespace
