#pragma once
// Pending documents and lines written into an integrator's memory tables, as an integrator's
// ReadPendingDocuments leaves them, and a recorder of the integration's error list.

#include "currency.h"
#include "integbase.h"
#include "ktmemtable.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace tolmar::test {

struct PendingLine
{
    double quant = 1;
    double precunit = 10;
    double txiva = 23;
};

struct PendingDoc
{
    int id = 1;
    QString doctype = "FT";
    QDate dt = QDate(2025, 3, 1);
    int cli = 0;
    QString cliName = "Cliente";
    QString cliNIF;
    QString resumo;
    std::vector<PendingLine> lines = {PendingLine()};
    bool ticked = false;
};

// Appends the document with its lines (the lines table follows the new current document).
inline void AddPending(TIntegBase &integ, const PendingDoc &d)
{
    TKTMemTable &docs = integ.Documents();
    docs.Append();
    docs.FieldByName("ID")->SetAsInteger(d.id);
    docs.FieldByName("doCreate")->SetAsBoolean(d.ticked);
    docs.FieldByName("doctype")->SetAsString(d.doctype);
    if (d.dt.isValid())
        docs.FieldByName("dt")->SetAsDate(d.dt);
    docs.FieldByName("cli")->SetAsInteger(d.cli);
    docs.FieldByName("cliName")->SetAsString(d.cliName);
    docs.FieldByName("cliNIF")->SetAsString(d.cliNIF);
    docs.FieldByName("resumo")->SetAsString(d.resumo);
    docs.Post();
    TKTMemTable &lines = integ.Lines();
    for (const PendingLine &l : d.lines) {
        lines.Append();
        lines.FieldByName("FACID")->SetAsInteger(d.id);
        lines.FieldByName("QUANT")->SetValue(l.quant);
        lines.FieldByName("DESCR")->SetAsString("Serviço");
        lines.FieldByName("PRECUNIT")->SetAsCurrency(Currency(l.precunit));
        lines.FieldByName("TXIVA")->SetAsCurrency(Currency(l.txiva));
        lines.Post();
    }
}

inline QList<int> PendingIds(TIntegBase &integ)
{
    QList<int> ids;
    TKTMemTable &docs = integ.Documents();
    for (docs.First(); !docs.Eof(); docs.Next())
        ids << docs.FieldByName("ID")->AsInteger();
    return ids;
}

// The error list, recorded instead of shown, for the test's duration.
class RecordedIntegErrors
{
public:
    RecordedIntegErrors()
    {
        SetIntegErrorsService([this](const QString &text, const QStringList &lines) {
            texts << text;
            this->lines << lines;
        });
    }
    ~RecordedIntegErrors() { SetIntegErrorsService(nullptr); }
    RecordedIntegErrors(const RecordedIntegErrors &) = delete;
    RecordedIntegErrors &operator=(const RecordedIntegErrors &) = delete;

    QStringList texts;
    QStringList lines;
};

} // namespace tolmar::test
