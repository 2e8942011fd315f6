// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Dialogs.h"
#include "ui/Form1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::PlatformDialogs dialogs;
    ui::Form1 form(dialogs);
    form.show();
    return QApplication::exec();
}
