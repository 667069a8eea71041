/*
 * Turns an export request into a finished SAF-T file, and runs the whole exchange with the user
 * for a file of chosen documents. For those, the checks and the FAC queries come first, then the
 * file question, then the build, so their refusals come before a name is picked. SetUp gives the
 * readiness check and the real build the same period, selection and imported flag.
 */
#include "saftexport.h"

#include "empresa.h"
#include "installation.h"
#include "ktdialogs.h"
#include "ktfiles.h"
#include "prompter.h"
#include "saftformat.h"
#include "saftparameters.h"
#include "sqlconnection.h"
#include "td.h"

#include <QFileInfo>

namespace tolmar {

namespace {

// Keeps the first ten characters, so a time after the date is ignored; a null gives an invalid
// date.
QDate ReadDate(const QVariant &v)
{
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

void SetUp(SaftBuilder &builder, const SaftExportRequest &request)
{
    builder.SetPeriod(request.start, request.end);
    builder.SetSelection(request.documents);
    builder.SetIncludeImported(request.includeImported);
}

} // namespace

void BuildSaftFile(TD &td, const SaftExportRequest &request, const QString &fileName, const SaftBuildServices &services)
{
    SaftBuilder builder(td, services);
    SetUp(builder, request);
    builder.BuildFile(fileName);
}

void CreateSaftForDocuments(TD &td, const QList<qint64> &documents, const SaftBuildServices &services)
{
    const QString none = QStringLiteral("Sem documentos seleccionados, não é possível criar o SAF-T");
    // SelectionClause gives no condition for an empty list, so without this stop the queries below
    // would cover the posted documents of the whole table.
    if (documents.isEmpty())
        throw ESaftRefusal(none);
    CheckProducerSettings(Installation::Current());
    SqlConnection &db = td.Company().Database();
    // The keys are whole numbers, so the clause holds no caller text.
    const QString posted = QStringLiteral(" FROM FAC WHERE COALESCE(Lancado, 0) = 1") + SelectionClause(documents);

    QString proposed;
    if (documents.size() == 1) {
        const QList<QVariantList> rows = db.Select(QStringLiteral("SELECT Tipo, Numero, Sufixo") + posted);
        if (!rows.isEmpty())
            proposed = ProposedDocumentFileName(rows.first().at(0).toString(), rows.first().at(1).toString(),
                                                rows.first().at(2).toString());
    }
    // An aggregate query gives one row even when nothing matches, with nulls that ReadDate turns
    // into the invalid dates refused below.
    const QList<QVariantList> period = db.Select(QStringLiteral("SELECT min(Data), max(Data)") + posted);
    SaftExportRequest request;
    request.start = period.isEmpty() ? QDate() : ReadDate(period.first().at(0));
    request.end = period.isEmpty() ? QDate() : ReadDate(period.first().at(1));
    // None of the chosen documents is posted: there is nothing to write.
    if (!request.start.isValid() || !request.end.isValid())
        throw ESaftRefusal(none);
    request.documents = documents;
    {
        // This builder only checks and is gone before the dialog opens; BuildSaftFile makes its
        // own.
        SaftBuilder ready(td, services);
        SetUp(ready, request);
        ready.CheckReady();
    }

    const QString fileName = KTSaveFileDialog(QStringLiteral("Criar ficheiro SAFT-PT"), QStringLiteral("*.xml"),
                                              QStringLiteral("SAF-T PT XML|*.xml"), false, proposed);
    if (fileName.isEmpty())
        return;
    BuildSaftFile(td, request, fileName, services);
    ShellOpen(QFileInfo(fileName).absolutePath());
    ShowMessage(QStringLiteral("O ficheiro foi gravado em: ") + fileName);
}

} // namespace tolmar
