/*
 * Runs the open, save and folder dialogs through a replaceable set of functions and starts them in
 * the folder last chosen for that kind of file. Filter and extension are first brought into Qt's
 * form, then handed to the set held by Services, for which Desktop supplies the real dialogs. An
 * accepted choice is remembered by kind in memory and, when a store is set, there as well. A
 * cancelled or unusable choice comes back as an empty string and leaves the remembered folder
 * alone.
 */
#include "ktdialogs.h"

#include "ktconfig.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStringList>

namespace tolmar {

namespace {

FileDialogServices &Services()
{
    static FileDialogServices services = FileDialogServices::Desktop();
    return services;
}

// The store is borrowed: nothing here deletes it, so it has to outlive its use or be taken away
// with SetFileDialogFolderStore(nullptr).
struct FolderMemory
{
    TKTConfig *store = nullptr;
    QHash<QString, QString> folders; // by kind
};

FolderMemory &Folders()
{
    static FolderMemory memory;
    return memory;
}

// Makes one kind of the spellings of a suffix: " XLSX " and "xlsx" both give "xlsx". An empty
// suffix becomes "_", so its key in the store still has a name.
QString KindOf(const QString &defaultSuffix)
{
    const QString kind = defaultSuffix.trimmed().toLower();
    return kind.isEmpty() ? QStringLiteral("_") : kind;
}

// Folders chosen as folders are kept apart from the folders of files of a kind.
QString FolderKindOf(const QString &kind)
{
    return QStringLiteral("pasta-") + KindOf(kind);
}

QString FolderKey(const QString &kind)
{
    return QStringLiteral("dialogs\\pasta\\") + kind;
}

// Memory is asked before the store. A folder that does not exist at the moment counts as not
// remembered, but its entry stays, so it is used again once the folder is back.
QString RememberedFolder(const QString &kind)
{
    FolderMemory &memory = Folders();
    QString folder = memory.folders.value(kind);
    if (folder.isEmpty() && memory.store)
        folder = memory.store->ReadString(FolderKey(kind));
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolderOf(const QString &kind, const QString &folder)
{
    FolderMemory &memory = Folders();
    memory.folders.insert(kind, folder);
    if (memory.store)
        memory.store->WriteString(FolderKey(kind), folder);
}

void RememberFolder(const QString &defaultSuffix, const QString &chosen)
{
    RememberFolderOf(KindOf(defaultSuffix), QFileInfo(chosen).absolutePath());
}

// The folder last chosen for that kind, else the user's documents, else the home folder.
QString DefaultFolder(const QString &kind)
{
    QString folder = RememberedFolder(kind);
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
    }
    return folder;
}

// Qt separates masks by spaces, not semicolons, and a file system may tell cases apart, so each
// mask is listed as written, in lower and in upper case, without repeats. "*.Xlsx;*.xls" gives
// "*.Xlsx *.xlsx *.XLSX *.xls *.XLS".
QString BothCases(const QString &masks)
{
    QStringList out;
    for (const QString &mask : masks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString m = mask.trimmed();
        for (const QString &variant : {m, m.toLower(), m.toUpper()}) {
            if (!out.contains(variant))
                out << variant;
        }
    }
    return out.join(QLatin1Char(' '));
}

QString RunDialog(QFileDialog::AcceptMode mode, const QString &title, const QString &qtFilter,
                  const QString &defaultSuffix, const QString &initialName)
{
    QFileDialog dialog(nullptr, title);
    dialog.setAcceptMode(mode);
    dialog.setNameFilter(qtFilter);
    dialog.setDefaultSuffix(defaultSuffix);
    // KTSaveFileDialog asks about replacing a file itself, through askYesNo; with Qt's own
    // question the user would be asked twice.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // Opening accepts only a file that exists, while saving must also accept a new name.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Never the program's working folder: the folder of that kind of file, or the documents.
    dialog.setDirectory(FileDialogStartFolder(defaultSuffix, initialName));
    if (!initialName.isEmpty())
        dialog.selectFile(FileDialogStartPath(defaultSuffix, initialName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString VclFilterToQt(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << parts.at(i) + QStringLiteral(" (") + BothCases(parts.at(i + 1)) + QLatin1Char(')');
    return entries.join(QStringLiteral(";;"));
}

// "*.xlsx", ".xlsx" and "xlsx" all give "xlsx". The star has to go first, since only then does the
// dot stand at the start.
QString DefaultSuffixOf(const QString &defaultExtension)
{
    QString suffix = defaultExtension.trimmed();
    if (suffix.startsWith(QLatin1Char('*')))
        suffix.remove(0, 1);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return suffix;
}

FileDialogServices FileDialogServices::Desktop()
{
    FileDialogServices s;
    s.chooseOpen = [](const QString &title, const QString &filter, const QString &suffix, const QString &name) {
        return RunDialog(QFileDialog::AcceptOpen, title, filter, suffix, name);
    };
    s.chooseSave = [](const QString &title, const QString &filter, const QString &suffix, const QString &name) {
        return RunDialog(QFileDialog::AcceptSave, title, filter, suffix, name);
    };
    s.askYesNo = [](const QString &text) {
        return QMessageBox::warning(nullptr, QStringLiteral("TOLMAR"), text, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    };
    s.chooseFolder = [](const QString &title, const QString &start) {
        return QFileDialog::getExistingDirectory(nullptr, title, start);
    };
    return s;
}

// Replaces the whole set at once. chooseOpen, chooseSave and askYesNo are called without a test,
// so a set needs them filled in; a missing chooseFolder counts as a cancelled choice.
void SetFileDialogServices(const FileDialogServices &services)
{
    Services() = services;
}

// An absolute initial name decides the folder if that folder exists. A relative name has no say,
// and the folder remembered for the kind is used.
QString FileDialogStartFolder(const QString &defaultSuffix, const QString &initialName)
{
    if (!initialName.isEmpty() && QDir::isAbsolutePath(initialName)) {
        const QString folder = QFileInfo(initialName).absolutePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return DefaultFolder(KindOf(defaultSuffix));
}

// Only the file name of an absolute path is kept. If "/a/b.xlsx" is given and "/a" does not exist,
// the result is "b.xlsx" in the default folder.
QString FileDialogStartPath(const QString &defaultSuffix, const QString &initialName)
{
    const QString folder = FileDialogStartFolder(defaultSuffix, initialName);
    return QDir(folder).filePath(QDir::isAbsolutePath(initialName) ? QFileInfo(initialName).fileName() : initialName);
}

void SetFileDialogFolderStore(TKTConfig *store)
{
    Folders().store = store;
    // Folders remembered under the former store are forgotten, because memory is asked first and
    // would hide what the new store holds.
    Folders().folders.clear();
}

QString KTOpenFileDialog(const QString &title, const QString &defaultExtension, const QString &filter,
                         const QString &initialName)
{
    const QString name = Services().chooseOpen(title, VclFilterToQt(filter), DefaultSuffixOf(defaultExtension), initialName);
    // A name that is not an existing file is treated like a cancel, whichever chooseOpen function
    // supplied it.
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return QString();
    RememberFolder(DefaultSuffixOf(defaultExtension), name);
    return name;
}

QString KTSaveFileDialog(const QString &title, const QString &defaultExtension, const QString &filter,
                         bool confirmOverwrite, const QString &initialName)
{
    const QString name = Services().chooseSave(title, VclFilterToQt(filter), DefaultSuffixOf(defaultExtension), initialName);
    if (name.isEmpty())
        return QString();
    // Answering no ends the call like a cancel; the dialog is not shown again and the folder is
    // not remembered.
    if (confirmOverwrite && QFileInfo::exists(name)) {
        const QString question = QStringLiteral("O documento \"") + name + QStringLiteral("\" já existe. Confirma substituir?");
        if (!Services().askYesNo(question))
            return QString();
    }
    RememberFolder(DefaultSuffixOf(defaultExtension), name);
    return name;
}

QString KTChooseFolderDialog(const QString &title, const QString &kind, const QString &current)
{
    const QString memoryKind = FolderKindOf(kind);
    // An existing current folder wins over the remembered one, which in turn wins over the
    // documents folder.
    const QString start = !current.isEmpty() && QFileInfo(current).isDir() ? current : DefaultFolder(memoryKind);
    const QString folder = Services().chooseFolder ? Services().chooseFolder(title, start) : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    // Stored in one absolute form: "/a/b/../c" becomes "/a/c".
    const QString chosen = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    RememberFolderOf(memoryKind, chosen);
    return chosen;
}

// Has no fallback: the result is empty when no folder of that kind was chosen or the chosen one is
// gone.
QString LastChosenFolder(const QString &kind)
{
    return RememberedFolder(FolderKindOf(kind));
}

} // namespace tolmar
