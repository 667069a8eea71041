#pragma once

#include <QByteArray>
#include <QString>

namespace tolmar {

// Company data is nobody else's business on a shared machine, and what the program writes must
// survive a power cut whole. Every folder and file the program creates for its data goes through
// these helpers, so no umask decides who can read it.

// Creates the folder and every missing parent owner-only (0700), whatever the umask. Folders that
// exist already keep their permissions. False (and *error) when a folder cannot be created.
bool MakeOwnerOnlyFolder(const QString &path, QString *error = nullptr);

// open(2) of a file with the given flags (O_CLOEXEC is added); a file it creates is owner-only
// (0600) whatever the umask, one that existed keeps its permissions. -1 (and *error) on failure.
int OpenOwnerOnlyFile(const QString &path, int flags, QString *error = nullptr);

// write(2) of all the bytes, again after an interruption or a partial write; false on failure.
bool WriteAll(int fd, const QByteArray &bytes);

// Creates an empty owner-only file when the file is missing; an existing one is left alone.
bool CreateOwnerOnlyFile(const QString &path, QString *error = nullptr);

// Replaces the file with the bytes so that a kill or a power cut leaves either the old content or
// the new one: a temporary copy beside it (owner-only) is written and flushed, renamed over the
// file, and the folder is flushed so the rename itself is on disk. The file ends owner-only.
// Temporary copies of the same file left by a program that was killed while saving are removed.
bool ReplaceFileDurably(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The name of the temporary copy this process writes for the file (beside it).
QString DurableTempPath(const QString &path);

// The text of errno, as the system words it.
QString SystemErrorText();

// Flushes a folder's entries to disk (after a file in it was created, renamed or removed).
bool SyncFolder(const QString &folder, QString *error = nullptr);

} // namespace tolmar
