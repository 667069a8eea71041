/*
 * Prints or exports one document, settling the number of pages first because the layout of the
 * last page depends on it. A throwaway TFACReport is laid out until its count agrees with its own
 * pageTotal, and that figure is then handed to fresh reports, one for each printed copy or one for
 * the PDF. The print grid must be built in the right measure before the counting starts, since the
 * reports take their lines from it.
 */
#include "facreportoutput.h"

#include "facreport.h"

#include "fac.h"
#include "globals.h"
#include "ktappdata.h"
#include "ktconfig.h"
#include "prompter.h"
#include "td.h"

namespace tolmar {

namespace {

constexpr int kMaxLayouts = 3;

// Measures in metres for the scope's length; the grid is rebuilt on the way out whatever happens.
class MetresScope
{
public:
    MetresScope(TD &td, TFAC &fac, bool metres) : m_td(td), m_fac(fac)
    {
        if (metres) {
            m_td.SetPrintInMetres(true);
            m_fac.BuildPrintGrid();
        }
    }
    ~MetresScope()
    {
        // Runs even when metres were not asked for. The flag goes back before the grid is built,
        // and a failure there is swallowed because a throw out of a destructor would end the
        // program.
        m_td.SetPrintInMetres(false);
        try {
            m_fac.BuildPrintGrid();
        } catch (...) {
            // Leaving the print as it failed: the editor rebuilds its grid when it shows again.
        }
    }
    MetresScope(const MetresScope &) = delete;
    MetresScope &operator=(const MetresScope &) = delete;

private:
    TD &m_td;
    TFAC &m_fac;
};

} // namespace

int SettlePageTotal(TFACReport &report)
{
    report.pageTotal = 1;
    // The first layout runs with a total of 1. If it produces 3 pages, the second runs with 3 and,
    // on giving 3 again, ends the loop; after the third layout the last count stands, confirmed or
    // not.
    for (int pass = 0; pass < kMaxLayouts; ++pass) {
        const int produced = report.PageCount(*report.measurer);
        if (produced == report.pageTotal)
            break;
        report.pageTotal = produced;
    }
    return report.pageTotal;
}

bool PrintDocumentCopies(TD &td, TFAC &fac, const QString &deliveryNotes, const PrintChoice &choice,
                         TKTConfig &store, const PrintSink &sink)
{
    BusyScope busy;
    store.WriteInteger(QStringLiteral("printdoc\\unitmedidas"), choice.metres ? 1 : 0);
    MetresScope metres(td, fac, choice.metres);

    int pageTotal = 1;
    {
        TFACReport counting(td, fac);
        counting.deliveryNotes = deliveryNotes;
        pageTotal = SettlePageTotal(counting);
    }
    store.WriteBool(QStringLiteral("printdoc\\original"), choice.original);
    store.WriteBool(QStringLiteral("printdoc\\segundavia"), choice.secondCopy);
    store.WriteInteger(QStringLiteral("printdoc\\duplicados"), choice.duplicates);
    // The choices are already stored here, so an empty one is remembered too; no copy has reached
    // the sink.
    if (!choice.original && !choice.secondCopy && choice.duplicates <= 0) {
        ShowMessage(QStringLiteral("Não há nada para imprimir.\rPor favor escolha Original/Segunda Via e Nº de Duplicados"));
        return false;
    }

    // When the setting is off, originals and duplicates carry a blank label; "SEGUNDA VIA" is
    // printed either way.
    const bool originals = td.CompanyConfig().ReadBool(QStringLiteral("fac\\originais"));
    QStringList labels;
    if (choice.original)
        labels << (originals ? QStringLiteral("ORIGINAL") : QStringLiteral(" "));
    if (choice.secondCopy)
        labels << QStringLiteral("SEGUNDA VIA");
    for (int i = 0; i < choice.duplicates; ++i)
        labels << (originals ? QStringLiteral("DUPLICADO") : QStringLiteral(" "));
    for (const QString &label : labels) {
        TFACReport report(td, fac);
        report.pageTotal = pageTotal;
        report.deliveryNotes = deliveryNotes;
        report.copyLabel = label;
        report.measuresInMetres = choice.metres;
        sink(report);
    }
    return true;
}

void ExportDocumentPdf(TD &td, TFAC &fac, const QString &path, const QString &deliveryNotes, const QString &caption)
{
    BusyScope busy;
    // Unattended exports come without an editor that built the grid.
    fac.BuildPrintGrid();
    int pageTotal = 1;
    {
        TFACReport counting(td, fac);
        counting.deliveryNotes = deliveryNotes;
        pageTotal = SettlePageTotal(counting);
    }
    TFACReport report(td, fac);
    report.pageTotal = pageTotal;
    report.deliveryNotes = deliveryNotes;
    rpt::PdfInfo info;
    info.title = caption;
    info.creator = QStringLiteral("TOLMAR 2011 ") + GetExeFileVersion();
    info.keywords = (KTConfigCompany() + QStringLiteral(",tolmar")).toLower();
    report.ExportPdf(path, info);
}

} // namespace tolmar
