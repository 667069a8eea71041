/*
 * Reads the documents of FAC and their lines for a section of the audit file, and writes the XML
 * parts that sections have in common. SaftDocQuery counts the matching rows and then streams them
 * one SaftDoc at a time. ReadDocLines fetches a document's lines, ValueDocumentLines turns them
 * into euro amounts that add up to the document's net, and WriteValuedLine writes each with those
 * amounts. SaftSectionBuffer holds the written documents in a temporary file until the elements
 * that precede them are known. Amounts stay in the document's currency until SaftDoc converts
 * them, and a foreign document without an exchange rate is refused there.
 */
#include "saftdocsection.h"

#include "ktnumbers.h"
#include "saftbuild.h"
#include "saftformat.h"
#include "saftxmlwriter.h"
#include "sqlconnection.h"

#include <QSqlError>
#include <QSqlRecord>

namespace tolmar {

namespace {

// Every FAC column a section writes; one list for the three sections keeps the reader in one place.
const char *const kDocColumns =
    "Serie, Tipo, Numero, FACSERIE, SUFIXO, Data, ANULADA, dt_status, usr_status, ReasonAnul, ISIMPORTED, "
    "signature, HASHID, RIC, usr_lanc, dt_sys, Entidade, CLINOME, CLINIF, CLIMORADA, Desconto, Parcial, Moeda, "
    "Cambio, PVPCALC, IvaPerc, TIPOIVA, IVAISE, ReasonCredit, Iva, Incidencia, Total, shipToMorada, "
    "shipToZipcode, shipToCodPais, shipFromMorada, shipFromZipcode, shipFromCodPais, Matricula, "
    "hr_inicioTransporte, hr_fimTransporte, hr_carga, ATDocCodeID, signtext";

QString Text(const QSqlQuery &q, const char *column)
{
    return q.value(QLatin1String(column)).toString();
}

// A NULL column reads as 0, so the flags compared with 1 and the keys tested against 0 need no
// null check of their own.
qint64 Integer(const QSqlQuery &q, const char *column)
{
    return q.value(QLatin1String(column)).toLongLong();
}

Currency Money(const QSqlQuery &q, const char *column)
{
    return CurrencyFromSql(q.value(QLatin1String(column)));
}

} // namespace

// Type, FACSERIE and number: "FT", 3 and 25 give "FT 3/25". GrossTotal passes this text on
// together with the signed text, and refusals name the document by it.
QString SaftDoc::Number() const
{
    return tipo + QLatin1Char(' ') + QString::number(facSerie) + QLatin1Char('/') + QString::number(numero);
}

bool SaftDoc::InEuros() const
{
    // A document without a currency code was made in the company's currency.
    return IsEuroCurrency(currency);
}

namespace {

void CheckRate(const SaftDoc &doc)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative rates. A
    // NULL Cambio reads as 0, which passes for a document in euros and is refused for any other.
    if (!doc.InEuros() && !(doc.exchangeRate > 0))
        throw ESaftRefusal(QStringLiteral("O documento ") + doc.Number() + QStringLiteral(" em ") + doc.currency
                         + QStringLiteral(" não tem câmbio"));
}

} // namespace

// The rate is checked before the amount is looked at, so even a zero amount is refused when the
// rate is missing; WriteCurrency relies on this.
Currency SaftDoc::ToEuro(Currency amount) const
{
    CheckRate(*this);
    return AmountInEuros(amount, currency, exchangeRate);
}

FiscalAmounts SaftDoc::Amounts() const
{
    CheckRate(*this);
    return FiscalAmountsOf(tipo, net, vat, total, currency, exchangeRate);
}

// Goes through Amounts, so it also raises ESaftRefusal for a foreign document without a rate.
Currency SaftDoc::GrossTotal() const
{
    return FiscalGrossTotal(signedText, Number(), Amounts().gross);
}

// Builds the FROM and WHERE text that the count and the read share. Both clauses are pasted in as
// they are, so typeClause has to begin with its own AND. A document with a NULL LANCADO counts as
// 0 and is left out.
SaftDocQuery::SaftDocQuery(SaftBuild &build, const QString &typeClause, const QString &extraClause,
                           const QVariantList &extraParams)
    : m_build(build)
{
    m_where = QStringLiteral(" FROM FAC WHERE DATA>=? AND DATA<=? ") + typeClause
              + QStringLiteral(" AND (COALESCE(LANCADO, 0)=1) ") + extraClause;
    // Values are bound by position: the two dates, then extraParams. A placeholder inside
    // typeClause would therefore shift the values, while those in extraClause must follow the
    // order of extraParams.
    m_params << FormatSaftDate(build.StartDate()) << FormatSaftDate(build.EndDate()) << extraParams;
    // NULL counts as not imported, which agrees with Next, where a NULL ISIMPORTED reads as 0.
    if (!build.IncludeImported())
        m_where += QStringLiteral(" AND (ISIMPORTED=0 OR ISIMPORTED IS NULL) ");
    m_where += SelectionClause(build.Selection());
}

