#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QUrl;

namespace tolmar {

// The two ways the program hands something to the desktop. Both are replaceable so that tests and
// unattended work never launch a real desktop program; an empty function restores the real one.
using OpenUrlService = std::function<bool(const QUrl &url)>;
using StartDetachedService = std::function<bool(const QString &program, const QStringList &arguments)>;

// Each setter returns the service that was in place, so a caller can put it back.
OpenUrlService SetOpenUrlService(OpenUrlService service);
StartDetachedService SetStartDetachedService(StartDetachedService service);

// Starts a program with an argument list, without waiting (through the replaceable starter), in
// the given working folder (empty: the current one).
bool StartDetached(const QString &program, const QStringList &arguments, const QString &workingFolder = QString());

// Asks the desktop to open a file, folder or URL, or starts a program with parameters. Never a
// shell string: with parameters (or when the file is an executable) the program is started on its
// own with the parameters split into an argument list; otherwise the file goes to the desktop's
// opener (a URL as it is, a file as a local-file URL). The file is cut to 511 characters and the
// parameters to 1023. Returns whether the start was accepted.
bool ShellOpen(const QString &file, const QString &params = QString());

// Starts the command line (cut to 1023 characters, split into program and arguments the way a
// command line is quoted) and keeps the user interface alive while it runs: events are processed
// at once and then every 200 ms. Returns the exit code; -1 when the program could not be started
// or did not run to its end (killed by a signal). The show mode has no meaning here.
int RunAndWait(const QString &commandLine, int showMode = 1);

// The size of the file in bytes (a relative name is taken from the current folder); -1 when there
// is no such file.
qint64 FileSizeByName(const QString &fileName);

// The mask is a folder and a name pattern ("data/*.txt", "data\\*.txt" or "*.txt"); the pattern
// is matched without regard to case, "*" and "?" being its only wildcards and "*.*" matching every
// name, dotted or not. "." and ".." are never listed. Names are appended to the list in name order,
// bare or with the mask's folder in front (backslashes in it written as "/").
void ListDirs(const QString &mask, QStringList &list, bool fullPath);
void ListEntries(const QString &mask, QStringList &list, bool fullPath);

// Every matching file, and for every matching folder everything below it (descended with "*.*").
// Folders reached through a symbolic link are not descended, so a link loop cannot recurse forever.
void ListFilesRecursive(const QString &mask, QStringList &list, bool fullPath);
// Copies every file and folder under `from` into `to` (created when missing), keeping the files'
// modes; false, with the copy stopped, at the first file that cannot be copied.
bool CopyFolderTree(const QString &from, const QString &to);

} // namespace tolmar
