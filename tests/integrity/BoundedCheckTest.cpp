// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/Check.h"
#include "rmwriter/RmWriter.h"
#include "tests/integrity/CheckTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using integrity::Verdict;

// Files that repeat one fault without bound: the check lists a few of each kind, counts the
// rest in one more finding, and never holds more than 200. The same inputs seed the fuzz corpus.
TEST(BoundedCheck, RepeatedFaultsAreCountedNotListed) {
    struct Case {
        const char* name;
        std::string bytes;
        std::map<std::string, int> codes; // how many findings of these codes
        Verdict verdict;
        std::string summary; // in the last finding of the first code
    };
    const std::vector<Case> cases = {
        {"a long INDX chain for an undeclared stream",
         rmwriter::IndexChainFile(1100, 7),
         {{"index-entry", 11}, {"index-offset", 1}},
         Verdict::Warnings,
         "1014 more INDX chunks for streams no MDPR chunk declares"},
        {"many MDPR heads of 10 bytes",
         rmwriter::MdprHeadsFile(2000),
         {{"chunk-size", 11}},
         Verdict::Warnings,
         // Each head's stream number is read from the bytes after it: "MD" of the next head
         // for all but the last, which is followed by the CONT chunk.
         "1988 more MDPR chunks for streams declared before"},
        {"300 streams, packets of the last",
         rmwriter::ManyStreamsFile(300, 50),
         {{"header-layout", 1}},
         Verdict::Ok,
         "300 MDPR chunks declare streams"},
        {"metadata properties that share their children",
         rmwriter::SharedMetadataFile(20, 8),
         {{"metadata", 1}},
         Verdict::Warnings,
         "a sub-property is reached a second time"},
        {"timestamps back in 40 streams",
         rmwriter::BackwardsStreamsFile(40),
         {{"timestamp-backwards", 11}},
         Verdict::Warnings,
         "30 more streams whose timestamps go back"},
        {"timestamps back in 11 streams: one more than are listed",
         rmwriter::BackwardsStreamsFile(11),
         {{"timestamp-backwards", 11}},
         Verdict::Warnings,
         "1 more stream whose timestamps go back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const integrity::CheckReport report = integrity_test::CheckBytes(c.bytes);
        const std::string listing = integrity_test::Listing(report);
        EXPECT_LE(report.findings.size(), 200u);
        EXPECT_EQ(report.verdict, c.verdict) << listing;
        EXPECT_EQ(report.packetsFound, report.packetsDeclared) << listing;
        const std::vector<std::string> codes = integrity_test::Codes(report);
        for (const auto& [code, count] : c.codes) {
            EXPECT_EQ(std::count(codes.begin(), codes.end(), code), count) << code << "\n"
                                                                           << listing;
        }
        const std::string& first = c.codes.begin()->first;
        const auto last = std::find_if(
            report.findings.rbegin(), report.findings.rend(),
            [&](const integrity::Finding& f) { return integrity::CodeName(f.code) == first; });
        ASSERT_NE(last, report.findings.rend());
        EXPECT_NE(last->message.find(c.summary), std::string::npos) << last->message;
    }
}

} // namespace