// Must return true before Next is called, since the query object is created here. When nothing
// matches it returns false before BeginSection, so no section is begun for the caller to show
// progress in.
bool SaftDocQuery::Start(const QString &caption)
{
    const int rows = m_build.Database().SelectValue(QStringLiteral("SELECT COUNT(*)") + m_where, m_params).toInt();
    if (rows == 0)
        return false;
    m_build.BeginSection(caption, rows);

    const QString sql = QStringLiteral("SELECT ") + QLatin1String(kDocColumns) + m_where
                        + QStringLiteral(" ORDER BY TIPO, SERIE, NUMERO");
    m_query = std::make_unique<QSqlQuery>(m_build.Database().Database());
    // Has to be set before the query is prepared. Rows are then read once in order without Qt
    // caching them, which keeps memory flat however many documents the period has.
    m_query->setForwardOnly(true);
    if (!m_query->prepare(sql))
        throw EDatabaseError(m_query->lastError().text(), sql, QStringLiteral("FAC"));
    for (const QVariant &param : m_params)
        m_query->addBindValue(param);
    if (!m_query->exec())
        throw EDatabaseError(m_query->lastError().text(), sql, QStringLiteral("FAC"));
    return true;
}

bool SaftDocQuery::Next(SaftDoc &doc)
{
    QSqlQuery &q = *m_query;
    // QSqlQuery::next returns false both after the last row and on a failed fetch. Without the
    // error test, a broken read would look like a normal end and leave documents out of the file.
    if (!q.next()) {
        if (q.lastError().isValid())
            throw EDatabaseError(q.lastError().text(), q.lastQuery(), QStringLiteral("FAC"));
        return false;
    }
    // The caller may reuse one SaftDoc for the whole loop, so it is reset to keep values of the
    // previous document from carrying over.
    doc = SaftDoc();
    doc.serie = Integer(q, "Serie");
    doc.tipo = Text(q, "Tipo").trimmed();
    doc.numero = Integer(q, "Numero");
    doc.facSerie = Integer(q, "FACSERIE");
    doc.sufixo = Text(q, "SUFIXO");
    doc.data = DateFromSql(q.value(QStringLiteral("Data")));
    doc.cancelled = BoolFromSql(q.value(QStringLiteral("ANULADA")));
    doc.statusDate = DateTimeFromSql(q.value(QStringLiteral("dt_status")));
    doc.statusUser = Text(q, "usr_status");
    doc.cancelReason = Text(q, "ReasonAnul");
    doc.imported = Integer(q, "ISIMPORTED") == 1;
    doc.signature = Text(q, "signature");
    doc.hashId = Integer(q, "HASHID");
    doc.cashVat = BoolFromSql(q.value(QStringLiteral("RIC")));
    doc.entryUser = Text(q, "usr_lanc");
    doc.entryDate = DateTimeFromSql(q.value(QStringLiteral("dt_sys")));
    doc.entity = Integer(q, "Entidade");
    doc.clientName = Text(q, "CLINOME");
    doc.clientTaxNumber = Text(q, "CLINIF");
    doc.clientAddress = Text(q, "CLIMORADA");
    doc.globalDiscount = Money(q, "Desconto");
    doc.partial = Money(q, "Parcial");
    doc.currency = Text(q, "Moeda").trimmed();
    doc.exchangeRate = q.value(QStringLiteral("Cambio")).toDouble();
    doc.pricesIncludeVat = Integer(q, "PVPCALC") == 1;
    doc.vatRate = Money(q, "IvaPerc");
    doc.vatType = Text(q, "TIPOIVA");
    doc.exemption = q.value(QStringLiteral("IVAISE"));
    doc.creditReason = Text(q, "ReasonCredit");
    doc.vat = Money(q, "Iva");
    doc.net = Money(q, "Incidencia");
    doc.total = Money(q, "Total");
    doc.shipToAddress = Text(q, "shipToMorada");
    doc.shipToPostal = Text(q, "shipToZipcode");
    doc.shipToCountry = Text(q, "shipToCodPais");
    doc.shipFromAddress = Text(q, "shipFromMorada");
    doc.shipFromPostal = Text(q, "shipFromZipcode");
    doc.shipFromCountry = Text(q, "shipFromCodPais");
    doc.plate = Text(q, "Matricula");
    doc.transportStart = DateTimeFromSql(q.value(QStringLiteral("hr_inicioTransporte")));
    doc.transportEnd = DateTimeFromSql(q.value(QStringLiteral("hr_fimTransporte")));
    doc.loadingTime = Text(q, "hr_carga");
    doc.atDocCode = Text(q, "ATDocCodeID");
    doc.signedText = Text(q, "signtext");
    return true;
}

