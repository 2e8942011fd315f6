// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Openers.h"

namespace ui {

// Holds one shared set of openers, created on first use, and tests each before calling, because an
// empty std::function throws.
Openers& WindowOpeners() {
    static Openers openers;
    return openers;
}

void OpenInspector(const std::string& path) {
    if (WindowOpeners().inspect) {
        WindowOpeners().inspect(path);
    }
}

void OpenCollection(const std::string& folder) {
    if (WindowOpeners().collection) {
        WindowOpeners().collection(folder);
    }
}

} // namespace ui
