/*
 * Carries out the invoicing work on the document and lines that the main data module has open:
 * valuing a line being edited, preparing the texts of the print grid, finding related documents,
 * reading the template's hidden columns and signing a posted document. It owns the billing side
 * tables, opened on construction, and two relation queries that are filled on demand. Other
 * documents are reached through HeldDocument, which lends out one reusable cursor and makes extra
 * ones when holds overlap.
 */
#include "fac.h"

#include "dataset.h"
#include "empresa.h"
#include "fiscaldoc.h"
#include "globals.h"
#include "ktconfig.h"
#include "ktnumbers.h"
#include "linevaluation.h"
#include "signaturechain.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QLocale>

namespace tolmar {

namespace {

const QLocale &Portuguese()
{
    static const QLocale locale(QLocale::Portuguese, QLocale::Portugal);
    return locale;
}

} // namespace

TFAC::TFAC(TD &td, QObject *parent)
    : QObject(parent)
    , m_td(td)
    , m_hiddenColumns(std::make_unique<TKTConfig>(QStringLiteral("hiddencols")))
{
    SqlConnection &db = td.Company().Database();
    m_bancos = std::make_unique<TSqlTable>(db, QStringLiteral("facbancos"));
    m_lcarga = std::make_unique<TSqlTable>(db, QStringLiteral("faclcarga"));
    m_ldescarga = std::make_unique<TSqlTable>(db, QStringLiteral("facldescarga"));
    m_embarque = std::make_unique<TSqlTable>(db, QStringLiteral("facembarque"));
    m_pagamento = std::make_unique<TSqlTable>(db, QStringLiteral("facpagamento"));
    m_docRelations = std::make_unique<TSqlQuery>(db);
    m_lineRelations = std::make_unique<TSqlQuery>(db);
    // Set once for both queries, before they have any SQL. The first selects no Valor, but sharing
    // the loop keeps the money and date columns of the two alike.
    for (TSqlQuery *view : {m_docRelations.get(), m_lineRelations.get()}) {
        view->SetFieldType(QStringLiteral("Total"), TFieldType::ftCurrency);
        view->SetFieldType(QStringLiteral("Valor"), TFieldType::ftCurrency);
        view->SetFieldType(QStringLiteral("Data"), TFieldType::ftDate);
    }
    // The company is open whenever the invoicing module exists: its tables open with it.
    OpenBillingTables();
}

TFAC::~TFAC() = default;

// The first hold takes the shared cursor, which is made on first use and then kept. A hold made
// while that one is in use gets a cursor of its own, so opening document 8 inside a hold on
// document 5 doesn't move the outer cursor.
TFAC::HeldDocument::HeldDocument(TFAC &fac, qint64 serie) : m_fac(fac)
{
    if (fac.m_documentHeld) {
        m_own = fac.m_td.NewDocumentCursor();
        m_cursor = m_own.get();
    } else {
        if (!fac.m_document)
            fac.m_document = fac.m_td.NewDocumentCursor();
        m_cursor = fac.m_document.get();
        fac.m_documentHeld = true;
    }
    try {
        // A constructor that throws gets no destructor call. Releasing here clears m_documentHeld;
        // otherwise the shared cursor would count as taken from then on.
        fac.m_td.OpenDocument(*m_cursor, serie);
    } catch (...) {
        Release();
        throw;
    }
}

TFAC::HeldDocument::~HeldDocument()
{
    Release();
}

// Gives the cursor back, discarding changes that were not posted, so that the next hold doesn't
// inherit an open edit. A private cursor is destroyed, while the shared one is only marked free.
// The null pointer set at the end makes a second call do nothing.
void TFAC::HeldDocument::Release()
{
    if (!m_cursor)
        return;
    if (IsEditing(*m_cursor))
        m_cursor->Cancel();
    if (m_own)
        m_own.reset();
    else
        m_fac.m_documentHeld = false;
    m_cursor = nullptr;
}

// Copies the current line's fields into a LineValues, has ValueLine work out the result for the
// document type and company profile, and writes that back. It neither starts nor posts an edit:
// without one in progress it does nothing, and posting is left to the caller.
void TFAC::CalcLine()
{
    TSqlTable &lines = m_td.FacLinesTable();
    if (!IsEditing(lines))
        return;
    const TSqlTable &doc = m_td.FACTable();
    const QString currency = doc.FieldByName(QStringLiteral("Moeda"))->AsString();

    LineValues line;
    line.UN = lines.FieldByName(QStringLiteral("UN"))->AsString();
    line.Quant = lines.FieldByName(QStringLiteral("Quant"))->AsFloat();
    line.Med1 = lines.FieldByName(QStringLiteral("Med1"))->AsFloat();
    line.Med2 = lines.FieldByName(QStringLiteral("Med2"))->AsFloat();
    line.Med3 = lines.FieldByName(QStringLiteral("Med3"))->AsFloat();
    line.TotalMed = lines.FieldByName(QStringLiteral("TotalMed"))->AsFloat();
    line.Precunit = lines.FieldByName(QStringLiteral("Precunit"))->AsCurrency();
    line.DescontoPerc = lines.FieldByName(QStringLiteral("DescontoPerc"))->AsCurrency();
    line.Valor = lines.FieldByName(QStringLiteral("Valor"))->AsCurrency();

    // Rounding is passed in as a function bound to the document's currency, so ValueLine gets
    // amounts rounded for that currency without reading the document.
    const LineValues valued = ValueLine(line, doc.FieldByName(QStringLiteral("Tipo"))->AsString(), m_td.Company().Profile(),
                                        [this, currency](Currency v) { return m_td.RoundToCurrency(currency, v); });
    if (valued == line)
        return; // nothing moved: the row keeps exactly what it holds
    // Unit, unit price and discount only go in; a change ValueLine made to them would not reach
    // the row.
    lines.FieldByName(QStringLiteral("Med1"))->SetAsFloat(valued.Med1);
    lines.FieldByName(QStringLiteral("Med2"))->SetAsFloat(valued.Med2);
    lines.FieldByName(QStringLiteral("Med3"))->SetAsFloat(valued.Med3);
    lines.FieldByName(QStringLiteral("TotalMed"))->SetAsFloat(valued.TotalMed);
    lines.FieldByName(QStringLiteral("Valor"))->SetAsCurrency(valued.Valor);
    lines.FieldByName(QStringLiteral("Quant"))->SetAsFloat(valued.Quant);
}

// Works in two passes: the first adds a grid row per line and collects its texts under the line's
// Serie, the second writes the texts into the cells. The walk moves the cursor of the shared lines
// table and leaves it at the end.
void TFAC::BuildPrintGrid()
{
    m_grid.Clear();
    TSqlTable &lines = m_td.FacLinesTable();
    TSqlTable &doc = m_td.FACTable();
    lines.Refresh();

    const QString tipo = doc.FieldByName(QStringLiteral("Tipo"))->AsString();
    const QString currency = doc.FieldByName(QStringLiteral("Moeda"))->AsString();
    TKTConfig *program = Globals().ProgramConfig.get();
    // The test for a null configuration comes first, so the number of decimals is read only when
    // there is a configuration; otherwise -1 stands for no forced number.
    const bool forceDecimals = program && program->ReadBool(QStringLiteral("fac\\precunit_forcedecimals"));
    const int priceDecimals = forceDecimals ? program->ReadInteger(QStringLiteral("fac\\precunit_decimals")) : -1;

    // One walk through the lines in their stored order: the cursor reads them a page at a time,
    // where asking for each position apart would read them one by one.
    QHash<QString, QStringList> cells; // line Serie -> the texts of its grid row
    const auto field = [&lines](const char *name) { return lines.FieldByName(QLatin1String(name)); };
    for (lines.First(); !lines.Eof(); lines.Next()) {
        const qint64 serie = field("Serie")->AsLargeInt();
        m_grid.AddRow(serie);
        QString product = field("Prod")->AsString();
        const qint64 docLink = field("DocLink")->AsLargeInt();
        // On these two types a linked line shows the document it refers to in place of its
        // product. With DocLink 57 the lookup key is "FAC57", and number 12 with suffix A gives
        // "FT 12 A".
        if ((tipo == QLatin1String("RC") || tipo == QLatin1String("NC")) && docLink != 0) {
            const QString linked = QStringLiteral("FAC") + QString::number(docLink);
            product = QStringLiteral("FT ") + m_td.LookupField(linked, QStringLiteral("Numero")) + QLatin1Char(' ')
                + m_td.LookupField(linked, QStringLiteral("Sufixo"));
        }
        // The order of these ten texts is the order of the grid's columns, so a text added in the
        // middle shifts those after it.
        cells.insert(QString::number(serie),
                     {product, QuantityText(field("Vols")->AsFloat(), Portuguese()),
                      QuantityText(field("Quant")->AsFloat(), Portuguese()), field("Descricao")->AsString(),
                      m_td.FormatMeasures(field("Med1")->AsFloat(), field("Med2")->AsFloat(), field("Med3")->AsFloat()),
                      FormatFixedComma(1, 3, field("TotalMed")->AsFloat()), field("UN")->AsString(),
                      m_td.FormatAmount(currency, priceDecimals, field("Precunit")->AsCurrency()),
                      FormatPercent(field("DescontoPerc")->AsCurrency(), true),
                      m_td.FormatAmountWithCode(currency, field("Valor")->AsCurrency())});
    }

    for (int row = 0; row < m_grid.GridRowCount(); ++row) {
        // Texts are found by the row's key, not its position, and a row without texts is left as
        // it is.
        const auto at = cells.constFind(m_grid.GridRowKey(row));
        if (at == cells.cend())
            continue;
        for (int column = 0; column < at->size(); ++column)
            m_grid.SetGridCell(row, column + 1, at->at(column));
    }
}

void TFAC::OpenBillingTables()
{
    for (TSqlTable *table : {m_bancos.get(), m_lcarga.get(), m_ldescarga.get(), m_embarque.get(), m_pagamento.get()})
        table->Open();
}

void TFAC::OpenDocRelations()
{
    const TSqlTable &doc = m_td.FACTable();
    // The fields can be read only from an open table with a current row; otherwise both numbers
    // stay 0.
    const bool current = doc.Active() && !doc.IsEmpty();
    const qint64 serie = current ? doc.FieldByName(QStringLiteral("Serie"))->AsLargeInt() : 0;
    const qint64 link = current ? doc.FieldByName(QStringLiteral("DocLink"))->AsLargeInt() : 0;
    // The document it references, the documents that reference it, and the documents its own
    // lines reference (receipts and credit notes show those).
    m_docRelations->Close();
    // The parameters are bound by position. The link goes in twice so that its first test switches
    // that condition off for a document that references nothing. For document 20 with DocLink 7
    // this finds 7, those whose DocLink is 20, and those that the lines of 20 point to.
    m_docRelations->SetSQL(
        QStringLiteral("SELECT Serie, Tipo, Numero, SUFIXO AS Sufixo, Tipo2, Data, Total, Moeda, DocLink, Serie AS Parent "
                       "FROM FAC WHERE (? > 0 AND Serie = ?) OR DocLink = ? "
                       "OR Serie IN (SELECT DocLink FROM faclines WHERE Parent = ? AND DocLink > 0) ORDER BY Serie"),
        {link, link, serie, serie});
    // The lines of other documents that settle it, and its own lines that reference another.
    m_lineRelations->Close();
    // The same number is tested from both sides: if a line of receipt 30 links to invoice 20, it
    // is found from 20 by its DocLink and from 30 by its Parent. Valor is repeated as Total, so
    // both queries have a Total column.
    m_lineRelations->SetSQL(
        QStringLiteral("SELECT l.Valor, l.Parent, l.DocLink, f.Tipo, f.Numero, f.SUFIXO AS Sufixo, f.Data, f.Moeda, "
                       "l.Valor AS Total FROM faclines l JOIN FAC f ON f.Serie = l.Parent "
                       "WHERE l.DocLink = ? OR (l.Parent = ? AND l.DocLink > 0) ORDER BY l.Parent, l.Serie"),
        {serie, serie});
    m_docRelations->Open();
    m_lineRelations->Open();
}

void TFAC::CloseDocRelations()
{
    m_docRelations->Close();
    m_lineRelations->Close();
}

void TFAC::LoadTemplateHiddenColumns()
{
    // Emptied first, so that the columns of an earlier template don't linger when this one has no
    // row or no text.
    m_hiddenColumns->SetItems({});
    const QVariant templ = m_td.FACTable().FieldByName(QStringLiteral("template"))->Value();
    const QVariant text = m_td.Company().Database().SelectValue(QStringLiteral("SELECT HIDDENCOLS FROM FACTEMPL WHERE SERIE = ?"),
                                                                {templ});
    if (!text.isValid() || text.isNull())
        return;
    QString hidden = text.toString();
    // Both kinds of line break are accepted and blank lines skipped: "Vols\r\n\r\nUN\r\n" gives
    // "Vols" and "UN".
    hidden.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_hiddenColumns->SetItems(hidden.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
}

// Signs the document the caller is editing and fills in its three signature fields. It refuses one
// that is not marked Lancado or not in edit mode, since the fields could not be set then. It
// doesn't post: the signature is stored only when the caller posts the row.
void TFAC::SignPostedDocument(TDataSet &doc)
{
    if (!doc.FieldByName(QStringLiteral("Lancado"))->AsBoolean())
        throw Exception(QStringLiteral("Só pode assinar documentos lançados"));
    if (!IsEditing(doc))
        throw Exception(QStringLiteral("O documento não está em modo de edição"));
    ChainDocument chain;
    chain.tipo = doc.FieldByName(QStringLiteral("Tipo"))->AsString();
    chain.facserie = doc.FieldByName(QStringLiteral("FACSERIE"))->AsLargeInt();
    chain.numero = doc.FieldByName(QStringLiteral("Numero"))->AsLargeInt();
    chain.data = doc.FieldByName(QStringLiteral("Data"))->AsDate();
    chain.dtSys = doc.FieldByName(QStringLiteral("dt_sys"))->AsDateTime();
    // The signature covers the gross total the authority reads in the audit file and the QR code:
    // in euros, whatever the document's currency.
    const auto amount = [&doc](const char *name) { return doc.FieldByName(QLatin1String(name))->AsCurrency(); };
    chain.total = FiscalAmountsOf(chain.tipo, amount("Incidencia"), amount("Iva"), amount("Total"),
                                  doc.FieldByName(QStringLiteral("Moeda"))->AsString(),
                                  doc.FieldByName(QStringLiteral("Cambio"))->AsFloat())
                      .gross;
    // The fields are set after signing returns, so an exception from it leaves them as they were.
    const SignedDocument signedDoc = SignChainDocument(m_td.Company().Database(), chain);
    doc.FieldByName(QStringLiteral("HASHID"))->SetAsInteger(signedDoc.hashId);
    doc.FieldByName(QStringLiteral("signature"))->SetAsString(signedDoc.signature);
    doc.FieldByName(QStringLiteral("signtext"))->SetAsString(signedDoc.signtext);
}

} // namespace tolmar
