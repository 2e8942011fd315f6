// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

// How any window opens the inspector of a file or the collection view of a folder. The program
// sets the openers once its windows exist; until then (and in a test that sets none) nothing
// opens.
namespace ui {

struct Openers {
    std::function<void(const std::string&)> inspect;    // a file, by its bytes
    std::function<void(const std::string&)> collection; // a folder, by its bytes; "" asks
};

Openers& WindowOpeners();

void OpenInspector(const std::string& path);
void OpenCollection(const std::string& folder);

} // namespace ui
