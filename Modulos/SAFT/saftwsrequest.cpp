/*
 * Turns one GT or GR into the SOAP request text for the authority's service. BuildRequest reads
 * the document through the audit file's own builder and query, and lays its fields out as a tree
 * of SaftWsElement in the order they will be written. WriteRequestXml puts the envelope around
 * that tree and WriteElement walks it. Values stay unescaped in the tree and are encoded once, on
 * writing; since encoding leaves plain ASCII, the Latin-1 bytes produced also fit the declared
 * utf-8.
 */
#include "saftwsrequest.h"

#include "empresa.h"
#include "fiscaldoc.h"
#include "installation.h"
#include "ktconfig.h"
#include "ktprogress.h"
#include "saftbuilder.h"
#include "saftdocsection.h"
#include "saftformat.h"
#include "saftmasterfiles.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <array>

namespace tolmar {

namespace {

// The request reads one document: no wait panel is worth showing for it.
class SilentProgress : public IProgress
{
public:
    int Start(const QString &, int, bool) override { return 1; }
    void Update(int, const QString &, int) override {}
    void Stop(int) override {}
};

// Latin-1 letters with marks as the authority's service takes them; characters not listed stay.
const std::array<const char *, 256> &TransliterationTable()
{
    // Built once, on the first call. Entries left null mean that the character is kept.
    static const std::array<const char *, 256> table = [] {
        std::array<const char *, 256> t{};
        // Control characters, line breaks and tabs included, become spaces, so an address of
        // several lines is sent as one.
        for (int c = 0; c < 32; ++c)
            t[c] = " ";
        const auto range = [&t](int from, int to, const char *text) {
            for (int c = from; c <= to; ++c)
                t[c] = text;
        };
        t[0xAA] = "a";
        t[0xAF] = "-";
        t[0xB0] = "o";
        t[0xB2] = "2";
        t[0xB3] = "3";
        t[0xBA] = "o";
        range(0xC0, 0xC5, "A");
        t[0xC6] = "AE";
        t[0xC7] = "C";
        range(0xC8, 0xCB, "E");
        range(0xCC, 0xCF, "I");
        t[0xD0] = "D";
        t[0xD1] = "N";
        range(0xD2, 0xD6, "O");
        // 0xD7 and 0xD8 fall between the ranges and are not replaced; Escaped later writes them as
        // references, such as "&#xd8;".
        range(0xD9, 0xDC, "U");
        t[0xDD] = "Y";
        t[0xDF] = "b";
        range(0xE0, 0xE5, "a");
        t[0xE6] = "ae";
        t[0xE7] = "c";
        range(0xE8, 0xEB, "e");
        range(0xEC, 0xEF, "i");
        t[0xF0] = "o";
        t[0xF1] = "n";
        range(0xF2, 0xF6, "o");
        range(0xF9, 0xFC, "u");
        t[0xFD] = "y";
        t[0xFF] = "y";
        return t;
    }();
    return table;
}

QString Transliterate(const QString &value)
{
    const auto &table = TransliterationTable();
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const ushort u = c.unicode();
        // A replacement may be longer than the character, as "AE" is for 0xC6, so positions in the
        // output do not match the input. Characters from 256 up are outside the table and are
        // copied.
        if (u < 256 && table[u])
            out += QLatin1String(table[u]);
        else
            out += c;
    }
    return out;
}

QString Escaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // Walks code points, not UTF-16 units: a character stored as a surrogate pair must become one
    // reference, since references to the two halves are not valid XML.
    for (const char32_t c : value.toUcs4()) {
        switch (c) {
        case '"': out += QLatin1String("&quot;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default:
            // Everything above 127 becomes a hexadecimal reference of at least two digits: the
            // euro sign, U+20AC, is written as "&#x20ac;". The output is therefore ASCII.
            if (c > 127)
                out += QStringLiteral("&#x%1;").arg(uint(c), 2, 16, QLatin1Char('0'));
            else
                out += QChar(char16_t(c));
        }
    }
    return out;
}

SaftWsElement Value(const QString &name, const QString &value)
{
    return SaftWsElement{name, value, {}};
}

// An address block in its short form: the fields straight under the element.
SaftWsElement Address(const QString &name, const QString &text, const QString &postal, const QString &country)
{
    const SaftAddress a = DeriveSaftAddress(text, postal, country, true);
    return SaftWsElement{name,
                         {},
                         {Value(QStringLiteral("Addressdetail"), a.detail), Value(QStringLiteral("City"), a.city),
                          Value(QStringLiteral("PostalCode"), a.postalCode),
                          Value(QStringLiteral("Country"), a.country)}};
}

bool TimeIsSet(const QDateTime &time)
{
    // The limit works out at 1902-09-26 00:00. A zero date of 1899-12-30, even with a time of day
    // on it, counts as not set, and BuildRequest then omits the element.
    return time.isValid() && time > QDateTime(QDate(1899, 12, 30).addDays(1000), QTime(0, 0));
}

void WriteElement(QByteArray &out, const SaftWsElement &e, int depth, const SaftWsLog &log)
{
    const QByteArray indent(depth * 2, ' ');
    const QByteArray name = e.name.toLatin1();
    // An element with children is written as a container and its own value is ignored. One without
    // children is written even when its value is empty, as in "<City></City>".
    if (!e.children.isEmpty()) {
        out += indent + '<' + name + ">\n";
        for (const SaftWsElement &child : e.children)
            WriteElement(out, child, depth + 1, log);
        out += indent + "</" + name + ">\n";
        return;
    }
    // A copy, because EncodeValue changes its argument in place and the request must stay as it
    // was built.
    QString value = e.value;
    EncodeValue(value, log);
    // EncodeValue leaves plain ASCII with its escapes already in place: written as it stands.
    out += indent + '<' + name + '>' + value.toLatin1() + "</" + name + ">\n";
}

} // namespace

