// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/Codes.h"
#include "integrity/Check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Holds the program's table of finding codes against the findings table of docs/check.md. The
// Markdown rows are parsed into a map keyed by code, with cells kept as text. The test then walks
// the program's table, builds the same text from each row's values, compares, and erases the
// matched entry. What is left in the map at the end is documented but unknown to the program, so
// the erasing is what makes the comparison work both ways.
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
    std::istringstream lines(doc.substr(from));
    std::string line;
    while (std::getline(lines, line)) {
        // | `code` | severity / milder | listed | mends | ...
        std::vector<std::string> cells;
        std::size_t at = 0;
        while ((at = line.find('|', at)) != std::string::npos) {
            const std::size_t next = line.find('|', at + 1);
            if (next == std::string::npos) {
                break;
            }
            std::string cell = line.substr(at + 1, next - at - 1);
            const std::size_t first = cell.find_first_not_of(' ');
            const std::size_t last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
            // The bar that closes one cell opens the next, so the search resumes on it and not
            // after it: "| a | b |" gives the cells "a" and "b".
            at = next;
        }
        // The heading and dash rows do not begin with a backquoted cell and drop out here. The
        // three-character minimum leaves at least one character between the backquotes for the
        // name.
        if (line.rfind("| `", 0) != 0 || cells.size() < 4 || cells[0].size() < 3 ||
            cells[0].back() != '`') {
            continue;
        }
        const std::string name = cells[0].substr(1, cells[0].size() - 2);
        EXPECT_TRUE(rows.find(name) == rows.end()) << "twice in the doc: " << name;
        rows[name] = {cells[1], cells[2], cells[3] == "mends"};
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
        // A listed value of 0 stands in the document as an empty cell, not as "0".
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
