#pragma once

#include "filelock.h"

#include <QString>

#include <functional>

namespace tolmar {

class TEControl;

// The replacement of a company folder by a restored one. The restored folder is written whole
// beside the companies first; then a journal beside them records the swap before any folder
// moves, so a program killed half-way (or a power cut) is finished by the next start of the
// program or the next opening of the company: the old folder goes aside, the restored one takes
// its name, a company that was not installed is registered, the old folder and the journal go.
// While the restoring program runs it holds the journal's lock; nobody else touches the swap then.
class CompanySwap
{
public:
    // Moments of a restore where a test stops it, as a kill would.
    enum class Step {
        StagingReady,    // the restored folder is written; no journal yet
        JournalWritten,  // the journal is on disk; no folder moved
        OldMovedAside,   // the installed folder has left its name
        RestoredMovedIn, // the restored folder has the company's name
        Registered,      // a company that was not installed is in the control database
        AsideRemoved,    // the old folder is gone; the journal not yet
    };
    using FaultHook = std::function<void(Step step)>;
    // Test-only: called at each step; may end the process. Returns the previous hook.
    static FaultHook SetFaultHook(FaultHook hook);
    static void Fault(Step step);

    // rename(2) of a folder: false (errno set) when it fails.
    using RenameFolder = std::function<bool(const QString &from, const QString &to)>;

    // What the journal records. The folders are names inside the data folder.
    struct Journal
    {
        QString code;
        QString staging;
        QString aside;
        bool created = false; // the company is not installed: the swap registers it
        QString nome, nif, tipo;
    };

    // Folders beside the companies that a restore makes for its own use; no company code begins
    // with a dot.
    static const QString kStagingPrefix; // ".restore-"
    static const QString kAsidePrefix;   // ".replaced-"

    // <data folder>/.swap-<code>
    static QString JournalPath(const QString &dataFolder, const QString &code);

    // Takes the journal's lock; throws when another program is restoring the company.
    CompanySwap(TEControl &control, Journal journal, RenameFolder rename);
    ~CompanySwap();
    CompanySwap(const CompanySwap &) = delete;
    CompanySwap &operator=(const CompanySwap &) = delete;

    // Writes the journal and moves the folders. A failure (not a kill) puts the installed folder
    // back, removes the restored one and the journal, and throws.
    void Run();

    // Finishes a swap whose journal a killed program left for the company; nothing when there is
    // none. Throws when a restore of the company is still running, or when the swap cannot go on
    // (the journal then stays, and so does every folder).
    static void CompleteInterrupted(TEControl &control, const QString &code);

private:
    CompanySwap(TEControl &control, RenameFolder rename);
    void WriteJournal();
    // Moves on from wherever the folders are; registers the company; removes the old folder and
    // the journal.
    void Complete();
    void Rename(const QString &from, const QString &to);
    void RemoveJournal();

    TEControl &m_control;
    Journal m_journal;
    RenameFolder m_rename;
    QString m_dataFolder;
    QString m_path;
    FileLock m_lock;
};

// At the start of the program: every restore a killed program left is finished, then the side
// folders of restores that no running program uses any more are removed. Never throws: what
// cannot be done is logged and left for the next start.
void RecoverInterruptedRestores(TEControl &control);

} // namespace tolmar
