// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-report --repair, run through a shell as a user would.
#include "tests/app/ToolRun.h"
#include "tests/integrity/CheckTestSupport.h"
#include "tests/repair/CopyLayout.h"
#include "tests/repair/ProbeErrors.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::Quoted;
using apptest::RunTool;
using rmwriter::RmBuilder;
using rmwriter::TempDir;

// Standard output and error of a shell command run in dir.
std::string Shell(const TempDir& dir, const std::string& command) {
    // The parentheses put the whole command under 2>&1, so errors are caught along with the
    // output. The exit status from pclose is not kept; a caller that needs it has the command
    // print it, as with echo status $?.
    std::string out;
    FILE* pipe =
        ::popen(("cd " + Quoted(dir.Path().string()) + " && (" + command + ") 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[4096];
    // fread returns 0 at the end of the pipe, which ends the loop. The returned count, not a NUL,
    // says how much of the buffer is filled.
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, got);
    }
    ::pclose(pipe);
    return out;
}

// Gives each test a folder of its own with three inputs: whole.rm needs no repair, cut.rm ends
// after 20 of its 90 packets, and header.rm ends inside its header. The tool runs in m_dir, so
// paths in arguments and messages are relative to it.
class KorvaneReportRepair : public ::testing::Test {
protected:
    void SetUp() override {
        const RmBuilder whole = integrity_test::Clip(); // 90 packets, indexed
        whole.WriteTo(m_dir / "whole.rm");
        RmBuilder cut = whole;
        // Packets count from 0, so cutting at the start of packet 20 keeps packets 0 to 19 whole
        // and loses the index that followed the data.
        cut.truncateAt = whole.PacketOffsets()[20];
        // Kept in memory so that tests can show the original unchanged and write the same bytes
        // elsewhere.
        m_cut = cut.Build();
        rmwriter::WriteFileBytes(m_dir / "cut.rm", m_cut);
        m_cutAt = std::to_string(*cut.truncateAt);
        RmBuilder header = whole;
        // PROP starts at 18, so 30 - 18 = 12 of its 50 bytes remain, the figures the message must
        // give.
        header.truncateAt = 30; // inside PROP
        header.WriteTo(m_dir / "header.rm");
    }

    TempDir m_dir;
    std::string m_cut;
    // The offset of the cut in decimal, as the messages print it; the index of the repaired copy
    // starts there.
    std::string m_cutAt;
};

