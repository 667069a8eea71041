#pragma once

#include "empresa.h"
#include "filelock.h"
#include "ktexception.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tolmar {

class TEControl;

// The replacement of a company folder by a restored one. The restored folder is written whole
// beside the companies first; then a journal beside them records the swap before any folder
// moves, so a program killed half-way (or a power cut) is finished by the next start of the
// program or the next opening of the company: the old folder goes aside, the restored one takes
// its name, a company that was not installed is registered, the old folder and the journal go.
// The swap and every opening of the company take one lock of the company (its gate, beside the
// companies) before they look at its folder, so an opening never sees a folder half-swapped.
// A journal is trusted no further than this program writes it: one with other names or values
// is refused whole, and nothing is moved or deleted on its word.
class CompanySwap
{
public:
    // Moments of a restore where a test stops it, as a kill would.
    enum class Step {
        StagingReady,    // the restored folder is written; no journal yet
        JournalFlush,    // the journal's lines are written, not yet flushed: a hook that throws here is a flush that fails
        JournalWritten,  // the journal is on disk; no folder moved
        OldMovedAside,   // the installed folder has left its name
        RestoredMovedIn, // the restored folder has the company's name
        Registered,      // a company that was not installed is in the control database
        AsideRemoved,    // the old folder is gone; the journal not yet
        OpeningLooked,   // an opening of the company found its folder and has not opened it yet
    };
    using FaultHook = std::function<void(Step step)>;
    // Test-only: called at each step; may end the process, or throw as a failure at that moment.
    // Returns the previous hook.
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
    // <data folder>/.gate-<code>: the lock file a swap and an opening of the company hold; it stays.
    static QString GatePath(const QString &dataFolder, const QString &code);

    // Whether the company folder's database is one this program may take as a company: an SQLite
    // database, whole, of a schema version this program knows. Empty when it is; else the reason.
    static QString CheckCompanyDatabase(const QString &folder, const CompanySchema &schema);

    // Takes the company's gate; throws when another program restores or opens the company.
    CompanySwap(TEControl &control, Journal journal, RenameFolder rename);
    ~CompanySwap();
    CompanySwap(const CompanySwap &) = delete;
    CompanySwap &operator=(const CompanySwap &) = delete;

    // Writes the journal and moves the folders. A failure (not a kill) puts the installed folder
    // back, removes the restored one and the journal, and throws; when a folder cannot be put back
    // the journal stays, so nothing lies aside without it.
    void Run();

    // Finishes a swap whose journal a killed program left for the company; nothing when there is
    // none. Throws when a restore or opening of the company is running in another program, when
    // the journal is refused (ESwapRefused) or when the swap cannot go on (the journal then stays,
    // and so does every folder). With a gate, the company's gate is taken into it and stays held
    // for the caller, also when this throws.
    static void CompleteInterrupted(TEControl &control, const QString &code, FileLock *gate = nullptr);

private:
    CompanySwap(TEControl &control, RenameFolder rename);
    void WriteJournal();
    // Puts every folder back where it was before Run; false when one cannot be.
    bool Undo();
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
    FileLock m_gate;
};

// A journal that is not this program's: nothing was done on its word.
TOLMAR_DECLARE_EXCEPTION(ESwapRefused, Exception)

// At the start of the program: every restore a killed program left is finished, then the side
// folders of restores that no running program uses any more go: removed, or moved to the data
// folder's "localbak" when they hold a company database. Only direct children of the data folder
// with the restore's own prefixes are touched, and a symbolic link is never followed. Never
// throws: what cannot be done is logged and left for the next start. Answers what was refused
// (journals not of this program, links under the restore's names), in Portuguese for the user.
QStringList RecoverInterruptedRestores(TEControl &control);

} // namespace tolmar
