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

    static FileDialogServices Desktop();
};

void SetFileDialogServices(const FileDialogServices &services);

// Where the desktop's dialog starts for a kind of file (its default suffix): the folder a file of
// that kind was last chosen in, else the user's documents folder (the home folder when there is
// none). A relative or empty proposed name is placed in that folder; an absolute one stays.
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

} // namespace tolmar
