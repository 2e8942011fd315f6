// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CheckJson.h"
#include "report/CheckText.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Pins the exact text and JSON that a check report is rendered to. One damaged report is filled in
// by hand, without reading a media file, and rendered by both tests, so a value changed here must
// also change in both expected strings. Reports left at their defaults cover the case with nothing
// found.
integrity::CheckReport Damaged() {
    integrity::CheckReport report;
    report.verdict = integrity::Verdict::Damaged;
    // One finding has an offset and one has none: the text prints "at 6144" for the first and
    // leaves that part out for the second, where the JSON holds null.
    report.findings = {
        {integrity::Code::Truncated, integrity::Severity::Error, 6144,
         "the file ends inside the packet at offset 6144: 20 of 90 packets present, playable to "
         "00:00:00.600"},
        {integrity::Code::IndexMissing, integrity::Severity::Warning, std::nullopt,
         "stream 1 has keyframes but no INDX chunk: the file plays, but seeks slowly or not at "
         "all"},
    };
    report.packetsFound = 20;
    report.packetsDeclared = 90;
    report.playableMs = 600;
    // From 200 ms to 440 ms, at byte offset 3000. The count and total below are set separately and
    // must agree with it: 440 - 200 = 240 ms, which the text shows as 0.24 s.
    report.gaps = {{200, 440, 3000}};
    report.gapCount = 1;
    report.gapMs = 240;
    return report;
}

TEST(CheckText, OneLinePerFileThenOnePerFinding) {
    EXPECT_EQ(report::CheckText("clip.rm", Damaged()),
              "clip.rm: damaged\n"
              "  error truncated at 6144: the file ends inside the packet at offset 6144: 20 of "
              "90 packets present, playable to 00:00:00.600\n"
              "  warning index-missing: stream 1 has keyframes but no INDX chunk: the file "
              "plays, but seeks slowly or not at all\n"
              "  playable to 00:00:00.600, with 1 gap of 0.24 s at 00:00:00.200\n");
    EXPECT_EQ(report::CheckText("a b.rm", integrity::CheckReport{}), "a b.rm: ok\n");
    // A damaged range that runs to the end says nothing of the time: the last line does.
    integrity::CheckReport lost;
    lost.verdict = integrity::Verdict::Damaged;
    lost.findings = {{integrity::Code::BadPacket, integrity::Severity::Error, 6144,
                      "bytes 6144 to 9999 (3856 bytes) are damaged: ...; no sound packet head "
                      "follows"}};
    lost.packetsFound = 20;
    // With no gaps set, the closing line stops after the time and has no "with" part.
    lost.playableMs = 600;
    EXPECT_EQ(report::CheckText("lost.rm", lost),
              "lost.rm: damaged\n"
              "  error bad-packet at 6144: bytes 6144 to 9999 (3856 bytes) are damaged: ...; no "
              "sound packet head follows\n"
              "  playable to 00:00:00.600\n");
}

TEST(CheckJson, TheCheckMember) {
    const QJsonObject check = report::CheckJson(Damaged());
    // QJsonObject keeps its keys sorted, so this string lists them alphabetically whatever order
    // they were inserted in; the findings array keeps the report's order.
    const QByteArray expected =
        R"({"findings":[{"code":"truncated","message":"the file ends inside the packet at offset )"
        R"(6144: 20 of 90 packets present, playable to 00:00:00.600","offset":6144,)"
        R"("severity":"error"},{"code":"index-missing","message":"stream 1 has keyframes but no )"
        R"(INDX chunk: the file plays, but seeks slowly or not at all","offset":null,)"
        R"("severity":"warning"}],"gap_count":1,"gap_ms":240,)"
        R"("gaps":[{"from_ms":200,"offset":3000,"to_ms":440}],"packets_declared":90,)"
        R"("packets_found":20,"playable_ms":600,"plays_to_end":false,"verdict":"damaged"})";
    EXPECT_EQ(QJsonDocument(check).toJson(QJsonDocument::Compact), expected);
    EXPECT_EQ(report::CheckJson(integrity::CheckReport{})["findings"].toArray().size(), 0);
    EXPECT_EQ(report::CheckJson(integrity::CheckReport{})["verdict"].toString(), "ok");
}

} // namespace
