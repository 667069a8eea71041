#pragma once

#include <QString>
#include <functional>

namespace tolmar {

class TKTConfig;

// A filter as the program's forms write it ("Description|*.a;*.b|Other|*.c") in Qt's form
// ("Description (*.a *.b);;Other (*.c)"), each mask in both letter cases since Linux file names
// keep theirs.
QString VclFilterToQt(const QString &filter);
// "*.XLS" or ".XLS" or "XLS" -> "XLS".
QString DefaultSuffixOf(const QString &defaultExtension);

// What the dialogs need from the desktop; tests script the answers.
struct FileDialogServices
{
    // Answers the chosen file name, empty when the user cancels.
    std::function<QString(const QString &title, const QString &qtFilter, const QString &defaultSuffix,
                          const QString &initialName)>
        chooseOpen;
    std::function<QString(const QString &title, const QString &qtFilter, const QString &defaultSuffix,
                          const QString &initialName)>
        chooseSave;
    // A warning with Yes and No; true for Yes.
    std::function<bool(const QString &text)> askYesNo;
    // Answers the chosen folder, empty when the user cancels.
    std::function<QString(const QString &title, const QString &startFolder)> chooseFolder;

    static FileDialogServices Desktop();
};

void SetFileDialogServices(const FileDialogServices &services);

// The folder the desktop's dialog opens on for a kind of file (its default suffix): the folder of
// an absolute proposed name when it exists, else the folder a file of that kind was last chosen
// in, else the user's documents folder, else the home folder; never the program's working folder.
QString FileDialogStartFolder(const QString &defaultSuffix, const QString &initialName);
// The proposed name placed in that folder (an absolute name whose folder exists stays as it is).
QString FileDialogStartPath(const QString &defaultSuffix, const QString &initialName);
// The folders chosen are remembered in this store ("dialogs\pasta" + suffix), so the next run of
// the program starts there too; without a store they are remembered until the program ends.
void SetFileDialogFolderStore(TKTConfig *store);

// Chooses an existing file to open; empty when cancelled.
QString KTOpenFileDialog(const QString &title, const QString &defaultExtension, const QString &filter,
                         const QString &initialName);

// Chooses a file to save. With confirmOverwrite and an existing file, asks
// "O documento "<name>" já existe. Confirma substituir?"; No gives empty. The existing file is
// left in place: writers replace it only once the new one is complete.
QString KTSaveFileDialog(const QString &title, const QString &defaultExtension, const QString &filter,
                         bool confirmOverwrite, const QString &initialName);

// Chooses a folder (a backup's destination, say), starting in `current` when it is an existing
// folder, else in the folder last chosen for that kind of use, else in the user's documents; empty
// when cancelled.
QString KTChooseFolderDialog(const QString &title, const QString &kind, const QString &current = QString());
// The folder last chosen for that kind of use, when it still exists; else empty.
QString LastChosenFolder(const QString &kind);

} // namespace tolmar
