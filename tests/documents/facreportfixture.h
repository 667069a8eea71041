#pragma once
// Documents of a real company printed into PDF files and read back with the poppler tools.

#include "controlfixture.h"
#include "facreport.h"
#include "facreportoutput.h"
#include "ktlog2.h"
#include "ledgerfixture.h"
#include "ktnumbers.h"
#include "sessionfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace tolmar::test {

// The output of a tool run with an argument list; empty when it could not run.
inline QString RunTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a PDF (one page, or all when page is 0), laid out as on the page.
inline QString PdfText(const QString &pdf, int page = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return RunTool(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
}

inline int PdfPages(const QString &pdf)
{
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const QRegularExpressionMatch m = pages.match(RunTool(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The number of times the text appears.
inline int Occurrences(const QString &text, const QString &what)
{
    return static_cast<int>(text.count(what));
}

class FacReportTest : public PostingSessionTest
{
protected:
    void SetUp() override
    {
        PostingSessionTest::SetUp();
        const QString installation = SandboxProgramDir() + "/installation.ini";
        WriteFile(installation, ReadFile(installation) + "CertificateNumber=1234\r\n");
        Installation::Reload();
        SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
    }
    void TearDown() override
    {
        ShutdownLogs();
        PostingSessionTest::TearDown();
    }

    // A draft of the client with lines of the given values (euros), made current and its grid
    // built; totals as valuation leaves them at 23 % VAT.
    int Draft(const QString &tipo, const QStringList &values, const QString &data = "2025-03-10")
    {
        Currency sum;
        for (const QString &v : values)
            sum += Currency::fromString(v);
        const Currency vat = RoundMoney(sum * 0.23);
        Db().Exec("INSERT INTO FAC (Tipo, Tipo2, Data, Entidade, Moeda, Parcial, Incidencia, IvaPerc, Iva, Total, "
                  "TIPOIVA, Dias, AFSTOCKS, Lancado, Numero, template, Matricula, shipFromMorada, shipFromZipcode, "
                  "shipToMorada, shipToZipcode, hr_carga, Obs) "
                  "VALUES (?, 'nac', ?, ?, 'EUR', ?, ?, 23, ?, ?, 'NOR', 30, 0, 0, 0, 0, '12-AB-34', 'Armazém', "
                  "'4000-002 Porto', 'Cliente', '1000-001 Lisboa', '2025/03/10 15:00', 'Entregar de manhã')",
                  {tipo, data, client, sum.toDouble(), sum.toDouble(), vat.toDouble(), (sum + vat).toDouble()});
        const int serie = Db().SelectValue("SELECT last_insert_rowid()").toInt();
        int n = 0;
        // One commit for all the lines: a file synchronised per line makes long documents slow.
        Db().StartTransaction();
        for (const QString &v : values)
            Db().Exec("INSERT INTO faclines (Parent, Quant, Prod, Descricao, UN, Precunit, Valor, PRO) "
                      "VALUES (?, 1, ?, ?, 'UN', ?, ?, 0)",
                      {serie, QString("P%1").arg(++n), QString("Artigo %1").arg(n, 3, 10, QLatin1Char('0')), v, v});
        Db().Commit();
        MakeCurrent(serie);
        return serie;
    }

    void MakeCurrent(int serie)
    {
        td->FACTable().Refresh();
        ASSERT_TRUE(td->FACTable().Locate("Serie", serie));
        fac->BuildPrintGrid();
    }

    // Posts the document and shows it to print.
    void Post(int serie)
    {
        ASSERT_TRUE(fac->PostDocument(serie, false)) << dialogs->failures.join("|");
        MakeCurrent(serie);
    }

    // The current document as a PDF file in the sandbox.
    QString Export(const QString &name, const QString &deliveryNotes = QString())
    {
        const QString path = SandboxDir() + "/" + name + ".pdf";
        ExportDocumentPdf(*td, *fac, path, deliveryNotes, "Documento " + name);
        return path;
    }

    QString DocField(int serie, const QString &field)
    {
        return Db().SelectValue("SELECT " + field + " FROM FAC WHERE Serie = ?", {serie}).toString();
    }

    static QStringList MainLog() { return MainLogMessages(); }

    static QStringList Values(int count, const QString &value = "1.00")
    {
        return QStringList(count, value);
    }
};

} // namespace tolmar::test
