#pragma once

#include "ktexception.h"

#include <QString>
#include <QtGlobal>

namespace tolmar {

// Posting or cancelling met a document or an entity that is not stored: no user's mistake but a
// fault, which keeps its error report.
TOLMAR_DECLARE_EXCEPTION(EFACPostFault, Exception)

class SqlConnection;

// The refusals that keep a document's fiscal life one way (draft, posted, cancelled) and its
// number unique in its series, whoever calls posting or cancelling: the editor, the integration
// or any later caller. They read the document as it is stored, not as a cursor last saw it, and
// raise EFACPostError with the reason; a document that is not stored at all is EFACPostFault.

// The document as users name it: type, a blank, then number and suffix ("FT 1A").
QString DocumentDisplayName(const QString &tipo, int numero, const QString &sufixo);

// A document that is posted or cancelled is never posted again.
void RefusePostingTwice(SqlConnection &db, qint64 serie);
// Only a posted document can be cancelled, and only once.
void RefuseCancelling(SqlConnection &db, qint64 serie);
// Another posted document of the type and series already holds the number. `perOrigin` says the
// number came from numbering per client origin, whose equal suffixes share one series: the
// message then says how to set them apart.
void RefuseTakenNumber(SqlConnection &db, qint64 serie, const QString &tipo, int facSerie, int numero, bool perOrigin);

} // namespace tolmar
