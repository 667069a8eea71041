#pragma once
// Companies for the posting benchmark: invoice drafts written as the editor leaves them, companies
// grown to a size by copying a posted document's rows, and a check that two companies hold the
// same rows.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

namespace tolmar::bench {

constexpr int kLinesPerDocument = 5;

// Copies every file under from into to (created when missing), keeping their modes.
void CopyFolder(const QString &from, const QString &to);

QString CompanyDatabasePath(const QString &dataFolder, const QString &code);

// Writes `count` invoice drafts of five lines (one product each) for the company's first client,
// in one transaction; answers their keys in order.
QList<qint64> WriteDrafts(sqlite3 *db, int count, const QDate &date);

// Grows the company's posted documents to `documents` by copying the last posted invoice with its
// lines, account and stock movements and audit, renumbered, in one transaction; balances follow.
// The copies carry the original's signature: they give the company its size and indexes, not a
// chain that verifies.
void FillCompany(const QString &databasePath, int documents);

int PostedDocuments(const QString &databasePath);

// Where two companies' rows differ, table by table (empty when they hold the same rows). Columns
// that hold the moment of posting or its signature are left out.
QStringList DifferentRows(const QString &databasePath, const QString &otherPath);

} // namespace tolmar::bench
