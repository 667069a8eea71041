#pragma once

#include "saftbuilder.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tolmar {

class TD;

// What an audit file is written for: a period, or chosen documents within the period they span.
struct SaftExportRequest
{
    QDate start;
    QDate end;
    QList<qint64> documents; // FAC.Serie keys; none: every document of the period
    bool includeImported = false;
};

// Writes the SAF-T (PT) 1.04 file of the request. The one road to the builder of the export form,
// the document editor's "Criar SAF-T" and the multi-document export: the company settings are read,
// never written.
void BuildSaftFile(TD &td, const SaftExportRequest &request, const QString &fileName,
                   const SaftBuildServices &services = {});

// "Criar SAF-T" of chosen documents: refuses a list without a posted document and an installation
// without the producer's settings before anything is asked; takes the period the posted ones span,
// asks for the file (proposing Tipo_Numero_Sufixo.xml for one document), writes it, opens its
// folder and says where it was written. Cancelling the file question writes nothing. Refusals and
// failures raise ESaftError.
void CreateSaftForDocuments(TD &td, const QList<qint64> &documents, const SaftBuildServices &services = {});

} // namespace tolmar