// The inner writer starts one level deeper than the output because Finish wraps its content in the
// section's element. The output itself is not touched before Finish.
SaftSectionBuffer::SaftSectionBuffer(SaftXmlWriter &out) : m_out(out)
{
    if (!m_file.open())
        throw ESaftError(QStringLiteral("Não foi possível criar um ficheiro temporário: ") + m_file.errorString());
    m_writer = std::make_unique<SaftXmlWriter>(m_file, out.Depth() + 1);
}

SaftSectionBuffer::~SaftSectionBuffer() = default;

void SaftSectionBuffer::Finish(const QString &name, const QList<QPair<QString, QString>> &head)
{
    // What the writer still holds must reach the temporary file before AppendRaw copies it, or the
    // end of the section would be missing. The head elements are written between the opening tag
    // and the documents, so their values can be settled after the last document.
    m_writer->Flush();
    m_out.StartElement(name);
    for (const auto &[element, value] : head)
        m_out.TextElement(element, value);
    m_out.AppendRaw(m_file);
    m_out.EndElement();
}

QList<SaftDocLine> ReadDocLines(SaftBuild &build, qint64 serie)
{
    // The columns are read by position below, so the SELECT list and the row.at indexes have to
    // change together.
    const QList<QVariantList> rows = build.Database().Select(
        QStringLiteral("SELECT Valor, Quant, Precunit, UN, TotalMed, DescontoPerc, PRO, Descricao, DocLink "
                       "FROM faclines WHERE Parent = ? ORDER BY Serie"),
        {serie});
    QList<SaftDocLine> lines;
    lines.reserve(rows.size());
    for (const QVariantList &row : rows) {
        SaftDocLine line;
        line.values.valor = CurrencyFromSql(row.at(0));
        line.values.quant = row.at(1).toDouble();
        line.values.precunit = CurrencyFromSql(row.at(2));
        line.values.un = row.at(3).toString().trimmed();
        line.values.totalMed = row.at(4).toDouble();
        line.values.discountPerc = CurrencyFromSql(row.at(5));
        line.product = row.at(6);
        line.description = row.at(7).toString();
        line.docLink = row.at(8).toLongLong();
        lines.append(line);
    }
    return lines;
}

// Drops the lines whose stored Valor is exactly zero. The test is made on the document's currency,
// before any discount, rounding or conversion.
QList<SaftDocLine> ReadValuedDocLines(SaftBuild &build, qint64 serie)
{
    QList<SaftDocLine> lines = ReadDocLines(build, serie);
    lines.removeIf([](const SaftDocLine &line) { return line.values.valor.isZero(); });
    return lines;
}

// n counts from 1. Integer division keeps the text steady within a group: 1 to 10 show #1, and 20
// gives 19 / 10 * 10 + 1 = 11. The position passed on is still the real n.
void SectionProgress(SaftBuild &build, const QString &word, int n)
{
    // The text names the first of each ten; the messages run for every document.
    const int shown = (n - 1) / 10 * 10 + 1;
    build.Progress(word + QStringLiteral(" #") + QString::number(shown), n);
}

// The section passes the element names that differ between kinds of document. Reason appears for
// cancelled documents alone, with a default text when none was stored.
void WriteDocumentStatus(SaftXmlWriter &out, const SaftDoc &doc, const QString &statusElement,
                         const QString &dateElement, const QString &sourceElement, const QString &source)
{
    out.StartElement(QStringLiteral("DocumentStatus"));
    out.TextElement(statusElement, doc.cancelled ? QStringLiteral("A") : QStringLiteral("N"));
    out.TextElement(dateElement, FormatSaftDateTime(doc.statusDate));
    if (doc.cancelled)
        out.TextElement(QStringLiteral("Reason"),
                        doc.cancelReason.isEmpty() ? QStringLiteral("correcção") : doc.cancelReason);
    out.TextElement(QStringLiteral("SourceID"), doc.statusUser);
    out.TextElement(sourceElement, source);
    out.EndElement();
}

