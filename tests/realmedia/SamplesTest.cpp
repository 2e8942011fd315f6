// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/Error.h"
#include "realmedia/ReadHeader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs ReadHeader over the stored sample files, in two ways. The first test takes whatever the
// folder holds and checks the contract: a report that starts with the banner and names the file,
// or an Error with the report left empty. The second takes a fixed table of files and compares
// durations, bitrates and report lines with values from other tools. A new sample is picked up by
// the first test by itself, but needs a row in the table for its values to be checked.
const fs::path kSamples = KORVANE_SAMPLES_DIR;

// Leaves out folders and the text files kept beside the samples. The extension is compared with
// its case, so a name ending in .TXT would count as a sample.
bool IsSample(const fs::path& path) {
    const std::string ext = path.extension().string();
    return fs::is_regular_file(path) && ext != ".txt" && ext != ".md";
}

TEST(Samples, EveryFileReadsOrGivesAnError) {
    ASSERT_TRUE(fs::is_directory(kSamples)) << kSamples;
    // Counts the files that gave a report. Without the check at the end, an empty folder, or one
    // where each file failed, would pass.
    int read = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(kSamples)) {
        if (!IsSample(entry.path())) {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        realmedia::ScanParams params;
        std::string report;
        try {
            realmedia::ReadHeader(realmedia::Input::Open(entry.path().string()), 0, report, params);
            // Searching backwards from position 0 can match at the very start and nowhere else, so
            // this is a test for a prefix.
            EXPECT_EQ(report.rfind("Korvane v1.1 (https://korvane.example.org)\r\n", 0), 0u);
            EXPECT_NE(report.find("\r\n" + entry.path().string() + "\r\n"), std::string::npos);
            ++read;
        } catch (const realmedia::Error& error) {
            // A failed read must leave no partial report. Only realmedia::Error is accepted;
            // another exception type leaves the test and fails it.
            EXPECT_TRUE(report.empty()) << error.what();
        }
    }
    EXPECT_GT(read, 0);
}

// What MediaInfo or ffprobe reports for these files (FILE.mediainfo.txt, FILE.ffprobe.txt beside
// each).
struct SampleCase {
    const char* file;
    // The duration of the whole file, which can differ from those of its streams: the first sample
    // has 5056 here, but 4960 and 6268 in its stream lines.
    std::int32_t durationMs;
    std::int32_t avgBitrate;        // the file's overall bitrate
    std::int32_t videoAvgBitrate;   // the video stream's, or slot 1's without video
    std::vector<std::string> lines; // report lines, CR LF added
};

TEST(Samples, HeaderValuesAgreeWithMediaInfo) {
    ASSERT_TRUE(fs::is_directory(kSamples)) << kSamples;
    // The blank after the closing bracket in the duration lines is part of the report format, and
    // the comparison needs it.
    const SampleCase cases[] = {
        {"allomani_test.rm",
         5056,
         60000,
         39329,
         {"Title : n/a", "Video resolution : 176x144", "Frame rate : 15 fps",
          "Duration : 4960 ms ( 00:00:04.960 ) ", "Codec name : COOK - 3", "Channels : 1",
          "Frequency : 22050 Hz", "Duration : 6268 ms ( 00:00:06.268 ) "}},
        {"ffmpeg_rv20_ac3_10s.rm",
         10031,
         364000,
         300000,
         {"Title : Demo", "Author : Someone", "Video resolution : 320x240", "Frame rate : 25 fps",
          "Duration : 10000 ms ( 00:00:10.000 ) "}},
        {"filetype_fixture-realmedia-video.rm",
         5616,
         296000,
         200000,
         {"Video resolution : 352x288", "Frame rate : 30 fps",
          "Duration : 5533 ms ( 00:00:05.533 ) "}},
        {"mimetype_rmvb.rmvb",
         5568,
         296000,
         200000,
         {"Video resolution : 560x320", "Frame rate : 30 fps"}},
        {"exiftool_Real.rm",
         95,
         32041,
         32041,
         {"Title : A title", "Author : Phil Harvey", "Copyright : Copyright 2006 Phil Harvey",
          "Comment : A comment", "Duration : 95 ms ( 00:00:00.095 ) ", "Codec name : COOK - 21",
          "Channels : 2", "Frequency : 44100 Hz"}},
        {"mimetype_rmvb_whole.rmvb",
         5568,
         296000,
         200000,
         {"Video resolution : 560x320", "Frame rate : 30 fps", "Codec name : DNET - 1",
          "Channels : 1", "Frequency : 48000 Hz"}},
        {"hachoir_firstrun.rm",
         17066,
         32348,
         32148,
         {"Channels : 1", "Frequency : 44100 Hz", "Duration : 18197 ms ( 00:00:18.197 ) ",
          "MIME type : application/x-pn-realevent", "MIME type : logical-fileinfo"}},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = kSamples / c.file;
        // Records the missing file and goes on, so that one absent sample does not hide the
        // results of the others.
        if (!fs::exists(path)) {
            ADD_FAILURE() << "sample missing";
            continue;
        }
        realmedia::ScanParams params;
        std::string report;
        realmedia::ReadHeader(realmedia::Input::Open(path.string()), 0, report, params);
        EXPECT_EQ(params.durationMs, c.durationMs);
        EXPECT_EQ(params.videoAvgBitrate, c.videoAvgBitrate);
        // The match runs on into the next line, which pins both the complete number and the order
        // of the two lines.
        EXPECT_NE(report.find("\r\nAverage bitrate : " + std::to_string(c.avgBitrate) +
                              " bits/s\r\nMaximum packet size"),
                  std::string::npos);
        for (const std::string& line : c.lines) {
            // The line break on both sides forces a whole-line match: "Channels : 1" must not be
            // satisfied by "Channels : 16".
            EXPECT_NE(report.find("\r\n" + line + "\r\n"), std::string::npos) << line;
        }
    }
}

} // namespace
