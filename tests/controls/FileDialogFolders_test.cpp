// Where file dialogs open: never in the process's working folder (the data folder), but in the
// folder last used for their kind of file while it exists, else in the home folder.
#include "controls/FileDialogFolders.h"

#include "support/TestSupport.h"

#include "QtTestApplication.h"

#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

TEST(FileDialogFolders, HomeUntilUsedThenTheLastFolderOfTheKindWhileItExists)
{
    // The folder to be remembered lies one level below the scratch folder, so removing it later
    // leaves its parent in place: the fallback is then the home folder and not the nearest folder
    // that still exists.
    const fs::path used = testsupport::MakeScratchFolder("dialogs") / "backups";
    fs::create_directories(used);
    EXPECT_EQ(FileDialogStartFolder("backup-like"), QDir::homePath()) << "nothing remembered";

    // No file monday.tgz is ever created: the file name is cut off, and only the folder has to
    // exist.
    RememberFileDialogFolder("backup-like", Q(used / "monday.tgz"));
    EXPECT_EQ(FileDialogStartFolder("backup-like"), Q(used));
    EXPECT_EQ(FileDialogStartFolder("report-like"), QDir::homePath()) << "kinds are kept apart";

    EXPECT_EQ(RememberFileDialogFolder("backup-like", QString()), QString());
    EXPECT_EQ(FileDialogStartFolder("backup-like"), Q(used)) << "a cancelled dialog changes nothing";

    fs::remove_all(used);
    EXPECT_EQ(FileDialogStartFolder("backup-like"), QDir::homePath()) << "the folder vanished";
}

TEST(FileDialogFolders, ADialogOpensInTheStartFolderAndRemembersWhereTheUserChose)
{
    TestApplication();
    const fs::path scratch = testsupport::MakeScratchFolder("dialogs");
    fs::create_directories(scratch / "first");
    fs::create_directories(scratch / "second");
    // ExistingFile mode accepts only a file that is there, so this one is written, while old.eml
    // below is just a name.
    std::ofstream(scratch / "second" / "news.eml") << "Subject: news\r\n\r\n";
    RememberFileDialogFolder("message-like", Q(scratch / "first" / "old.eml"));

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QString openedIn;
    // The timer is queued before RunFileDialog blocks and fires inside the dialog's event loop;
    // without it nothing would end that call.
    QTimer::singleShot(0, &dialog, [&] {
        openedIn = dialog.directory().absolutePath();
        dialog.selectFile(Q(scratch / "second" / "news.eml"));
        // The call is virtual, so QFileDialog's own accept still runs and checks the chosen file.
        static_cast<QDialog&>(dialog).accept(); // QFileDialog hides it
    });
    EXPECT_EQ(RunFileDialog(dialog, "message-like"), Q(scratch / "second" / "news.eml"));
    EXPECT_EQ(openedIn, Q(scratch / "first"));
    EXPECT_EQ(FileDialogStartFolder("message-like"), Q(scratch / "second"));

    // The second run reuses the dialog and is rejected, which must neither return a path nor move
    // the remembered folder.
    QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
    EXPECT_EQ(RunFileDialog(dialog, "message-like"), QString());
    EXPECT_EQ(FileDialogStartFolder("message-like"), Q(scratch / "second"));
}

} // namespace
