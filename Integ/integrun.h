#pragma once
// The integration window's work, without the window: the folder of the PDF files (remembered per
// user and company), its write test, and the creation of the ticked pending documents date by date.

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace tolmar {

class IProgress;
class TEmpresa;
class TIntegBase;
class TKTMemTable;

// Stores a tick the user is still changing in the grid before the table is read.
void PostPendingEdit(TKTMemTable &docs);

// The per-user store of a company's integration settings and the key of the PDF folder in it.
QString IntegStoreName(const TEmpresa &company);
inline const QString kIntegPdfFolderKey = QStringLiteral("pdf\\folder");

// The folder remembered for the company; empty when there is none or the store cannot be read.
QString ReadIntegPdfFolder(const TEmpresa &company);
// Remembers the folder. A store that cannot be written is ignored: the folder is a convenience.
void SaveIntegPdfFolder(const TEmpresa &company, const QString &folder);

// The folder as the window keeps it: native form with a closing "/"; an empty text gives the
// default folder, which is created.
QString IntegPdfFolderFromText(const QString &text);

// Writes "TesteEscrita.txt" into the folder and deletes it again; raises the user's message when
// the folder cannot be written (so nothing is created into a folder that would lose the PDFs).
void CheckPdfFolderWritable(const QString &folder);

// The date a pending document is created with: its own, or today when it has none (the outside
// systems send a null or near-zero date for "no date").
QDate PendingDocumentDate(const QDate &dt, const QDate &today);

// The IDs of the ticked pending documents in their creation order: by date (the value, not its
// text), then in table order within one date. Local numbering refuses a date before the last
// posted one, so an earlier document must never follow a later one.
QList<QVariant> CreationOrder(TKTMemTable &docs, const QDate &today);

// Creates the ticked documents in CreationOrder under a wait panel (progress may be null): each is
// logged to "Integ_doCreate", made current and handed to createCurrent; pump runs after each. The
// first failure stops the run with a beep, a main-log exception block and the user's message.
// Answers how many documents were created.
int CreateTickedPendingDocuments(TIntegBase &integ, IProgress *progress, const QDate &today,
                                 const std::function<void()> &createCurrent, const std::function<void()> &pump);

} // namespace tolmar