TEST_F(KorvaneReportRepair, WritesACopyOfEachDamagedFileAndSaysWhy) {
    // Three outcomes in one run: nothing to do, repaired, impossible. The last sets the status to
    // 3, but it is a result and not a read failure, so it stands in the output and standard error
    // stays empty.
    const auto run = RunTool(m_dir, "--repair out whole.rm cut.rm header.rm");
    EXPECT_EQ(run.status, 3) << "a damaged file could not be repaired";
    EXPECT_EQ(run.err, "");
    // The cut file plays to 600 ms; a video packet every 40 ms.
    EXPECT_EQ(run.out,
              "whole.rm: nothing to repair (ok)\n"
              "cut.rm: repaired -> out/cut.rm: kept 20 of 90 packets, dropped 0 damaged ranges "
              "(0 bytes), index rebuilt (2 streams, 2 entries), duration 3000 -> 640 ms; check of "
              "the copy: ok\n"
              // The copy drops the 70 packets after the cut: its counts, offsets and durations
              // follow the 20 it keeps.
              "  changed PROP num_packets at 44: 90 -> 20\n"
              "  changed PROP duration at 48: 3000 -> 640\n"
              "  changed PROP index_offset at 56: 26952 -> " +
                  m_cutAt +
                  "\n"
                  "  changed MDPR stream 0 duration at 122: 61000 -> 800\n"
                  "  changed MDPR stream 1 duration at 278: 60960 -> 640\n"
                  "  changed DATA size at 358: 26598 -> 5858\n"
                  "  changed DATA num_packets at 364: 90 -> 20\n"
                  "  changed INDX stream 0 entries at " +
                  m_cutAt + ": none -> 1\n  changed INDX stream 1 entries at " +
                  std::to_string(std::stoul(m_cutAt) + 34) +
                  ": none -> 1\n"
                  "  error truncated at " +
                  m_cutAt + ": the file ends after a whole packet, at offset " + m_cutAt +
                  ": 20 of 90 packets present, playable to 00:00:00.600\n"
                  "header.rm: cannot repair: the file ends inside the PROP chunk at offset 18: 12 "
                  "of its 50 bytes are present\n"
                  "  error header-truncated at 18: the file ends inside the PROP chunk at offset "
                  "18: 12 of its 50 bytes are present\n");
    // Directory order is unspecified, so the names go into a set. It must hold the one copy and
    // nothing else, not even a temporary file.
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(m_dir / "out")) {
        written.insert(entry.path().filename().string());
    }
    EXPECT_EQ(written, std::set<std::string>{"cut.rm"});
    EXPECT_EQ(rmwriter::ReadFileBytes(m_dir / "cut.rm"), m_cut);

    // Again: the copy is there, and stays as it is.
    const std::string copy = rmwriter::ReadFileBytes(m_dir / "out" / "cut.rm");
    // A second run must refuse to overwrite. That is a file error, so it gives status 1 and a line
    // on standard error, with no line in the output.
    const auto again = RunTool(m_dir, "--repair out cut.rm");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err,
              "korvane-report: cut.rm: File error: \"out/cut.rm\" exists; it is left as it is\n");
    EXPECT_EQ(rmwriter::ReadFileBytes(m_dir / "out" / "cut.rm"), copy);
    // Into its own folder: the copy would be the original.
    const auto own = RunTool(m_dir, "--repair . cut.rm");
    EXPECT_EQ(own.status, 1);
    // "./cut.rm" and "cut.rm" differ as strings, so the tool has to notice that both name one
    // file.
    EXPECT_NE(own.err.find("\"./cut.rm\" is \"cut.rm\" itself"), std::string::npos) << own.err;
    EXPECT_EQ(rmwriter::ReadFileBytes(m_dir / "cut.rm"), m_cut);
}

// A folder that the run made for its copies and left empty is gone afterwards; one that was
// there before stays.
TEST_F(KorvaneReportRepair, AFolderTheRunMadeAndLeftEmptyIsRemoved) {
    // Two levels are made here, and removing the inner one is not enough: the check is on the
    // outer folder.
    const auto made = RunTool(m_dir, "--repair made/deeper header.rm");
    EXPECT_EQ(made.status, 3);
    EXPECT_FALSE(fs::exists(m_dir / "made")) << "an empty folder of the run's own is left";
    fs::create_directory(m_dir / "there");
    // This folder is empty after the run as well, since header.rm gives no copy; what differs is
    // that the run did not make it.
    const auto there = RunTool(m_dir, "--repair there header.rm");
    EXPECT_EQ(there.status, 3);
    EXPECT_TRUE(fs::is_directory(m_dir / "there"));
}

// Counts of one read as such: one stream, one index entry, one damaged range.
TEST_F(KorvaneReportRepair, CountsOfOneAreSingular) {
    RmBuilder one = RmBuilder::AudioAndVideo();
    // With the first stream gone the remaining one keeps its number 1, which the packets below
    // use.
    one.streams.erase(one.streams.begin());
    // Timestamps 0 to 360 in steps of 40 make 10 packets.
    for (std::int32_t t = 0; t < 400; t += 40) {
        one.packets.push_back({1, t, 300, std::nullopt, 0, std::nullopt});
    }
    one.AddIndex();
    std::string bytes = one.Build();
    // The stream number follows a 16-bit version and a 16-bit length in the packet head, so it
    // begins at byte 4. Changing its high byte names a stream the file does not have, which
    // damages this one packet.
    bytes[one.PacketOffsets()[5] + 4] = '\x07'; // the stream number of one packet: 1 -> 0x0701
    rmwriter::WriteFileBytes(m_dir / "one.rm", bytes);
    const auto run = RunTool(m_dir, "--repair out one.rm");
    // The opening bracket is part of the search, so "ranges (" cannot match. Ten packets less the
    // damaged one leave 9.
    EXPECT_NE(run.out.find(": kept 9 of 10 packets, dropped 1 damaged range ("), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("index rebuilt (1 stream, 1 entry)"), std::string::npos) << run.out;
}

