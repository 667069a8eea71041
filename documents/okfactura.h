#pragma once

#include "ktexception.h"

#include <QDate>
#include <QString>
#include <QStringList>


namespace tolmar {

class TD;
class TDataSet;

// The confirmation was asked in a mode it does not know.
TOLMAR_DECLARE_EXCEPTION(EOKFacturaMode, Exception)

// What the confirmation of a posting shows, as texts ready for the summary.
struct ConfirmSummary
{
    QString typeName;   // TD.DocTypeName of the type
    int number = 0;
    QString sufixo;
    QString cliNome;
    QString cliMorada;  // lines separated by "\r"
    QString cliNif;
    QDate data;
    bool hasVat = false;
    QString ivaPerc;    // the rate as its field shows it ("23", "6,5")
    QString iva;        // TD.FormatAmountWithCode in the document's currency
    QString total;      // likewise
    bool cashVat = false;
};

// The summary of the FAC row the cursor holds, for the number and cash-VAT flag.
ConfirmSummary ConfirmSummaryOf(TD &td, const TDataSet &doc, int number, bool cashVat);

// Raises "modo inválido (" + mode + ")" for any mode but "lancar".
void CheckConfirmMode(const QString &mode);

// The HTML lines of the summary, in order; data values are escaped for HTML.
QStringList BuildConfirmHtmlLines(const ConfirmSummary &summary);
QString BuildConfirmHtml(const ConfirmSummary &summary);

// The confirmation window, modal (defined with the window).
bool RunConfirmPostWindow(TD &td, const TDataSet &doc, int number, bool cashVat);

} // namespace tolmar