void WriteHash(SaftXmlWriter &out, const SaftDoc &doc)
{
    // An imported document gets "0" in both elements, even if a signature or key number is stored
    // with it.
    if (doc.imported) {
        out.TextElement(QStringLiteral("Hash"), QStringLiteral("0"));
        out.TextElement(QStringLiteral("HashControl"), QStringLiteral("0"));
        return;
    }
    out.TextElement(QStringLiteral("Hash"), doc.signature);
    // Documents signed before key versions were kept carry 0: they were signed with the first key.
    out.TextElement(QStringLiteral("HashControl"), QString::number(doc.hashId == 0 ? 1 : doc.hashId));
}

// Writes nothing for a document in euros. Otherwise amountInCurrency must be in the document's own
// currency, unconverted, and the rate is inverted: a stored 1.25 becomes 1 / 1.25 = 0.8.
void WriteCurrency(SaftXmlWriter &out, const SaftDoc &doc, Currency amountInCurrency)
{
    if (doc.InEuros())
        return;
    doc.ToEuro(Currency()); // refuses a document without a rate
    // The file's rate turns the document's currency into euros; the document keeps euros into it.
    QString rate = QString::number(1.0 / doc.exchangeRate, 'f', 8);
    // Eight decimals guarantee a point in the text, so the zeros of the whole part are not
    // reached: "10.00000000" becomes "10." here, and the next test leaves "10". "0.80000000"
    // becomes "0.8".
    while (rate.endsWith(QLatin1Char('0')))
        rate.chop(1);
    if (rate.endsWith(QLatin1Char('.')))
        rate.chop(1);
    out.StartElement(QStringLiteral("Currency"));
    out.TextElement(QStringLiteral("CurrencyCode"), doc.currency);
    out.TextElement(QStringLiteral("CurrencyAmount"), FormatAmount(amountInCurrency));
    out.TextElement(QStringLiteral("ExchangeRate"), rate);
    out.EndElement();
}

void WriteDocumentTotals(SaftXmlWriter &out, const SaftDoc &doc)
{
    const FiscalAmounts amounts = doc.Amounts();
    WriteDocumentTotals(out, doc, amounts.net, amounts.vat);
}

// The given net and vat must already be in euros. GrossTotal still comes from the document and is
// not added up from them.
void WriteDocumentTotals(SaftXmlWriter &out, const SaftDoc &doc, Currency net, Currency vat)
{
    out.StartElement(QStringLiteral("DocumentTotals"));
    out.TextElement(QStringLiteral("TaxPayable"), FormatAmount(vat));
    out.TextElement(QStringLiteral("NetTotal"), FormatAmount(net));
    out.TextElement(QStringLiteral("GrossTotal"), FormatAmount(doc.GrossTotal()));
    // A transport note is worth nothing in any currency.
    WriteCurrency(out, doc, doc.tipo == QLatin1String("GT") ? Currency() : doc.total);
    out.EndElement();
}

// The cut at 60 counts leading spaces, as trimming serves the blank test alone.
QString LineDescription(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("...");
    return text.left(60);
}

// Codes are matched exactly, in capitals; ReadDocLines has already trimmed them. An unknown code
// is written as it stands.
QString UnitOfMeasureName(const QString &un)
{
    if (un.isEmpty() || un == QLatin1String("UN"))
        return QStringLiteral("Unid");
    if (un == QLatin1String("ML"))
        return QStringLiteral("Metros");
    if (un == QLatin1String("M2"))
        return QStringLiteral("Metros Quadrados");
    if (un == QLatin1String("M3"))
        return QStringLiteral("Metros Cúbicos");
    if (un == QLatin1String("TN"))
        return QStringLiteral("Toneladas");
    if (un == QLatin1String("HR"))
        return QStringLiteral("Horas");
    return un;
}

QString CompanyProfile(SaftBuild &build)
{
    return build.CompanyProfile();
}

// Rate, discount and partial are copied in the document's currency; ValueDocumentLines converts
// the results to euros.
SaftLineDocument LineDocumentOf(const SaftDoc &doc, const QString &profile)
{
    SaftLineDocument d;
    d.profile = profile;
    d.pricesIncludeVat = doc.pricesIncludeVat;
    d.vatRate = doc.vatRate;
    d.globalDiscount = doc.globalDiscount;
    d.partial = doc.partial;
    return d;
}

