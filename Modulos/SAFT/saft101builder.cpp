/*
 * Writes the 1.01_01 audit file straight from the database: header, clients, products, tax table
 * and sales invoices. BuildFile clears the caches, checks period and settings, then runs Build
 * under the wait panel. The invoices go to a temporary file before the tax table is written,
 * because AddTax registers each line's rate in m_master while they are being produced; FinishFile
 * then appends that file behind the master files. AddCustomer and AddProduct return the same keys
 * and codes that WriteCustomers and WriteProducts put in the master files, so the two sides must
 * change together.
 */
#include "saft101builder.h"

#include "installation.h"
#include "ktlog2.h"
#include "saftdocsection.h"
#include "saftformat.h"
#include "saftparameters.h"
#include "saftxmlwriter.h"
#include "sqlconnection.h"
#include "td.h"

#include <QSaveFile>
#include <QSqlError>
#include <QTemporaryFile>

namespace tolmar {

const QString Saft101Builder::kNamespace101 = QStringLiteral("urn:OECD:StandardAuditFile-Tax:PT_1.01_01");

namespace {

const QString kOther = QStringLiteral("-other-");

// Throws with the database's message and the SQL text, so that a failed statement cannot pass for
// an empty result in the loops that follow.
void Exec(QSqlQuery &q)
{
    if (!q.exec())
        throw EDatabaseError(q.lastError().text(), q.lastQuery());
}

// Returns a prepared statement that has not run yet: the caller binds its values, if any, and
// calls Exec. Forward-only is set before execution so that the driver need not cache the rows;
// they can be read once, in order, with next().
QSqlQuery ForwardQuery(SqlConnection &db, const QString &sql)
{
    QSqlQuery q(db.Database());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw EDatabaseError(q.lastError().text(), sql);
    return q;
}

} // namespace

// An empty text gives a list with one empty string, not an empty list, because split keeps empty
// parts. Callers must therefore expect pieces that match no family.
QStringList SaftFamilyKeys(const QString &fam)
{
    QString list = fam;
    list.remove(QLatin1Char(']')).replace(QLatin1Char('['), QLatin1Char(','));
    return list.split(QLatin1Char(','));
}

Saft101Builder::Saft101Builder(TD &td, SaftBuildServices services)
    : SaftBuilder(td, std::move(services))
{
}

Saft101Builder::~Saft101Builder() = default;

void Saft101Builder::BuildFile(const QString &fileName)
{
    // The returned object is held in a local until the call ends; without the variable it would be
    // destroyed at once, before any invoice is valued.
    const auto currencies = m_td.CacheCurrencies();
    // Both caches are emptied so that a second run on the same builder does not carry over rates
    // or product texts from the first.
    m_master.Clear();
    m_productMap.clear();
    // The header's FiscalYear comes from the start date alone, so both dates must share it:
    // 01/12/2020 to 31/12/2020 passes, 31/12/2020 to 01/01/2021 is refused.
    if (m_start.year() != m_end.year())
        throw ESaftRefusal(QStringLiteral("O periodo de datas só pode incluir um ano."));
    CheckCompanyFieldsFilled(Settings(), CompanyName());
    CheckProducerSettings(Installation::Current());
    // The six steps match the positions 1 to 6 that Build passes to Step. An exception from Build
    // leaves here unchanged once the panels are closed.
    RunUnderPanel(6, [&] { Build(fileName); });
}

void Saft101Builder::Build(const QString &fileName)
{
    // QSaveFile writes to a temporary copy and replaces the target at commit, in FinishFile; an
    // exception before that discards the copy and leaves an existing file as it was.
    QSaveFile file(fileName);
    QTemporaryFile invoices;
    OpenFiles(file, invoices);
    SaftXmlWriter out(file);
    out.WriteProlog();
    out.StartElement(QStringLiteral("AuditFile"), QStringLiteral("xmlns"), kNamespace101);
    Step(QStringLiteral("A criar cabeçalho..."), 1);
    // The prefix is joined directly to the certificate number, so its trailing space is what
    // separates the two. The final false leaves out Email and Website.
    WriteHeader(out, {QStringLiteral("1.01_01"), QStringLiteral("F"), QStringLiteral("DGCI "), false});

    // Customers and products are the company's, not the documents': they go straight to the file.
    out.StartElement(QStringLiteral("MasterFiles"));
    Step(QStringLiteral("A adicionar clientes..."), 2);
    WriteCustomers(out);
    Step(QStringLiteral("A adicionar produtos..."), 3);
    WriteProducts(out);

    // The tax table lists the rates the invoices use, so the invoices are written aside first.
    Step(QStringLiteral("A adicionar documentos..."), 4);
    {
        SaftXmlWriter section(invoices, 2);
        WriteSalesInvoices(section);
        // The text must have reached the temporary file before FinishFile copies it into the audit
        // file.
        section.Flush();
    }
    // A period whose lines register no rate gets no tax table element.
    if (m_master.HasTaxTable())
        m_master.WriteTaxTable(out);
    out.EndElement();

    Step(QStringLiteral("A gravar ficheiro..."), 5);
    FinishFile(out, file, invoices);
    Step(QStringLiteral("Terminado."), 6);
}

void Saft101Builder::WriteCustomers(SaftXmlWriter &out)
{
    // ROLES is a list of bracketed codes; instr keeps the comparison case-sensitive as the codes are.
    const QString where = QStringLiteral(" FROM ENT WHERE instr(ROLES, '[CL]') > 0");
    // The count uses the same condition as the query below, so the panel's total agrees with the
    // rows that will be read.
    BeginSection(QStringLiteral("Clientes"),
                 Database().SelectValue(QStringLiteral("SELECT COUNT(*)") + where).toInt());
    QSqlQuery q = ForwardQuery(Database(), QStringLiteral("SELECT Serie, Nome, Contrib, Morada, Zipcode, CodPais, "
                                                          "Contacto, Homepage")
                                               + where + QStringLiteral(" ORDER BY Serie"));
    Exec(q);
    for (int n = 1; q.next(); ++n) {
        // Updates at rows 1, 51, 101 and so on: Progress also processes window events, which would
        // be costly for each row.
        if ((n - 1) % 50 == 0)
            Progress(QStringLiteral("Entidade #") + QString::number(n), n);
        // The values are taken by position, so the column order of the SELECT and the field order
        // of SaftEntityRow must stay in step.
        const SaftEntityRow row{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(),   q.value(4).toString(), q.value(5).toString(),
                                q.value(6).toString(),   q.value(7).toString()};
        WriteSaftCustomer(out, m_master.MakeCustomer(QString::number(row.serie), row));
    }
    EndSection();
}

// Loads the top-level families into a hash first, so that finding a product's group needs no query
// per product, then streams the products in SERIE order.
void Saft101Builder::WriteProducts(SaftXmlWriter &out)
{
    QHash<QString, QString> topFamilies;
    // A family without a parent is a top-level one too.
    for (const QVariantList &r :
         Database().Select(QStringLiteral("SELECT SERIE, NOME FROM PROFAM WHERE COALESCE(PARENT, 0) = 0")))
        topFamilies.insert(r.at(0).toString(), r.at(1).toString());

    QSqlQuery q = ForwardQuery(Database(), QStringLiteral("SELECT CODE, NOME, HASSTK, FAM FROM PRO ORDER BY SERIE"));
    Exec(q);
    while (q.next()) {
        const QString code = q.value(0).toString();
        // AddProduct applies the same blank-code test, so an invoice line does not name a product
        // that is left out here.
        if (code.trimmed().isEmpty())
            continue;
        QString group;
        // Kept apart from the name, so that a matching family with an empty name still produces a
        // ProductGroup element.
        bool grouped = false;
        // The first key that is a top-level family wins. For "[4][12]" with only 12 at the top, ""
        // and "4" find nothing and "12" supplies the name.
        for (const QString &key : SaftFamilyKeys(q.value(3).toString())) {
            if (const auto it = topFamilies.constFind(key.trimmed()); it != topFamilies.cend()) {
                group = it.value();
                grouped = true;
                break;
            }
        }
        out.StartElement(QStringLiteral("Product"));
        out.TextElement(QStringLiteral("ProductType"), q.value(2).toBool() ? QStringLiteral("P") : QStringLiteral("S"));
        // AddProduct cuts the code to the same 30 characters, which keeps the invoice lines'
        // references equal to this value. ProductNumberCode below carries the code uncut.
        out.TextElement(QStringLiteral("ProductCode"), code.left(30));
        if (grouped)
            out.TextElement(QStringLiteral("ProductGroup"), group);
        out.TextElement(QStringLiteral("ProductDescription"), q.value(1).toString().left(60));
        out.TextElement(QStringLiteral("ProductNumberCode"), code);
        out.EndElement();
    }
    // Written whether or not a line needs it: the products are finished before the invoices are
    // read, so it is not yet known if AddProduct will refer to "OTR".
    out.StartElement(QStringLiteral("Product"));
    out.TextElement(QStringLiteral("ProductType"), QStringLiteral("O"));
    out.TextElement(QStringLiteral("ProductCode"), QStringLiteral("OTR"));
    out.TextElement(QStringLiteral("ProductDescription"), QStringLiteral("Outros"));
    out.TextElement(QStringLiteral("ProductNumberCode"), QStringLiteral("OTR"));
    out.EndElement();
}

// The invoices go to the section buffer's own writer, because the count and totals handed to
// Finish are known only after the last one. Cancelled invoices are written and counted but add
// nothing to the totals.
void Saft101Builder::WriteSalesInvoices(SaftXmlWriter &out)
{
    SaftSectionBuffer section(out);
    SaftXmlWriter &w = section.Documents();
    // The two sums are kept apart, not netted: an invoice of 100.00 and a credit note with lines
    // of 30.00 give TotalCredit 100.00 and TotalDebit 30.00.
    Currency totalDebit;
    Currency totalCredit;
    int entries = 0;
    // The text is a condition added to the query's own, hence the leading AND. When Start returns
    // false the loop is skipped and the section closes with zeros.
    SaftDocQuery query(*this, QStringLiteral(" AND (TIPO='FT' OR TIPO='VD' OR TIPO='ND' OR TIPO='NC') "));
    if (query.Start(QStringLiteral("Facturação"))) {
        const QString profile = CompanyProfile();
        // The amounts' log lines are made only when someone reads them: they come once per line.
        const bool logging = LoggingEnabled();
        SaftDoc doc;
        while (query.Next(doc)) {
            ++entries;
            SectionProgress(*this, QStringLiteral("Documento"), entries);
            const bool creditNote = doc.tipo == QLatin1String("NC");
            w.StartElement(QStringLiteral("Invoice"));
            w.TextElement(QStringLiteral("InvoiceNo"), doc.Number());
            w.TextElement(QStringLiteral("InvoiceStatus"), doc.cancelled ? QStringLiteral("A") : QStringLiteral("N"));
            WriteHash(w, doc);
            w.TextElement(QStringLiteral("Period"), QString::number(doc.data.month()));
            w.TextElement(QStringLiteral("InvoiceDate"), FormatSaftDate(doc.data));
            w.TextElement(QStringLiteral("InvoiceType"), doc.tipo);
            w.TextElement(QStringLiteral("SelfBillingIndicator"), QStringLiteral("0"));
            w.TextElement(QStringLiteral("SystemEntryDate"), FormatSaftDateTime(doc.entryDate));
            w.TextElement(QStringLiteral("CustomerID"),
                          AddCustomer(doc.entity, doc.clientName, doc.clientTaxNumber, doc.clientAddress));

            const QList<SaftDocLine> lines = ReadValuedDocLines(*this, doc.serie);
            // The whole document is valued in one call, and the result is read in parallel with
            // the lines below, so it must hold one entry per line in the same order.
            const QList<SaftLineAmounts> amounts =
                ValueDocumentLines(*this, doc, LineDocumentOf(doc, profile), lines);
            Currency net;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                WriteValuedLine(*this, w, doc, lines.at(i), amounts.at(i), int(i + 1),
                                creditNote ? SaftLineKind::CreditNote101 : SaftLineKind::Invoice);
                net += amounts.at(i).amount;
                if (logging)
                    Log((creditNote ? QStringLiteral("   linedebit  ") : QStringLiteral("   linecredit "))
                        + FormatAmount(amounts.at(i).amount));
            }

            WriteDocumentTotals(w, doc);
            w.EndElement();

            // The control totals are the sums of the lines the file holds.
            if (!doc.cancelled) {
                (creditNote ? totalDebit : totalCredit) += net;
                if (logging)
                    Log((creditNote ? QStringLiteral(" totaldebit+=") : QStringLiteral(" totalcredit+="))
                        + FormatAmount(net));
            }
        }
    }
    // The older file always has the section, with zero entries for a period without invoices.
    section.Finish(QStringLiteral("SalesInvoices"), {{QStringLiteral("NumberOfEntries"), QString::number(entries)},
                                                     {QStringLiteral("TotalDebit"), FormatAmount(totalDebit)},
                                                     {QStringLiteral("TotalCredit"), FormatAmount(totalCredit)}});
}

