#pragma once

#include <QString>

#include <functional>

namespace tolmar {

class TD;
class TFAC;
class TFACReport;
class TKTConfig;

namespace rpt {
class Report;
}

// Where a finished copy goes: by default the default printer, one job per copy; tests print into
// a PDF file.
using PrintSink = std::function<void(rpt::Report &)>;

// Lays the report out with the page total it produces until that total no longer changes (three
// layouts at most), so "Página n de N" and the totals of the last page agree with the real pages.
// Returns the total and leaves it set on the report.
int SettlePageTotal(TFACReport &report);

// What the print dialog prints.
struct PrintChoice
{
    bool original = false;
    bool secondCopy = false; // "Segunda Via"
    int duplicates = 0;      // 0..10
    bool metres = false;     // measures in metres
};

// Prints TD's current document as chosen, each copy its own report given to the sink: "Original",
// "Segunda Via", then the duplicates. Saves the choices in the store ("printdoc\..."). False, with
// the message shown and nothing printed, when nothing was chosen. Measures print in metres only
// while this runs; the print grid is rebuilt afterwards in any case.
bool PrintDocumentCopies(TD &td, TFAC &fac, const QString &deliveryNotes, const PrintChoice &choice,
                         TKTConfig &store, const PrintSink &sink);

// Writes TD's current document to a PDF file (no copy label): the title is the caption, the
// creator the program and its version. Raises when the file cannot be written.
void ExportDocumentPdf(TD &td, TFAC &fac, const QString &path, const QString &deliveryNotes, const QString &caption);

} // namespace tolmar