TEST_F(KorvaneReportRepair, JsonHasTheCheckAndTheRepair) {
    const std::string validate = Quoted(KORVANE_VALIDATE_JSON) + " " + Quoted(KORVANE_SCHEMA);
    // This run writes to out1 and the next to out2, because a copy that exists is refused. The
    // status is the validator's, as the last command of the pipeline.
    const auto valid = RunTool(
        m_dir, "--repair out1 --format json whole.rm cut.rm header.rm | python3 " + validate);
    EXPECT_EQ(valid.status, 0) << valid.out;

    // Three jobs for three files: the lines must still come in the order of the arguments, on
    // which the indices below rely.
    const auto run =
        RunTool(m_dir, "--repair out2 --format json --jobs 3 whole.rm cut.rm header.rm");
    EXPECT_EQ(run.status, 3);
    std::istringstream lines(run.out);
    std::vector<QJsonObject> objects;
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    ASSERT_EQ(objects.size(), 3u);
    // An absent member gives an empty object, so a comparison of a value inside it fails without a
    // crash.
    const auto member = [](const QJsonObject& object, const char* name) {
        return object[QLatin1String(name)].toObject();
    };
    EXPECT_EQ(member(objects[0], "repair")["outcome"], "nothing-to-repair");
    // The member has to be there as null; an absent one would be undefined, for which isNull is
    // false.
    EXPECT_TRUE(member(objects[0], "repair")["written"].isNull());
    const QJsonObject repaired = member(objects[1], "repair");
    EXPECT_EQ(member(objects[1], "check")["verdict"], "damaged");
    EXPECT_EQ(repaired["outcome"], "repaired");
    EXPECT_EQ(repaired["written"], "out2/cut.rm");
    EXPECT_EQ(repaired["packets_kept"], 20);
    // The packets lost with the tail, 90 - 20. The "dropped 0 damaged ranges" of the text mode
    // counts ranges, of which this file has none.
    EXPECT_EQ(repaired["packets_dropped"], 70);
    EXPECT_EQ(repaired["index_entries"], 2);
    EXPECT_EQ(member(repaired, "duration_ms")["before"], 3000);
    EXPECT_EQ(member(repaired, "duration_ms")["after"], 640);
    EXPECT_EQ(member(repaired, "check_after")["verdict"], "ok");
    const QJsonArray changes = repaired["changes"].toArray();
    // The same nine changes as in the text mode, by rising offset: three in PROP, two in MDPR, two
    // in DATA and two in INDX.
    ASSERT_EQ(changes.size(), 9);
    EXPECT_EQ(changes[0].toObject(), (QJsonObject{{"chunk", "PROP"},
                                                  {"stream", QJsonValue::Null},
                                                  {"field", "num_packets"},
                                                  {"offset", 44},
                                                  {"before", 90},
                                                  {"after", 20}}));
    // Stream 0 is written as a number, in contrast to the null of a PROP field, which belongs to
    // no stream.
    EXPECT_EQ(changes[3].toObject()["stream"], 0);
    // The cut file had no index, so "before" is null and not 0.
    EXPECT_EQ(changes[8].toObject(), (QJsonObject{{"chunk", "INDX"},
                                                  {"stream", 1},
                                                  {"field", "entries"},
                                                  {"offset", std::stoi(m_cutAt) + 34},
                                                  {"before", QJsonValue::Null},
                                                  {"after", 1}}));
    EXPECT_TRUE(member(objects[0], "repair")["changes"].toArray().isEmpty());
    EXPECT_EQ(member(objects[2], "repair")["outcome"], "cannot-repair");
    EXPECT_TRUE(member(objects[2], "repair")["check_after"].isNull());
}

