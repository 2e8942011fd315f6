// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/NameText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

struct Case {
    std::string name;
    std::string shown;
};

const Case kCases[] = {
    {"clip.rm", "clip.rm"},
    {"a b/it's café.rm", "a b/it's café.rm"},          // no control: as it is
    {"lat\xE9.rm", "lat\xE9.rm"},                      // Latin-1 bytes are no control
    {"evil.rm: ok\nz", "'evil.rm: ok'$'\\n''z'"},      // the line feed of a fake verdict
    {"a\tb\r", "'a'$'\\t''b'$'\\r'"},                  // a run of controls ends the name
    {"\x1B[31mred", "$'\\033''[31mred'"},              // an escape sequence, first
    {"it's\x01", "'it'\\''s'$'\\001'"},                // a quote beside a control
    {"x\xC2\x85y\x7F", "'x'$'\\302\\205''y'$'\\177'"}, // C1 in UTF-8, DEL
    {"\a\b\v\f"s + '\0', "$'\\a\\b\\v\\f\\000'"},
};

TEST(NameText, NamesWithControlsAreShellQuoted) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(realmedia::ShownName(c.name), c.shown);
        EXPECT_EQ(realmedia::QuotedName(c.name),
                  realmedia::HasControl(c.name) ? c.shown : "\"" + c.name + "\"");
    }
}

// What bash reads back from the quoting is the name's bytes (NUL aside, which no name holds).
TEST(NameText, AShellReadsTheQuotedNameBack) {
    char script[] = "/tmp/korvane-name-XXXXXX";
    const int fd = ::mkstemp(script);
    ASSERT_GE(fd, 0);
    ::close(fd);
    for (const Case& c : kCases) {
        if (c.name.find('\0') != std::string::npos || !realmedia::HasControl(c.name)) {
            continue; // a name without controls is shown as it is, not quoted
        }
        SCOPED_TRACE(c.shown);
        FILE* out = std::fopen(script, "w");
        ASSERT_NE(out, nullptr);
        std::fputs(("printf %s " + realmedia::ShownName(c.name)).c_str(), out);
        ASSERT_EQ(std::fclose(out), 0);
        FILE* pipe = ::popen(("bash " + std::string(script)).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string back;
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            back.append(buffer, n);
        }
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(back, c.name);
    }
    std::remove(script);
}

} // namespace
