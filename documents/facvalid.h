#pragma once

#include "currency.h"
#include "ktexception.h"

#include <QString>
#include <QVariantList>

#include <functional>

namespace tolmar {

class SqlConnection;
class TD;
class TDataSet;

// A document may not be posted or cancelled: the message says why. The user mends it (a payment
// method, a cancelled document no longer referenced): a refusal, no fault of the program.
TOLMAR_DECLARE_EXCEPTION(EFACValidation, EKTRefusal)
// A validation mode other than "lancar" or "anular": a caller's mistake, reported as a fault.
TOLMAR_DECLARE_EXCEPTION(EFACValidationMode, Exception)

// The two validation modes.
inline constexpr const char *kValidatePost = "lancar";
inline constexpr const char *kValidateCancel = "anular";

// Raises EFACValidationMode "modo de validação inválido: " + mode unless the mode is "lancar" or
// "anular".
void CheckValidationMode(const QString &mode);

// What the checks read of the document.
struct FacValidationDoc
{
    int serie = 0;
    QString tipo;
    Currency total;
};

// What the checks read of the FAC row the cursor holds.
FacValidationDoc ValidationDocOf(const TDataSet &fac);

// Runs the select; when it returns rows, raises message + " " + the comma text of one entry per
// row: TIPO, a blank, then NUMERO and SUFIXO with nothing between.
void RaiseIfRows(SqlConnection &db, const QString &message, const QString &sql, const QVariantList &params = {});

// Mode "lancar": no referenced document cancelled; receipts and sales for cash settled exactly by
// their payments.
void CheckPostValidation(SqlConnection &db, const FacValidationDoc &doc);
// Mode "anular": no posted, not cancelled document has a line that references this one.
void CheckCancelValidation(SqlConnection &db, const FacValidationDoc &doc);
// The checks of a mode on the document; raises on the first failure.
void ValidateDocument(SqlConnection &db, const FacValidationDoc &doc, const QString &mode);

// The validation window, modal, in the mode (defined with the window).
bool RunValidationWindow(TD &td, const FacValidationDoc &doc, const QString &mode);

} // namespace tolmar