TEST_F(KorvaneReportRepair, FoldersKeepTheirPathsAndCopiesNeverCollide) {
    fs::create_directories(m_dir / "col" / "sub");
    fs::create_directories(m_dir / "other");
    rmwriter::WriteFileBytes(m_dir / "col" / "sub" / "cut.rm", m_cut);
    rmwriter::WriteFileBytes(m_dir / "other" / "cut.rm", m_cut);
    // For a folder argument the path below it is kept, so col/sub/cut.rm goes to out/sub/cut.rm; a
    // file named by itself goes straight into out.
    const auto run = RunTool(m_dir, "--repair out --jobs 4 col other/cut.rm");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(m_dir / "out" / "sub" / "cut.rm"));
    EXPECT_TRUE(fs::is_regular_file(m_dir / "out" / "cut.rm"));
    // other/cut.rm and col/sub/cut.rm name different copies; a second other/cut.rm does not.
    const auto twice = RunTool(m_dir, "--repair out2 --jobs 4 other/cut.rm col/../other/cut.rm");
    // Two spellings of one file lead to one copy name. The first argument gets it, even with four
    // jobs, and the second fails with a message that names the first.
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("col/../other/cut.rm: File error: its copy would be \"cut.rm\" in "
                             "\"out2\", the copy of \"other/cut.rm\" before it"),
              std::string::npos)
        << twice.err;
    EXPECT_TRUE(fs::is_regular_file(m_dir / "out2" / "cut.rm"));
}

// A run killed while it wrote leaves its temporary file: never taken for media by a folder walk,
// named by a later run that writes into its folder, and removed by --repair once the process
// that wrote it has ended. A live process's file and one of an older name stay.
TEST_F(KorvaneReportRepair, StaleTemporaryFilesAreNamedAndRemovedNeverTakenForMedia) {
    // A child that ends at once supplies a process number that was real and is no longer alive. It
    // leaves by _exit, which skips the exit handlers and unwritten buffers it inherited from the
    // test process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    // Checked before the wait, since waitpid with the -1 of a failed fork would wait for any
    // child. The wait itself matters: until it is reaped, an ended child still holds its process
    // number.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // The name carries the writer's process number, by which a later run can tell an ended writer
    // from a live one. The test's own process serves as the live one; the older form has no such
    // number to look up.
    const std::string ended = ".korvane-" + std::to_string(child) + "-123456.tmp";
    const std::string live = ".korvane-" + std::to_string(::getpid()) + "-654321.tmp";
    const std::string older = ".korvane-111111.tmp";
    fs::create_directories(m_dir / "col");
    fs::create_directories(m_dir / "out");
    rmwriter::WriteFileBytes(m_dir / "col" / "cut.rm", m_cut);
    // The bytes are those of cut.rm, which the walk does read, so these files have to be passed
    // over by their names and not by their content.
    for (const std::string& name : {ended, live, older}) {
        rmwriter::WriteFileBytes(m_dir / "col" / name, m_cut); // a cut copy, as a kill leaves it
        rmwriter::WriteFileBytes(m_dir / "out" / name, m_cut);
    }

    const auto check = RunTool(m_dir, "--check col");
    EXPECT_EQ(check.out.find(".korvane-"), std::string::npos) << check.out;
    EXPECT_EQ(check.err, "");

    const auto repair = RunTool(m_dir, "--repair out col");
    EXPECT_EQ(repair.status, 0) << repair.err;
    EXPECT_EQ(repair.out.find(".korvane-"), std::string::npos) << repair.out;
    // The run writes into out, so that is where it clears up; the file of the same name in col
    // stays for the --save step below.
    EXPECT_NE(repair.err.find("removed the stale temporary file \"out/" + ended + "\""),
              std::string::npos)
        << repair.err;
    EXPECT_NE(repair.err.find("stale temporary file \"out/" + older + "\" (left by an earlier"),
              std::string::npos)
        << repair.err;
    // The writer of this file is still running and might need it, so it is neither removed nor
    // mentioned.
    EXPECT_EQ(repair.err.find(live), std::string::npos) << repair.err;
    EXPECT_FALSE(fs::exists(m_dir / "out" / ended));
    EXPECT_TRUE(fs::exists(m_dir / "out" / live));
    EXPECT_TRUE(fs::exists(m_dir / "out" / older));
    EXPECT_TRUE(fs::is_regular_file(m_dir / "out" / "cut.rm"));

    // --save names what it finds beside the files it writes, and removes nothing.
    const auto save = RunTool(m_dir, "--save col/cut.rm");
    EXPECT_NE(save.err.find("stale temporary file \"col/" + ended + "\" (its process, " +
                            std::to_string(child) + ", has ended)"),
              std::string::npos)
        << save.err;
    EXPECT_TRUE(fs::exists(m_dir / "col" / ended));
}

