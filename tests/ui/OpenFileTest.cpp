// SPDX-License-Identifier: GPL-3.0-or-later
#include "rmwriter/RmWriter.h"
#include "ui/mdlOpenFile.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using ui::FilterPairs;
using ui::NameFilters;

const QString kRealMedia = QStringLiteral("Real Media File (*.rm,*.rmvb)|*.rm;*.rmvb");

TEST(FilterPairs, SplitsDescriptionsAndPatterns) {
    struct Case {
        QString filter;
        QStringList nameFilters;
    };
    const QString realMedia = QStringLiteral("Real Media File (*.rm,*.rmvb) (*.rm *.rmvb)");
    const Case cases[] = {
        {kRealMedia, {realMedia}},
        {kRealMedia + QStringLiteral("|"), {realMedia}}, // no second separator
        {QStringLiteral("All files"), {QStringLiteral("All files ()")}},
        {QStringLiteral("Video|*.rm;*.rmvb|Any|*"),
         {QStringLiteral("Video (*.rm *.rmvb)"), QStringLiteral("Any (*)")}},
        {QStringLiteral("Video|*.rm|Other"),
         {QStringLiteral("Video (*.rm)"), QStringLiteral("Other ()")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        EXPECT_EQ(NameFilters(FilterPairs(c.filter)), c.nameFilters);
    }
}

// Runs ChooseOpenFile and answers its dialog with answer once it is up.
QString ChooseWith(QWidget* owner, const QString& initialDir,
                   const std::function<void(QFileDialog*)>& answer) {
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no Open dialog";
            return;
        }
        answer(dialog);
    });
    return ui::ChooseOpenFile(owner, kRealMedia, QStringLiteral("Choose Source File"), initialDir);
}

TEST(ChooseOpenFile, OpensTheDialogAsAsked) {
    rmwriter::TempDir dir;
    QWidget owner;
    const QString initial = QString::fromStdString(dir.Path().string());
    const QString result = ChooseWith(&owner, initial, [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->parentWidget(), &owner);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose Source File"));
        EXPECT_EQ(dialog->directory().absolutePath(), initial);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->nameFilters(),
                  QStringList{QStringLiteral("Real Media File (*.rm,*.rmvb) (*.rm *.rmvb)")});
        EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails));
        dialog->reject();
    });
    EXPECT_EQ(result, QString());
}

TEST(ChooseOpenFile, GivesTheChosenFile) {
    rmwriter::TempDir dir;
    const auto file = dir / "clip.rmvb";
    rmwriter::WriteFileBytes(file, "x");
    QWidget owner;
    const QString result =
        ChooseWith(&owner, QString::fromStdString(dir.Path().string()), [&](QFileDialog* dialog) {
            dialog->selectFile(QString::fromStdString(file.string()));
            static_cast<QDialog*>(dialog)->accept(); // through the public slot
        });
    EXPECT_EQ(result, QString::fromStdString(file.string()));
}

} // namespace