QString SaftWsNamespace()
{
    return Installation::Current().Value(
        QStringLiteral("TransportWsNamespace"),
        QStringLiteral("https://servicos.portaldasfinancas.gov.pt/sgdtws/documentosTransporte/"));
}

void EncodeValue(QString &value, const SaftWsLog &log)
{
    // Transliteration has to come first, because escaping would already have turned the accented
    // letters into references. "José & Cª" becomes "Jose & Ca" and then "Jose &amp; Ca". Encoding
    // a value twice would escape the "&" again, so callers pass raw text.
    const QString plain = Transliterate(value);
    value = Escaped(plain);
    if (log)
        log(QStringLiteral("ENCODEVALUE [") + plain + QStringLiteral("]=>[") + value + QLatin1Char(']'));
}

SaftWsRequest BuildRequest(TD &td, qint64 serie)
{
    // The document's own date serves as both ends of the period below, which together with the
    // selection narrows the query to this one document.
    const QDate date =
        DateFromSql(td.Company().Database().SelectValue(QStringLiteral("SELECT Data FROM FAC WHERE Serie = ?"), {serie}));

    // The audit file's reader gives the document as the SAF-T file writes it.
    SilentProgress silent;
    SaftBuildServices services;
    services.progress = &silent;
    // An empty function, so building the request does not handle window messages.
    services.processEvents = [] {};
    SaftBuilder build(td, services);
    build.SetPeriod(date, date);
    build.SetSelection({serie});
    build.SetIncludeImported(true);
    SaftDocQuery query(build, QStringLiteral(" AND (TIPO='GT' OR TIPO='GR') "));
    SaftDoc doc;
    // Covers both a query that cannot start and one that yields no document, for instance when the
    // key belongs to another type. doc is filled by Next and must not be used before this test.
    if (!query.Start(QString()) || !query.Next(doc))
        throw ESaftRefusal(QStringLiteral("O documento actual não é um documento de transporte lançado"));

    // The columns are read by position further down: 0 Contrib, 1 Morada, 2 Zipcode, 3 CodPais.
    // Changing the SELECT means changing those indexes.
    const QList<QVariantList> client = td.Company().Database().Select(
        QStringLiteral("SELECT Contrib, Morada, Zipcode, CodPais FROM ENT WHERE Serie = ?"), {doc.entity});
    // Without this test, first() on an empty list would be undefined behaviour.
    if (client.isEmpty())
        throw ESaftError(QStringLiteral("Cliente #") + QString::number(doc.entity) + QStringLiteral(" não encontrado"));
    const QVariantList &ent = client.first();

    const TKTConfig &settings = td.CompanyConfig();
    const auto setting = [&settings](const char *key) { return settings.ReadString(QLatin1String(key)); };
    SaftWsRequest r;
    r.documentNumber = doc.Number();
    QList<SaftWsElement> &e = r.elements;
    e << Value(QStringLiteral("TaxRegistrationNumber"), td.Company().EmpresaStore().ReadString(QStringLiteral("nif")));
    // Trimmed before the cut, so leading spaces do not use up part of the 60 characters.
    e << Value(QStringLiteral("CompanyName"), setting("emp_name").trimmed().left(60));
    // The company's address is already stored in separate settings and is taken as it stands; the
    // addresses below are derived from free text by Address.
    e << SaftWsElement{QStringLiteral("CompanyAddress"),
                       {},
                       {Value(QStringLiteral("Addressdetail"), setting("emp_address")),
                        Value(QStringLiteral("City"), setting("emp_city")),
                        Value(QStringLiteral("PostalCode"), setting("emp_postalcode")),
                        Value(QStringLiteral("Country"), setting("emp_country"))}};
    e << Value(QStringLiteral("DocumentNumber"), r.documentNumber);
    // A cancelled document is still sent, with status "A" in place of "N".
    e << Value(QStringLiteral("MovementStatus"), doc.cancelled ? QStringLiteral("A") : QStringLiteral("N"));
    e << Value(QStringLiteral("MovementDate"), FormatSaftDate(doc.data));
    e << Value(QStringLiteral("MovementType"), doc.tipo);
    e << Value(QStringLiteral("CustomerTaxID"), CustomerTaxId(ent.at(0).toString()));
    e << Address(QStringLiteral("CustomerAddress"), ent.at(1).toString(), ent.at(2).toString(), ent.at(3).toString());
    e << Address(QStringLiteral("AddressTo"), doc.shipToAddress, doc.shipToPostal, doc.shipToCountry);
    e << Address(QStringLiteral("AddressFrom"), doc.shipFromAddress, doc.shipFromPostal, doc.shipFromCountry);
    // Missing times and plates leave their element out altogether instead of writing it empty. The
    // list order is the order in the XML, so the end time precedes the start time.
    if (TimeIsSet(doc.transportEnd))
        e << Value(QStringLiteral("MovementEndTime"), FormatSaftDateTime(doc.transportEnd));
    if (TimeIsSet(doc.transportStart))
        e << Value(QStringLiteral("MovementStartTime"), FormatSaftDateTime(doc.transportStart));
    if (!doc.plate.isEmpty())
        e << Value(QStringLiteral("VehicleID"), doc.plate);

    // The lines valued as the audit file values them, so both give the same unit prices.
    const bool priced = doc.tipo != QLatin1String("GT");
    const QList<SaftDocLine> lines = ReadDocLines(build, doc.serie);
    const QList<SaftLineAmounts> amounts =
        ValueDocumentLines(build, doc, LineDocumentOf(doc, build.CompanyProfile()), lines);
    // lines and amounts are read with the same index, so ValueDocumentLines must return one entry
    // for each line, in the same order.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const SaftDocLine &line = lines.at(i);
        const SaftLineValue &v = amounts.at(i).value;
        // For a GT the unit price is a default Currency() formatted as an amount; for a GR it is
        // worked out from the quantity, the line amount and P less L converted to euro.
        e << SaftWsElement{QStringLiteral("Line"),
                           {},
                           {Value(QStringLiteral("ProductDescription"), LineDescription(line.description)),
                            Value(QStringLiteral("Quantity"), FormatQuantity(v.q)),
                            Value(QStringLiteral("UnitOfMeasure"), UnitOfMeasureName(line.values.un)),
                            Value(QStringLiteral("UnitPrice"),
                                  priced ? FormatUnitPrice(v.q, amounts.at(i).amount, doc.ToEuro(v.P - v.L))
                                         : FormatAmount(Currency()))}};
    }
    return r;
}

