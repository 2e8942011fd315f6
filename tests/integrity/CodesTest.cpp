// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/Codes.h"
#include "integrity/Check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

struct DocRow {
    std::string severities; // "warning / info"
    std::string listed;     // "10", or empty
    bool mends = false;
};

// The rows of the findings table of docs/check.md, by code.
std::map<std::string, DocRow> DocumentedCodes() {
    std::ifstream in(KORVANE_CHECK_DOC);
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    const std::size_t from = doc.find("\n## Findings");
    EXPECT_NE(from, std::string::npos);
    std::map<std::string, DocRow> rows;
    const std::regex row(R"(^\| `([a-z-]+)` \| ([a-z /]+) \| ([0-9]*) \| (mends)? \| )");
    std::istringstream lines(doc.substr(from));
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, row)) {
            EXPECT_TRUE(rows.find(m[1]) == rows.end()) << "twice in the doc: " << m[1];
            rows[m[1]] = {m[2], m[3], m[4].matched};
        }
    }
    return rows;
}

// The program's table of codes and the one of docs/check.md are the same rows, both ways.
TEST(Codes, TheTableIsTheOneTheDocumentationLists) {
    std::map<std::string, DocRow> documented = DocumentedCodes();
    ASSERT_FALSE(documented.empty());
    for (const integrity::CodeRow& row : integrity::CodeTable()) {
        SCOPED_TRACE(std::string(row.name));
        const auto it = documented.find(std::string(row.name));
        ASSERT_NE(it, documented.end()) << "not in docs/check.md";
        std::string severities(integrity::SeverityName(row.severity));
        if (row.milder) {
            severities += " / " + std::string(integrity::SeverityName(*row.milder));
        }
        EXPECT_EQ(it->second.severities, severities);
        EXPECT_EQ(it->second.listed, row.listed == 0 ? "" : std::to_string(row.listed));
        EXPECT_EQ(it->second.mends, row.mended);
        EXPECT_EQ(integrity::CodeNamed(row.name), row.code);
        documented.erase(it);
    }
    for (const auto& [name, doc] : documented) {
        ADD_FAILURE() << name << " is in docs/check.md but not in the program's table";
    }
}

} // namespace
