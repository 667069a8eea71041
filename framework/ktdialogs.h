#pragma once

#include <QString>
#include <functional>

namespace tolmar {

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

// Chooses an existing file to open; empty when cancelled.
QString KTOpenFileDialog(const QString &title, const QString &defaultExtension, const QString &filter,
                         const QString &initialName);

// Chooses a file to save. With confirmOverwrite and an existing file, asks
// "O documento "<name>" já existe. Confirma substituir?"; No gives empty. The existing file is
// left in place: writers replace it only once the new one is complete.
QString KTSaveFileDialog(const QString &title, const QString &defaultExtension, const QString &filter,
                         bool confirmOverwrite, const QString &initialName);

} // namespace tolmar