// Lines are rounded one by one, so their sum can miss the document's net by some cents; the line
// with the largest amount takes the difference. With three lines of 33.33 and a net of 100.00, the
// remainder of 0.01 makes the first one 33.34. The result keeps the order and count of the lines
// given.
QList<SaftLineAmounts> ValueDocumentLines(SaftBuild &build, const SaftDoc &doc, const SaftLineDocument &lineDoc,
                                          const QList<SaftDocLine> &lines)
{
    const bool priced = doc.tipo != QLatin1String("GT");
    const auto roundToCurrency = [&build, &doc](Currency amount) { return build.RoundToCurrency(doc.currency, amount); };
    QList<SaftLineAmounts> out;
    out.reserve(lines.size());
    // Lines are compared without their sign, so a large negative line can be the one that takes
    // the difference.
    const auto magnitude = [](Currency c) { return c < Currency() ? -c : c; };
    Currency sum;
    qsizetype largest = -1;
    for (const SaftDocLine &line : lines) {
        SaftLineAmounts a;
        a.value = ValueSaftLine(lineDoc, line.values, roundToCurrency);
        // A transport note's lines skip the conversion, yet its rate is still checked, because
        // Amounts is called after the loop.
        if (priced) {
            a.amount = doc.ToEuro(a.value.A - a.value.D);
            a.settlement = doc.ToEuro(a.value.D);
        }
        sum += a.amount;
        // The index is taken before the line is appended, when out.size() is the position it is
        // about to get. The strict comparison keeps the first of equal lines.
        if (largest < 0 || magnitude(a.amount) > magnitude(out.at(largest).amount))
            largest = out.size();
        out << a;
    }
    const Currency remainder = doc.Amounts().net - sum;
    if (largest >= 0 && !remainder.isZero()) {
        // The correction goes to amount and settlement alone; a.value stays as computed. In the
        // example above, a settlement of 5.00 on that line would become 4.99.
        SaftLineAmounts &a = out[largest];
        a.amount += remainder;
        // A line's discount is what it loses before its amount: it gives back what the line gained.
        if (!a.settlement.isZero())
            a.settlement -= remainder;
    }
    return out;
}

// amounts must be the entry ValueDocumentLines gave for this same line. kind also has to agree
// with the document's type: Transport decides here what "GT" decides there, namely that the line
// carries no price.
void WriteValuedLine(SaftBuild &build, SaftXmlWriter &out, const SaftDoc &doc, const SaftDocLine &line,
                     const SaftLineAmounts &amounts, int number, SaftLineKind kind)
{
    const SaftLineValue &v = amounts.value;
    const bool creditNote = kind == SaftLineKind::CreditNote || kind == SaftLineKind::CreditNote101;
    const bool invoice = kind == SaftLineKind::Invoice || creditNote;
    const bool priced = kind != SaftLineKind::Transport;

    out.StartElement(QStringLiteral("Line"));
    out.TextElement(QStringLiteral("LineNumber"), QString::number(number));
    build.AddProduct(line.product, out);
    out.TextElement(QStringLiteral("Quantity"), FormatQuantity(v.q));
    out.TextElement(QStringLiteral("UnitOfMeasure"), UnitOfMeasureName(line.values.un));
    // The price is worked out from the quantity, the corrected euro amount and P - L converted to
    // euros. A transport line writes a zero amount instead.
    out.TextElement(QStringLiteral("UnitPrice"),
                    priced ? FormatUnitPrice(v.q, amounts.amount, doc.ToEuro(v.P - v.L)) : FormatAmount(Currency()));
    if (invoice)
        out.TextElement(QStringLiteral("TaxPointDate"), FormatSaftDate(doc.data));
    if (creditNote) {
        out.StartElement(QStringLiteral("References"));
        // This kind puts Reference and Reason inside an extra CreditNote element, which the same
        // test must close before References ends.
        if (kind == SaftLineKind::CreditNote101)
            out.StartElement(QStringLiteral("CreditNote"));
        // A line with no linked document has docLink 0, also when the column is NULL; it then
        // carries the Reason without a Reference.
        if (line.docLink != 0)
            out.TextElement(QStringLiteral("Reference"), build.DocumentReference(line.docLink));
        out.TextElement(QStringLiteral("Reason"), doc.creditReason);
        if (kind == SaftLineKind::CreditNote101)
            out.EndElement();
        out.EndElement();
    }
    out.TextElement(QStringLiteral("Description"), LineDescription(line.description));
    out.TextElement(creditNote ? QStringLiteral("DebitAmount") : QStringLiteral("CreditAmount"),
                    FormatAmount(amounts.amount));
    if (priced) {
        // VAT type, rate and exemption belong to the document, so all its lines are written with
        // the same tax.
        build.AddTax(out, doc.vatType, doc.vatRate, doc.exemption);
        if (!amounts.settlement.isZero())
            out.TextElement(QStringLiteral("SettlementAmount"), FormatAmount(amounts.settlement));
    }
    out.EndElement();
}

} // namespace tolmar
