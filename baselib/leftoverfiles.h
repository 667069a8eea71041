#pragma once

#include "filelock.h"

#include <QString>

namespace tolmar {

// A file written under a temporary name before it takes its own (a backup's ".part" on a
// removable drive, an export's ".partial") stays behind when its program is killed, in a place
// only that program knew. While such a file is written it is noted in the user's application
// folder, under a lock its writer holds; the next start removes the noted files whose writer is
// gone, with the copy the archive library writes beside a part file while it closes it. Only
// regular files with the names the program gives its partial files are ever removed.
class LeftoverFile
{
public:
    // Notes the file; a note that cannot be written is logged, never an error of the writer.
    explicit LeftoverFile(const QString &path);
    // The note goes; the file itself is its writer's (renamed into place, or removed).
    ~LeftoverFile();
    LeftoverFile(const LeftoverFile &) = delete;
    LeftoverFile &operator=(const LeftoverFile &) = delete;

    // Where the notes are kept: the application folder's "Pending/" (the program folder's
    // "temp/pending/" before the application folder is set up).
    static QString NotesFolder();
    // Removes the noted files whose writer is gone, and their notes. Never throws.
    static void RemoveAbandoned();

private:
    QString m_note;
    FileLock m_lock;
};

} // namespace tolmar
