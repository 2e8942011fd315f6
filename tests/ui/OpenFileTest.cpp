// SPDX-License-Identifier: GPL-3.0-or-later
#include "rmwriter/RmWriter.h"
#include "ui/mdlOpenFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace {

using ui::FilterPairs;
using ui::NameFilters;

// Checks three steps of opening a file: turning a pipe-separated filter string into Qt name
// filters, picking the folder the dialog starts in, and running the modal dialog itself. The
// folder tests work on real temporary folders, with the environment pointed at a throwaway home.
// The dialog tests drive a real QFileDialog from a timer, since the call under test blocks until
// the dialog closes.
const QString kRealMedia = QStringLiteral("Real Media File (*.rm,*.rmvb)|*.rm;*.rmvb");

// Pipes separate descriptions from patterns in turn, and semicolons become spaces:
// "Video|*.rm;*.rmvb|Any|*" gives "Video (*.rm *.rmvb)" and "Any (*)". A description without
// patterns still yields an entry, with empty parentheses, while a trailing pipe adds none.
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

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // The old value is read in the initializer list, before the body overwrites it. A variable
    // that was unset is kept as nullopt, distinct from one set to an empty value.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name),
          m_old(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                : std::nullopt) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_old) {
            qputenv(m_name, *m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    // A copy would restore the variable a second time, perhaps after another test had set it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* m_name;
    std::optional<QByteArray> m_old;
};

QString Q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A home of its own: the videos folder is what its user-dirs.dirs names, else ~/Videos.
class StartFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(home / ".config");
        std::filesystem::create_directories(program);
    }

    // Declaration order matters: the paths derive from dir and the variables from home.
    // Destruction runs in reverse, so the environment is restored before dir goes.
    rmwriter::TempDir dir;
    std::filesystem::path home = dir / "home";
    std::filesystem::path program = dir / "usr-bin";
    ScopedEnv homeEnv{"HOME", QFile::encodeName(Q(home))};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", QFile::encodeName(Q(home / ".config"))};
};

TEST_F(StartFolder, StartsBesideTheProgramWhereARealMediaFileIs) {
    // The videos folder exists here, so the result shows that a media file beside the program
    // takes precedence over it.
    std::filesystem::create_directories(home / "Videos");
    for (const char* name : {"korvane-sample.rmvb", "CLIP.RM"}) {
        SCOPED_TRACE(name);
        rmwriter::TempDir folder;
        rmwriter::WriteFileBytes(folder / name, "x");
        EXPECT_EQ(ui::OpenDialogFolder(Q(folder.Path())), Q(folder.Path()));
    }
}

TEST_F(StartFolder, StartsInTheVideosFolderOrHomeWhereNoneIs) {
    rmwriter::WriteFileBytes(program / "korvane", "x");
    std::filesystem::create_directories(program / "folder.rm"); // a folder is no file
    EXPECT_EQ(ui::OpenDialogFolder(Q(program)), QDir::homePath()) << "no videos folder";
    EXPECT_EQ(QDir::homePath(), Q(home));

    std::filesystem::create_directories(home / "Videos");
    EXPECT_EQ(ui::OpenDialogFolder(Q(program)), Q(home / "Videos"));

    // The user's own name for it, as the desktop's user-dirs.dirs gives it.
    std::filesystem::create_directories(home / "Filme");
    // $HOME is written literally and has to be expanded by whoever reads the file. Videos still
    // exists, so this also shows that the configured name wins.
    rmwriter::WriteFileBytes(home / ".config" / "user-dirs.dirs",
                             "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    EXPECT_EQ(ui::OpenDialogFolder(Q(program)), Q(home / "Filme"));

    EXPECT_EQ(ui::OpenDialogFolder(Q(dir / "gone")), Q(home / "Filme"));
}

// Runs ChooseOpenFile and answers its dialog with answer once it is up.
QString ChooseWith(QWidget* owner, const QString& initialDir,
                   const std::function<void(QFileDialog*)>& answer) {
    // The timer must be queued before the blocking call below; it fires once the dialog's own
    // event loop runs. The answer has to close the dialog, or the call never returns.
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
            // QFileDialog declares accept protected but QDialog has it public; the virtual call
            // still reaches QFileDialog's version.
            static_cast<QDialog*>(dialog)->accept(); // through the public slot
        });
    EXPECT_EQ(result, QString::fromStdString(file.string()));
}

} // namespace