// --repair --decode: each heading holds its own file's findings. The original's container
// findings stand under its line; the copy's decoding, under "check of the copy". An original
// without a copy has its decoding under its own line.
TEST(KorvaneReportRepairDecode, EachHeadingHoldsItsOwnFilesFindings) {
    TempDir dir;
    const std::string sample = rmwriter::ReadFileBytes(KORVANE_SAMPLE_FILE);
    std::string holed = sample; // a zero-filled stretch, as a partial download has
    // 20000 zero bytes from offset 300000. They are expected to show as bad packets in the
    // original and, since the lost data does not come back, as decode errors in the copy.
    std::fill(holed.begin() + 300000, holed.begin() + 320000, '\0');
    rmwriter::WriteFileBytes(dir / "holed.rm", holed);
    // A payload overwritten in a copy with an index, whose packet heads are sound: nothing for
    // a copy to mend.
    ASSERT_EQ(RunTool(dir, "--repair indexed " + Quoted(KORVANE_SAMPLE_FILE)).status, 0);
    std::string scribbled = rmwriter::ReadFileBytes(dir / "indexed" / "korvane-sample.rmvb");
    // Shows that bytes 1000 to 300064 equal the sample's, as 1000 + 299064 = 300064. The 64 bytes
    // overwritten next, from 300000, are thus the sample's packet data at the same offsets.
    ASSERT_EQ(scribbled.compare(1000, 299064, sample, 1000, 299064), 0); // the same packets
    std::fill(scribbled.begin() + 300000, scribbled.begin() + 300064, '\xff');
    rmwriter::WriteFileBytes(dir / "scribbled.rm", scribbled);

    // A copy is written, yet the status is 3, because the check of that copy ends in "damaged".
    const apptest::ToolRun copied = RunTool(dir, "--repair copies --decode holed.rm");
    EXPECT_EQ(copied.status, 3) << copied.err;
    std::vector<std::string> lines;
    std::istringstream in(copied.out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // This heading splits the output in two: lines before it belong to the original, lines after
    // it to the copy. Without it the searches below would have no boundary, so its absence is
    // fatal.
    const auto section = std::find(lines.begin(), lines.end(), "  check of the copy: damaged");
    ASSERT_NE(section, lines.end()) << copied.out;
    // Matches the start of a line, so the indent counts: findings of the original have two spaces,
    // those under the copy's heading four. A finding with the right words under the wrong heading
    // therefore fails.
    const auto has = [](auto from, auto to, const std::string& text) {
        return std::any_of(from, to, [&](const std::string& l) { return l.rfind(text, 0) == 0; });
    };
    EXPECT_TRUE(has(lines.begin(), section, "  error bad-packet at ")) << copied.out;
    EXPECT_FALSE(has(lines.begin(), section, "  error decode-error")) << copied.out;
    EXPECT_TRUE(has(section, lines.end(), "    error decode-error at ")) << copied.out;
    EXPECT_TRUE(has(section, lines.end(), "    decoded stream 0 (rv20): ")) << copied.out;
    EXPECT_FALSE(has(section, lines.end(), "    error bad-packet")) << copied.out;

    // No copy is made here, so the decoding is that of the original, and its findings keep the
    // indent of two spaces.
    const apptest::ToolRun kept = RunTool(dir, "--repair copies --decode scribbled.rm");
    EXPECT_EQ(kept.status, 3) << kept.err;
    // rfind with position 0 can match at the very start alone, so it tests what the output begins
    // with.
    EXPECT_EQ(kept.out.rfind("scribbled.rm: nothing to repair (damaged)\n", 0), 0U) << kept.out;
    EXPECT_NE(kept.out.find("\n  error decode-error at "), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("\n  decoded stream 0 (rv20): "), std::string::npos) << kept.out;
    EXPECT_EQ(kept.out.find("check of the copy"), std::string::npos) << kept.out;
}

TEST_F(KorvaneReportRepair, UsageErrors) {
    // --repair needs a folder name and goes neither with these other modes nor with csv. The shell
    // passes '' on as an empty argument.
    for (const char* arguments :
         {"--repair '' cut.rm", "--repair out --check cut.rm", "--repair out --header cut.rm",
          "--repair out --save cut.rm", "--repair out --plot p.png cut.rm",
          "--repair out --format csv cut.rm"}) {
        const auto run = RunTool(m_dir, arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
    }
    // The command line is refused before the folder for the copies is made.
    EXPECT_FALSE(fs::exists(m_dir / "out"));
}

// A full disk: the copy fails, nothing is left in the folder, the status says so.
TEST_F(KorvaneReportRepair, AFullDiskLeavesNothingBehind) {
    // Tries the same namespaces first: a system may forbid ordinary users to make them, and then
    // the test is skipped, not failed.
    if (std::system("unshare -rm true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no mount namespace for a small file system";
    }
    // 60000 / 40 + 1 = 1501 video packets of 1000 bytes are far more than the 64k file system can
    // take.
    RmBuilder big = apptest::PacketFile(60000); // about 2 MB, no index
    big.WriteTo(m_dir / "big.rm");
    fs::create_directory(m_dir / "small");
    // The mount exists inside the unshared namespace and goes away with it, so ls has to run in
    // the same sh. The single quotes leave $? to that inner shell, where it is the tool's status.
    const std::string out =
        Shell(m_dir, "unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs small && " +
                         std::string(KORVANE_REPORT_EXE) +
                         " --repair small big.rm; echo status $?; ls -A small'");
    EXPECT_NE(out.find("big.rm: File error: cannot write \"small/big.rm\": No space left on "
                       "device\nstatus 1\n"),
              std::string::npos)
        << out;
    // ls -A runs after the status is printed and shows hidden names too, so a partial copy or a
    // .korvane- temporary file would appear as text after this line.
    EXPECT_EQ(out.substr(out.find("status 1\n")), "status 1\n") << "small is empty";
}

// The samples: check, repair, check again; ffprobe reads every copy as well as its original.
TEST(KorvaneReportRepairSamples, CopiesOfTheSamplesAreWholeAndPlay) {
    ASSERT_TRUE(fs::is_directory(KORVANE_SAMPLES_DIR)) << KORVANE_SAMPLES_DIR;
    TempDir dir;
    // Read before the run, both to show the samples unchanged by it and to serve as the originals
    // the copies are compared with.
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(KORVANE_SAMPLES_DIR)) {
        before[entry.path().filename().string()] = rmwriter::ReadFileBytes(entry.path());
    }
    const auto repaired = RunTool(dir, "--repair out --format json " + Quoted(KORVANE_SAMPLES_DIR));
    EXPECT_EQ(repaired.status, 3) << "the header-only sample cannot be repaired";
    for (const auto& [name, bytes] : before) {
        EXPECT_EQ(rmwriter::ReadFileBytes(fs::path(KORVANE_SAMPLES_DIR) / name), bytes) << name;
    }
    // Each copy is its original but for the fields its changes list.
    std::istringstream repairs(repaired.out);
    for (std::string line; std::getline(repairs, line);) {
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        const QJsonObject repair = object["repair"].toObject();
        if (repair["outcome"] != "repaired") {
            continue;
        }
        // Copy and original share this file name, which is the key into before.
        const std::string name =
            fs::path(object["file"].toString().toStdString()).filename().string();
        SCOPED_TRACE(name);
        std::vector<realmedia::FieldChange> changes;
        for (const auto& item : repair["changes"].toArray()) {
            const QJsonObject c = item.toObject();
            const auto number = [&c](const char* key) -> std::optional<std::int64_t> {
                // Null becomes nullopt and not 0, which keeps a value that did not exist apart
                // from a count of none.
                const QJsonValue v = c[QLatin1String(key)];
                return v.isNull() ? std::nullopt : std::optional<std::int64_t>(v.toInteger());
            };
            const std::string chunk = c["chunk"].toString().toStdString();
            // An index chunk takes 20 bytes for its head and 14 for each entry, so a new one with
            // a single entry accounts for 34 changed bytes.
            const std::uint64_t width =
                chunk == "INDX" ? 20 + 14 * static_cast<std::uint64_t>(number("after").value_or(0))
                                : 4; // every header field a copy changes is 32 bits wide
            changes.push_back({chunk,
                               c["stream"].isNull()
                                   ? std::nullopt
                                   : std::optional<std::uint16_t>(c["stream"].toInt()),
                               c["field"].toString().toStdString(),
                               static_cast<std::uint64_t>(c["offset"].toInteger()), width,
                               number("before"), number("after")});
        }
        const std::string copy =
            rmwriter::ReadFileBytes(dir / repair["written"].toString().toStdString());
        // Steps from chunk to chunk by the size at byte 4 until it meets the DATA id. A step is at
        // least 8, the length of id and size, so that a size of 0 cannot stall the loop. If there
        // is no DATA chunk, data ends up too near the end, or past it, to read another head.
        std::size_t data = 0;
        while (data + 8 <= copy.size() && copy.compare(data, 4, "DATA") != 0) {
            data += std::max<std::size_t>(repair_test::Be32(copy, data + 4), 8);
        }
        repair_test::ExpectOnlyListedChanges(before[name], copy, data, changes);
    }
    // Every file without an index gets a copy; not one cut inside its first packet, which
    // would play nothing.
    for (const char* name : {"ffmpeg_rv20_ac3_10s.rm", "filetype_fixture-realmedia-audio.rm",
                             "filetype_fixture-realmedia-video.rm", "ums_audio-realmedia.ra"}) {
        // Tied to the sample being there: the copy must exist if the sample does, and must not if
        // it does not.
        EXPECT_EQ(fs::is_regular_file(dir / "out" / name), before.count(name) == 1) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "mimetype_rmvb.rmvb"));
    const auto check = RunTool(dir, "--check --format json out");
    std::istringstream lines(check.out);
    int files = 0;
    for (std::string line; std::getline(lines, line); ++files) {
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        for (const auto& item : object["check"].toObject()["findings"].toArray()) {
            const QJsonObject finding = item.toObject();
            const QString code = finding["code"].toString();
            // A copy may keep findings that repair does not mend, but above "info" there may be
            // none about a truncated file, bad packets, packet counts, the data size or the index,
            // for these are what it puts right.
            EXPECT_TRUE(finding["severity"] == "info" ||
                        (code != "truncated" && code != "bad-packet" && code != "packet-count" &&
                         code != "data-size" && !code.startsWith("index-")))
                << object["file"].toString().toStdString() << ": " << code.toStdString();
        }
    }
    // With no output the loop would check nothing and pass; this demands a line for at least four
    // copies.
    EXPECT_GE(files, 4);

    // The skip comes this late so that the checks above count even on a machine without ffprobe.
    if (std::system("ffprobe -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no ffprobe";
    }
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
        const std::string name = entry.path().filename().string();
        const std::set<std::string> original =
            *repair_test::ProbeErrors(fs::path(KORVANE_SAMPLES_DIR) / name);
        const std::set<std::string> copy = *repair_test::ProbeErrors(entry.path());
        // The errors of the copy have to be among those of its original: fewer are fine, a new one
        // is not.
        for (const std::string& error : copy) {
            EXPECT_EQ(original.count(error), 1u) << name << ": " << error;
        }
    }
}

} // namespace