void Saft101Builder::AddTax(SaftXmlWriter &line, const QString &vatType, Currency vatRate,
                            const QVariant &exemptionId)
{
    // Formatted once, so that the line and the tax table entry carry the same text for the rate.
    const QString rate = FormatAmount(vatRate);
    WriteSaftTax(line, vatType, rate);
    if (vatType == QLatin1String("ISE"))
        line.TextElement(QStringLiteral("TaxExemptionReason"), m_master.ExemptionReason(exemptionId).left(60));
    m_master.AddTaxTableEntry(vatType, rate);
}

// Ignores the client details stored with the document, so an entity whose name or address changed
// between invoices keeps a single customer number.
QString Saft101Builder::AddCustomer(qint64 entity, const QString &, const QString &, const QString &)
{
    return QString::number(entity);
}

// Each key is looked up once and its pair kept in m_productMap, including the empty pair of a
// product that was not found. Both elements are written in every case.
void Saft101Builder::AddProduct(const QVariant &productKey, SaftXmlWriter &line)
{
    QString key = productKey.isNull() ? QString() : productKey.toString();
    if (key.isEmpty())
        key = kOther;
    auto it = m_productMap.constFind(key);
    if (it == m_productMap.cend()) {
        QPair<QString, QString> found;
        if (key == kOther) {
            found = {QStringLiteral("OTR"), QStringLiteral("Outros")};
        } else {
            // An empty lastQuery means the statement has not been prepared yet. Later products
            // reuse it and just bind a new key.
            if (m_product.lastQuery().isEmpty())
                m_product = ForwardQuery(Database(), QStringLiteral("SELECT CODE, NOME FROM PRO WHERE SERIE = ?"));
            // Binds the original value rather than its text form, which serves as the hash key
            // only.
            m_product.bindValue(0, productKey);
            Exec(m_product);
            // Only products with a code are in the file's product list; others give empty values.
            if (m_product.next() && !m_product.value(0).toString().trimmed().isEmpty())
                found = {m_product.value(0).toString().left(30), m_product.value(1).toString().left(60)};
            // Releases the result set, so that the statement holds no open read until the next
            // product runs it.
            m_product.finish();
        }
        it = m_productMap.insert(key, found);
    }
    line.TextElement(QStringLiteral("ProductCode"), it.value().first);
    line.TextElement(QStringLiteral("ProductDescription"), it.value().second);
}

} // namespace tolmar