QByteArray WriteRequestXml(const SaftWsRequest &request, const QString &ns, const SaftWsLog &log)
{
    // The namespace goes between double quotes in an attribute, so it is encoded like a value; a
    // quote or "&" in the setting would otherwise break the envelope. No log is passed, so this
    // step is not logged.
    QString nsValue = ns;
    EncodeValue(nsValue);
    QByteArray out;
    out += "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n";
    out += "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:ns2=\"" + nsValue.toLatin1()
           + "\">\n";
    // The security fields are written empty: the request carries no user name or password, which
    // TransportCommand passes to the Java program as arguments.
    out += "  <S:Header>\n"
           "    <wss:Security xmlns:wss=\"http://schemas.xmlsoap.org/ws/2002/12/secext\">\n"
           "      <wss:UsernameToken>\n"
           "        <wss:Username></wss:Username>\n"
           "        <wss:Password></wss:Password>\n"
           "        <wss:Nonce></wss:Nonce>\n"
           "        <wss:Created></wss:Created>\n"
           "      </wss:UsernameToken>\n"
           "    </wss:Security>\n"
           "  </S:Header>\n"
           "  <S:Body>\n"
           "    <ns2:envioDocumentoTransporteRequestElem>\n";
    // Depth 3 means six spaces, one level inside the request element, which is indented by four.
    // Each value is logged as it is encoded.
    for (const SaftWsElement &e : request.elements)
        WriteElement(out, e, 3, log);
    out += "    </ns2:envioDocumentoTransporteRequestElem>\n"
           "  </S:Body>\n"
           "</S:Envelope>\n";
    return out;
}

} // namespace tolmar
