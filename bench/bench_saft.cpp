// SAF-T export speed and memory: the program's audit-file builder against a bare peer that writes
// the same bytes with plain QSqlQuery reads and fwrite, in one process, on one company of
// `documents` posted invoices of five lines (50 clients, 200 products, two VAT rates).
//
// Side by side, the program's side runs a section that refers to every document's client, products
// and tax as the real sections do (so the master files are gathered over the whole company) and
// writes the header and the master files; the bare peer writes the same header and master files.
// The benchmark checks that both files hold the same bytes. Then the program writes the whole file
// with its real sections, and the earlier 1.01_01 file, each for its own time, throughput and memory.
// Last, the document sections: the program's file with its SalesInvoices against the bare header
// and master files plus a bare peer of the sections (each read by one query and written with
// QXmlStreamWriter), interleaved; both sides' SalesInvoices elements are compared by name.
//
// Usage: bench_saft [documents]   (default 100000)
// The company lives in a temporary folder under $TMPDIR: point it at the disk to measure.
#include "econtrol.h"
#include "empresa.h"
#include "installation.h"
#include "ktappdata.h"
#include "ktconfig.h"
#include "programfolder.h"
#include "saft101builder.h"
#include "saftbuilder.h"
#include "saftxmlwriter.h"
#include "sqlconnection.h"
#include "td.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QBuffer>
#include <QMap>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <exception>
#include <stdexcept>

using namespace tolmar;

namespace {

// FillCompany spreads invoices over these by modulo, so invoice i bills client i % 50: invoices 0
// and 50 go to the same one.
constexpr int kClients = 50;
// Lines walk through the products in turn, five per invoice, so forty invoices cover one round of
// 200.
constexpr int kProducts = 200;
// The totals written into FAC assume five lines of value 10 each. Changing this alone leaves the
// 50 in Parcial and Incidencia out of step with the lines.
constexpr int kLines = 5;
const QString kAdminPassword = QStringLiteral("bench-admin");
// Both exports use this period, and FillCompany dates its invoices from the first day. 2025 has
// 365 days, so i % 365 stays inside it.
const QDate kStart(2025, 1, 1);
const QDate kEnd(2025, 12, 31);

long PeakRssKb()
{
    // ru_maxrss is a high-water mark for the whole process, in kilobytes on Linux. It does not
    // fall when memory is freed, so a run that stays under an earlier peak shows no growth, and
    // the order of the runs in RunBench matters.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Exec(QSqlQuery &q)
{
    // Running the query also resets the position for addBindValue, which is why callers can bind a
    // fresh row to the same prepared statement after each call. A failure becomes an exception
    // that main reports.
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
}

// Clients, products and posted invoices written straight to the company's tables.
void FillCompany(const QString &databasePath, int documents)
{
    {
        // The connection has its own name, and the inner block makes the handle and its queries go
        // out of scope before removeDatabase. Qt complains about a connection still in use
        // otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(databasePath);
        if (!db.open())
            throw std::runtime_error("cannot open the company");
        // One transaction holds every insert. Without it SQLite would commit each row by itself,
        // and filling the company would take far longer.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO ENT (Serie, Nome, Contrib, Morada, Zipcode, CodPais, Moeda, ROLES) "
                                 "VALUES (?, ?, ?, ?, ?, '054400', 'EUR', '[CL]')"));
        // Serie runs from 1001 to 1050, and the tax number follows the same index. Client 7 gets
        // the postcode text "1100-007 Lisboa", which BareExport later splits at its first space.
        // The accented street name exercises the Windows-1252 encoding.
        for (int e = 1; e <= kClients; ++e) {
            q.addBindValue(1000 + e);
            q.addBindValue(QStringLiteral("Cliente Exemplar %1 Lda").arg(e));
            q.addBindValue(QString::number(500000000 + e));
            q.addBindValue(QStringLiteral("Rua da Conceição %1").arg(e));
            q.addBindValue(QStringLiteral("1100-%1 Lisboa").arg(e, 3, 10, QLatin1Char('0')));
            Exec(q);
        }
        q.prepare(QStringLiteral("INSERT INTO PRO (SERIE, CODE, NOME, HASSTK) VALUES (?, ?, ?, ?)"));
        for (int p = 1; p <= kProducts; ++p) {
            q.addBindValue(5000 + p);
            q.addBindValue(QStringLiteral("ART%1").arg(p, 5, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("Artigo de teste nº %1").arg(p));
            // Each third product has no stock flag: product 3 is stored with false and comes out
            // of the bare peer as type "S", while product 4 comes out as "P".
            q.addBindValue(p % 3 != 0);
            Exec(q);
        }
        QSqlQuery doc(db);
        // The eleven placeholders are bound by position below, so the order of the bindings must
        // follow the column list, skipping the columns with literal values. The net amount is
        // fixed at 50, that is, five lines of 10.
        doc.prepare(QStringLiteral(
            "INSERT INTO FAC (Serie, Entidade, Tipo, Numero, FACSERIE, Data, ANO, Lancado, CLINOME, CLINIF, CLIMORADA, "
            "Moeda, TIPOIVA, IvaPerc, Parcial, Incidencia, Iva, Total, dt_sys, dt_status, usr_lanc, usr_status, "
            "signature, HASHID, ANULADA) VALUES (?, ?, 'FT', ?, 1, ?, '2025', 1, ?, '', '', 'EUR', 'NOR', ?, 50, 50, "
            "?, ?, ?, ?, 'admin', 'admin', ?, 1, 0)"));
        QSqlQuery line(db);
        line.prepare(QStringLiteral("INSERT INTO faclines (Parent, Quant, Descricao, UN, Precunit, Valor, PRO) "
                                    "VALUES (?, 1, ?, 'UN', 10, 10, ?)"));
        // One constant text serves as every invoice's signature, so each document carries the same
        // number of bytes for it.
        const QString signature = QString(172, QLatin1Char('S'));
        for (int i = 0; i < documents; ++i) {
            // Serie is the key that faclines.Parent refers to. It rises with i, so ordering by it
            // gives the order of insertion.
            const int serie = 100000 + i;
            const int entity = 1001 + i % kClients;
            // Invoices 0, 7, 14 and so on take the 6 % rate and the others 23 %. As invoice 0 is
            // reduced, 6.00 is the first rate met and 23.00 the second.
            const bool reduced = i % 7 == 0;
            // Invoice 364 falls on 2025-12-31 and invoice 365 is back on 2025-01-01, so with more
            // than 365 documents the dates do not rise with Serie.
            const QString date = kStart.addDays(i % 365).toString(Qt::ISODate);
            doc.addBindValue(serie);
            doc.addBindValue(entity);
            doc.addBindValue(i + 1);
            doc.addBindValue(date);
            // The name repeats the one stored in ENT for the same client: entity 1007 gives
            // "Cliente Exemplar 7 Lda" in both tables.
            doc.addBindValue(QStringLiteral("Cliente Exemplar %1 Lda").arg(entity - 1000));
            doc.addBindValue(reduced ? 6 : 23);
            // Tax on the net 50: 6 % gives 3 and a total of 53, 23 % gives 11.5 and a total of
            // 61.5.
            doc.addBindValue(reduced ? 3 : 11.5);
            doc.addBindValue(reduced ? 53 : 61.5);
            // Date and time are stored with a space between them. The bare peer turns it into the
            // "T" that the XML uses.
            doc.addBindValue(date + QStringLiteral(" 10:00:00"));
            doc.addBindValue(date + QStringLiteral(" 10:00:00"));
            doc.addBindValue(signature);
            Exec(doc);
            // The product serial counts lines across invoices: invoice 3, line index 2 gives 5001
            // + 17 = 5018. Invoices 0, 100, 200 and so on leave the last of their five lines
            // without a product.
            for (int l = 0; l < kLines; ++l) {
                line.addBindValue(serie);
                line.addBindValue(QStringLiteral("Linha %1").arg(l + 1));
                // Now and then a line without a product, which the file writes as "OTR".
                line.addBindValue(l == 4 && i % 100 == 0 ? QVariant() : QVariant(5001 + (i * kLines + l) % kProducts));
                Exec(line);
            }
        }
        db.commit();
    }
    // This has to come after the block above, when no copy of the connection or query on it is
    // left.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

// A device that forgets what it is given: the lines of the gathering section go nowhere.
class NullDevice : public QIODevice
{
public:
    // A QIODevice refuses writes until it is opened, so the device opens itself on construction.
    NullDevice() { open(QIODevice::WriteOnly); }

protected:
    // The base class declares this pure virtual, so it needs a body. The device is opened for
    // writing alone, and -1 reports that there is nothing to read.
    qint64 readData(char *, qint64) override { return -1; }
    // Reporting the full length tells the caller that everything was accepted. A smaller number
    // would look like a short write.
    qint64 writeData(const char *, qint64 len) override { return len; }
};

// What the document sections ask of the master files, for every posted invoice of the period.
SaftSection GatheringSection()
{
    // The section is built from two names and a callback. The callback receives the running build
    // and the file's own writer, which it leaves unnamed because it writes nothing to the file.
    return {QStringLiteral("Invoices"), QStringLiteral("CreateInvoices"), [](SaftBuild &b, SaftXmlWriter &) {
                QSqlQuery docs(b.Database().Database());
                docs.setForwardOnly(true);
                // The order must stay the same as in BareExport's query. Both sides meet clients,
                // products and rates in this order, and the master files must list them alike for
                // the bytes to match.
                docs.prepare(QStringLiteral("SELECT Serie, Entidade, CLINOME, CLINIF, CLIMORADA, TIPOIVA, IvaPerc, "
                                            "IVAISE FROM FAC WHERE Data >= ? AND Data <= ? AND Lancado = 1 "
                                            "ORDER BY Tipo, Serie, Numero"));
                docs.addBindValue(b.StartDate().toString(Qt::ISODate));
                docs.addBindValue(b.EndDate().toString(Qt::ISODate));
                Exec(docs);
                QSqlQuery lines(b.Database().Database());
                lines.setForwardOnly(true);
                // Prepared once and run again for each document, while the outer query is still
                // being stepped through. The lines come in Serie order, as in the bare query.
                lines.prepare(QStringLiteral("SELECT PRO FROM faclines WHERE Parent = ? ORDER BY Serie"));
                // Declared before the writer that refers to it, so it is destroyed after it.
                NullDevice null;
                SaftXmlWriter sink(null);
                while (docs.next()) {
                    // Called for every document, so the same client comes up again every 50
                    // invoices; in the bare peer a set does the work of keeping each one once.
                    b.AddCustomer(docs.value(1).toLongLong(), docs.value(2).toString(), docs.value(3).toString(),
                                  docs.value(4).toString());
                    const Currency rate = Currency::fromString(docs.value(6).toString());
                    lines.addBindValue(docs.value(0));
                    Exec(lines);
                    while (lines.next()) {
                        // AddProduct and AddTax need a writer, so they get the sink. The product
                        // is passed as a QVariant, which keeps a NULL distinct from a real serial.
                        b.AddProduct(lines.value(0), sink);
                        b.AddTax(sink, docs.value(5).toString(), rate, docs.value(7));
                    }
                }
            }};
}

// The result of one timed export. The two peaks are readings of the process's high-water mark
// around the run, so their difference is what the run added on top of everything before it.
struct Run
{
    double seconds = 0;
    qint64 bytes = 0;
    long peakBeforeKb = 0;
    long peakAfterKb = 0;
};

// These values must equal the literals that BareExport writes in its header. A change on one side
// makes the byte comparison fail and the program return 2.
void SetCompanyParameters(TKTConfig &c)
{
    c.WriteString(QStringLiteral("emp_id"), QStringLiteral("Lisboa 999"));
    c.WriteString(QStringLiteral("emp_name"), QStringLiteral("Empresa de Ensaio Lda"));
    c.WriteString(QStringLiteral("emp_phone"), QStringLiteral("213000000"));
    c.WriteString(QStringLiteral("emp_address"), QStringLiteral("Avenida da Liberdade 1"));
    c.WriteString(QStringLiteral("emp_city"), QStringLiteral("Lisboa"));
    c.WriteString(QStringLiteral("emp_postalcode"), QStringLiteral("1250-096"));
    c.WriteString(QStringLiteral("emp_country"), QStringLiteral("PT"));
}

// What the program's side writes: the master files over a gathering section, the file with its
// SalesInvoices section alone, the whole 1.04_01 file with its real sections, or the whole 1.01_01
// file (every client and product, the invoices).
enum class ProgramFile { Gathering, Invoices, Whole, Version101 };

// Each call opens the company afresh and sets its parameters before the clock starts, so the
// measured time is that of BuildFile. BareExport's clock also covers opening and removing its
// connection.
Run ProgramExport(TEControl &control, const QString &code, const QString &file,
                  ProgramFile kind = ProgramFile::Gathering)
{
    // The company is declared before the TD built on it, so it is destroyed after it.
    std::unique_ptr<TEmpresa> company = control.OpenCompany(code, false);
    TD td(*company);
    td.OpenCompany(code);
    SetCompanyParameters(td.CompanyConfig());
    SaftBuildServices services;
    // The callback does nothing, so a call to it during the build runs no event loop and adds next
    // to no time.
    services.processEvents = [] {};
    Run run;
    QElapsedTimer timer;
    // A generic lambda, because the two builder classes go through the same steps and are
    // otherwise treated as unrelated types. The peak is read just before the clock starts and just
    // after it stops.
    const auto timed = [&](auto &builder) {
        builder.SetPeriod(kStart, kEnd);
        run.peakBeforeKb = PeakRssKb();
        timer.start();
        builder.BuildFile(file);
        run.seconds = timer.nsecsElapsed() / 1e9;
        run.peakAfterKb = PeakRssKb();
    };
    if (kind == ProgramFile::Version101) {
        Saft101Builder builder(td, services);
        timed(builder);
    } else {
        // For Whole neither branch below applies, so the builder keeps the sections it starts
        // with. Gathering and Invoices each replace them with a list of one.
        SaftBuilder builder(td, services);
        if (kind == ProgramFile::Gathering)
            builder.SetSections({GatheringSection()});
        else if (kind == ProgramFile::Invoices)
            builder.SetSections({StandardSaftSections().first()}); // SalesInvoices
        timed(builder);
    }
    // The builder went out of scope with its branch above, so the size is read after its
    // destructor has run.
    run.bytes = QFileInfo(file).size();
    return run;
}

// --- the bare peer ---------------------------------------------------------------------------------

class BareXml
{
public:
    // The class borrows the stream; BareExport opens and closes it.
    explicit BareXml(FILE *f) : m_f(f) {}
    // Written as it is, with no line break, indentation, escaping or encoding, so the text must be
    // ready-made ASCII markup.
    void Raw(const char *text) { std::fputs(text, m_f); }
    // The class keeps no stack of open elements. The caller must close each one with the same name
    // and depth, or the markup and the indentation go wrong.
    void Open(const char *name, int depth)
    {
        Indent(depth);
        std::fprintf(m_f, "<%s>", name);
    }
    void Close(const char *name, int depth)
    {
        Indent(depth);
        std::fprintf(m_f, "</%s>", name);
    }
    void Text(const char *name, const QString &value, int depth)
    {
        Indent(depth);
        QString escaped = value;
        // The ampersand has to be replaced first. Otherwise the "&" of an entity just inserted
        // would be escaped again, and "a<b" would end as "a&amp;lt;b" instead of "a&lt;b".
        escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
            .replace(QLatin1Char('<'), QLatin1String("&lt;"))
            .replace(QLatin1Char('>'), QLatin1String("&gt;"))
            .replace(QLatin1Char('"'), QLatin1String("&quot;"));
        // Encoding comes after escaping and gives one byte per character, so the "ç" of a street
        // name takes one byte. The names are plain ASCII and go through fprintf unconverted.
        const QByteArray bytes = m_encode(escaped);
        std::fprintf(m_f, "<%s>", name);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_f);
        std::fprintf(m_f, "</%s>", name);
    }

private:
    // The line break comes before an element, not after it, so the file does not end in one. Depth
    // 3 gives a new line and six spaces.
    void Indent(int depth)
    {
        std::fputc('\n', m_f);
        for (int i = 0; i < 2 * depth; ++i)
            std::fputc(' ', m_f);
    }
    FILE *m_f;
    // Must agree with the encoding named in the XML declaration that BareExport writes.
    QStringEncoder m_encode{"windows-1252"};
};

// Works in two steps: one pass over the joined lines collects the clients, products and rates in
// order of first use, then the header and the master files are written from those lists with one
// lookup per client and product.
Run BareExport(const QString &databasePath, const QString &file, const QString &nif, const QString &today)
{
    Run run;
    run.peakBeforeKb = PeakRssKb();
    QElapsedTimer timer;
    // The clock runs from before the connection is opened until after the file is synced and the
    // connection removed.
    timer.start();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        db.setDatabaseName(databasePath);
        if (!db.open())
            throw std::runtime_error("cannot open the company");
        // Customers, products and rates in order of first use, in one pass over the documents' lines.
        QList<qint64> entities;
        QList<QVariant> products;
        QStringList rates;
        QSet<qint64> seenEntities;
        QSet<QString> seenProducts, seenRates;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The join gives one row per line, so a client and rate come up five times per invoice.
        // The order must match that of GatheringSection.
        q.prepare(QStringLiteral("SELECT f.Entidade, f.IvaPerc, l.PRO FROM FAC f JOIN faclines l ON l.Parent = f.Serie "
                                 "WHERE f.Data >= ? AND f.Data <= ? AND f.Lancado = 1 "
                                 "ORDER BY f.Tipo, f.Serie, f.Numero, l.Serie"));
        q.addBindValue(kStart.toString(Qt::ISODate));
        q.addBindValue(kEnd.toString(Qt::ISODate));
        Exec(q);
        while (q.next()) {
            const qint64 entity = q.value(0).toLongLong();
            if (!seenEntities.contains(entity)) {
                seenEntities.insert(entity);
                entities << entity;
            }
            // Lines without a product share the empty key, so they add one entry to the list. What
            // is stored there is the null QVariant, which the product loop turns into "OTR".
            const QString product = q.value(2).isNull() ? QString() : q.value(2).toString();
            if (!seenProducts.contains(product)) {
                seenProducts.insert(product);
                products << q.value(2);
            }
            // The rate is compared as the text that later goes into TaxPercentage: 6 becomes
            // "6.00" and 23 becomes "23.00". This avoids comparing floating-point values.
            const QString rate = QString::number(q.value(1).toDouble(), 'f', 2);
            if (!seenRates.contains(rate)) {
                seenRates.insert(rate);
                rates << rate;
            }
        }

        // Binary mode keeps line ends as written, and an existing file is cut to nothing first.
        // RunBench relies on that when it writes the same path again in each round.
        FILE *f = std::fopen(file.toLocal8Bit().constData(), "wb");
        if (!f)
            throw std::runtime_error("cannot write the bare file");
        BareXml x(f);
        x.Raw("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<AuditFile "
              "xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\">");
        x.Open("Header", 1);
        // The order of the fields is part of the comparison, as are the literals, which repeat
        // SetCompanyParameters. The tax number has to be the one given to CreateCompany.
        const std::pair<const char *, QString> header[] = {
            {"AuditFileVersion", "1.04_01"}, {"CompanyID", "Lisboa 999"}, {"TaxRegistrationNumber", nif},
            {"TaxAccountingBasis", "F"}, {"CompanyName", "Empresa de Ensaio Lda"}};
        for (const auto &[name, value] : header)
            x.Text(name, value, 2);
        x.Open("CompanyAddress", 2);
        x.Text("AddressDetail", QStringLiteral("Avenida da Liberdade 1"), 3);
        x.Text("City", QStringLiteral("Lisboa"), 3);
        x.Text("PostalCode", QStringLiteral("1250-096"), 3);
        x.Text("Country", QStringLiteral("PT"), 3);
        x.Close("CompanyAddress", 2);
        // The producer's number, certificate and version are read from the running program's
        // settings, so both sides use the same source for them.
        const std::pair<const char *, QString> rest[] = {
            {"FiscalYear", "2025"}, {"StartDate", kStart.toString(Qt::ISODate)}, {"EndDate", kEnd.toString(Qt::ISODate)},
            {"CurrencyCode", "EUR"}, {"DateCreated", today}, {"TaxEntity", "Global"},
            {"ProductCompanyTaxID", Installation::Current().ProducerTaxNumber()},
            {"SoftwareCertificateNumber", Installation::Current().CertificateNumber()},
            {"ProductID", "TOLMAR/Brenquista"}, {"ProductVersion", AppInfo().version}, {"Telephone", "213000000"}};
        for (const auto &[name, value] : rest)
            x.Text(name, value, 2);
        x.Close("Header", 1);

        x.Open("MasterFiles", 1);
        QSqlQuery ent(db);
        ent.prepare(QStringLiteral("SELECT Nome, Contrib, Morada, Zipcode FROM ENT WHERE Serie = ?"));
        for (qint64 entity : entities) {
            ent.addBindValue(entity);
            Exec(ent);
            // A QSqlQuery stands before its first row after it runs, so it must be moved forward
            // before any value can be read.
            ent.next();
            const QString zip = ent.value(3).toString();
            x.Open("Customer", 2);
            x.Text("CustomerID", QString::number(entity), 3);
            x.Text("AccountID", QStringLiteral("Desconhecido"), 3);
            x.Text("CustomerTaxID", ent.value(1).toString(), 3);
            x.Text("CompanyName", ent.value(0).toString(), 3);
            x.Text("Contact", QStringLiteral("Desconhecido"), 3);
            x.Open("BillingAddress", 3);
            x.Text("AddressDetail", ent.value(2).toString(), 4);
            // For "1100-007 Lisboa" the text after the first space gives the city "Lisboa", and
            // the part before it gives the postcode "1100-007". A city of several words stays
            // whole.
            x.Text("City", zip.section(QLatin1Char(' '), 1), 4);
            x.Text("PostalCode", zip.section(QLatin1Char(' '), 0, 0), 4);
            x.Text("Country", QStringLiteral("PT"), 4);
            x.Close("BillingAddress", 3);
            x.Text("SelfBillingIndicator", QStringLiteral("0"), 3);
            x.Close("Customer", 2);
        }
        QSqlQuery pro(db);
        pro.prepare(QStringLiteral("SELECT CODE, NOME, HASSTK FROM PRO WHERE SERIE = ?"));
        for (const QVariant &product : products) {
            // These defaults stand for lines without a product. For a null entry the lookup is
            // skipped and they are written as they are.
            QString type = QStringLiteral("O"), code = QStringLiteral("OTR"), name = QStringLiteral("Outros");
            if (!product.isNull()) {
                pro.addBindValue(product);
                Exec(pro);
                pro.next();
                type = pro.value(2).toBool() ? QStringLiteral("P") : QStringLiteral("S");
                code = pro.value(0).toString();
                name = pro.value(1).toString();
            }
            x.Open("Product", 2);
            x.Text("ProductType", type, 3);
            x.Text("ProductCode", code, 3);
            x.Text("ProductDescription", name, 3);
            x.Text("ProductNumberCode", code, 3);
            x.Close("Product", 2);
        }
        x.Open("TaxTable", 2);
        // With this data the loop writes 6.00 and then 23.00. The tax code is fixed because
        // FillCompany gives every invoice the type "NOR".
        for (const QString &rate : rates) {
            x.Open("TaxTableEntry", 3);
            x.Text("TaxType", QStringLiteral("IVA"), 4);
            x.Text("TaxCountryRegion", QStringLiteral("PT"), 4);
            x.Text("TaxCode", QStringLiteral("NOR"), 4);
            x.Text("Description", QStringLiteral("Continente"), 4);
            x.Text("TaxPercentage", rate, 4);
            x.Close("TaxTableEntry", 3);
        }
        x.Close("TaxTable", 2);
        x.Close("MasterFiles", 1);
        // The bare file has an empty SourceDocuments element with its end tag on a line of its
        // own, and no line break after the last tag. Both details count in the byte comparison.
        x.Raw("\n  <SourceDocuments>\n  </SourceDocuments>\n</AuditFile>");
        // fflush hands the stdio buffer to the system and fsync then pushes it to the disk. In the
        // other order the last buffered bytes would miss the sync.
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakAfterKb = PeakRssKb();
    run.bytes = QFileInfo(file).size();
    return run;
}

// The bare peer of the document sections: each section's documents and lines read by one query and
// written with QXmlStreamWriter, the section buffered so that its head (entries, control totals)
// goes first, as the builder's does. The builder writes SalesInvoices, MovementOfGoods and
// Payments (no WorkingDocuments); this company holds invoices only, so the other two are empty on
// both sides and their queries read nothing.
Run BareDocumentSections(const QString &databasePath, const QString &file)
{
    Run run;
    run.peakBeforeKb = PeakRssKb();
    QElapsedTimer timer;
    timer.start();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare-docs"));
        db.setDatabaseName(databasePath);
        if (!db.open())
            throw std::runtime_error("cannot open the company");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the bare sections");
        // Two writers are at work: this one writes the frame straight to the file, and a second
        // one below writes the invoices to memory, because the entry count and totals that precede
        // them are known only after the last row.
        QXmlStreamWriter head(&out);
        head.setAutoFormatting(true);
        head.writeStartElement(QStringLiteral("SourceDocuments"));

        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Values are read by position: 0 to 18 belong to the document, 19 to 22 to the line, 23
        // and 24 to the product. The LEFT JOIN keeps lines without a product, which an inner join
        // would drop.
        q.prepare(QStringLiteral(
            "SELECT f.Serie, f.Tipo, f.FACSERIE, f.Numero, f.Data, f.ANULADA, f.dt_status, f.usr_status, f.signature, "
            "f.HASHID, f.RIC, f.usr_lanc, f.dt_sys, f.Entidade, f.IvaPerc, f.TIPOIVA, f.Iva, f.Incidencia, f.Total, "
            "l.Quant, l.UN, l.Valor, l.Descricao, p.CODE, p.NOME "
            "FROM FAC f JOIN faclines l ON l.Parent = f.Serie LEFT JOIN PRO p ON p.SERIE = l.PRO "
            "WHERE f.Data >= ? AND f.Data <= ? AND f.Lancado = 1 AND f.Tipo IN ('FT', 'VD', 'ND', 'NC') "
            "AND l.Valor <> 0 ORDER BY f.Tipo, f.Serie, f.Numero, l.Serie"));
        q.addBindValue(kStart.toString(Qt::ISODate));
        q.addBindValue(kEnd.toString(Qt::ISODate));
        Exec(q);
        QByteArray documents;
        QBuffer buffer(&documents);
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter w(&buffer);
        w.setAutoFormatting(true);
        const auto amount = [](double x) { return QString::number(x, 'f', 2); };
        const auto stamp = [](const QVariant &v) { return v.toString().replace(QLatin1Char(' '), QLatin1Char('T')); };
        // -1 means that no invoice is open yet. The serials here start at 100000, so it cannot be
        // mistaken for one.
        qint64 current = -1;
        int entries = 0;
        int line = 0;
        double totalDebit = 0, totalCredit = 0;
        // The totals of the open invoice are kept here because, when a new serial shows that it
        // has ended, the query already stands on the next invoice's row.
        QString taxPayable, netTotal, grossTotal;
        // The first end tag closes DocumentTotals and the second closes the Invoice opened in the
        // loop.
        const auto endDocument = [&] {
            w.writeStartElement(QStringLiteral("DocumentTotals"));
            w.writeTextElement(QStringLiteral("TaxPayable"), taxPayable);
            w.writeTextElement(QStringLiteral("NetTotal"), netTotal);
            w.writeTextElement(QStringLiteral("GrossTotal"), grossTotal);
            w.writeEndElement();
            w.writeEndElement();
        };
        while (q.next()) {
            const QString tipo = q.value(1).toString();
            const bool creditNote = tipo == QLatin1String("NC");
            // A change of serial starts a new invoice. This works because the query's order keeps
            // the lines of one document together.
            if (q.value(0).toLongLong() != current) {
                if (current >= 0)
                    endDocument();
                current = q.value(0).toLongLong();
                ++entries;
                line = 0;
                w.writeStartElement(QStringLiteral("Invoice"));
                // Type, series and number make up the name: the first invoice is "FT 1/1".
                w.writeTextElement(QStringLiteral("InvoiceNo"),
                                   tipo + QLatin1Char(' ') + q.value(2).toString() + QLatin1Char('/') + q.value(3).toString());
                w.writeTextElement(QStringLiteral("ATCUD"), QStringLiteral("0"));
                w.writeStartElement(QStringLiteral("DocumentStatus"));
                w.writeTextElement(QStringLiteral("InvoiceStatus"), q.value(5).toBool() ? QStringLiteral("A") : QStringLiteral("N"));
                w.writeTextElement(QStringLiteral("InvoiceStatusDate"), stamp(q.value(6)));
                w.writeTextElement(QStringLiteral("SourceID"), q.value(7).toString());
                w.writeTextElement(QStringLiteral("SourceBilling"), QStringLiteral("P"));
                w.writeEndElement();
                w.writeTextElement(QStringLiteral("Hash"), q.value(8).toString());
                w.writeTextElement(QStringLiteral("HashControl"), q.value(9).toString());
                // Period is the month of the invoice date, without a leading zero: 2025-02-01
                // gives "2".
                const QDate date = QDate::fromString(q.value(4).toString(), Qt::ISODate);
                w.writeTextElement(QStringLiteral("Period"), QString::number(date.month()));
                w.writeTextElement(QStringLiteral("InvoiceDate"), q.value(4).toString());
                w.writeTextElement(QStringLiteral("InvoiceType"), tipo);
                w.writeStartElement(QStringLiteral("SpecialRegimes"));
                w.writeTextElement(QStringLiteral("SelfBillingIndicator"), QStringLiteral("0"));
                // FillCompany leaves RIC out of its insert; a NULL here reads as false and is
                // written as "0".
                w.writeTextElement(QStringLiteral("CashVATSchemeIndicator"), q.value(10).toBool() ? QStringLiteral("1") : QStringLiteral("0"));
                w.writeTextElement(QStringLiteral("ThirdPartiesBillingIndicator"), QStringLiteral("0"));
                w.writeEndElement();
                w.writeTextElement(QStringLiteral("SourceID"), q.value(11).toString());
                w.writeTextElement(QStringLiteral("SystemEntryDate"), stamp(q.value(12)));
                w.writeTextElement(QStringLiteral("CustomerID"), q.value(13).toString());
                taxPayable = amount(q.value(16).toDouble());
                netTotal = amount(q.value(17).toDouble());
                grossTotal = amount(q.value(18).toDouble());
            }
            const double quantity = q.value(19).toDouble();
            const double value = q.value(21).toDouble();
            // CODE is NULL when the LEFT JOIN found no product, and the line is then written as
            // "OTR" and "Outros".
            const bool product = !q.value(23).isNull();
            w.writeStartElement(QStringLiteral("Line"));
            // Incremented before use, so after the reset to 0 the first line of each invoice is
            // number 1.
            w.writeTextElement(QStringLiteral("LineNumber"), QString::number(++line));
            w.writeTextElement(QStringLiteral("ProductCode"), product ? q.value(23).toString() : QStringLiteral("OTR"));
            w.writeTextElement(QStringLiteral("ProductDescription"), product ? q.value(24).toString() : QStringLiteral("Outros"));
            w.writeTextElement(QStringLiteral("Quantity"), QString::number(quantity));
            const QString un = q.value(20).toString();
            w.writeTextElement(QStringLiteral("UnitOfMeasure"), un.isEmpty() || un == QLatin1String("UN") ? QStringLiteral("Unid") : un);
            // The price is worked out from value and quantity, 10 / 1 giving "10.00". A quantity
            // of zero gives a price of 0 rather than a division by zero.
            w.writeTextElement(QStringLiteral("UnitPrice"), amount(quantity != 0 ? value / quantity : 0));
            w.writeTextElement(QStringLiteral("TaxPointDate"), q.value(4).toString());
            w.writeTextElement(QStringLiteral("Description"), q.value(22).toString().left(60));
            // A credit note's line goes on the debit side and any other on the credit side. The
            // control totals below use the same test.
            w.writeTextElement(creditNote ? QStringLiteral("DebitAmount") : QStringLiteral("CreditAmount"), amount(value));
            w.writeStartElement(QStringLiteral("Tax"));
            w.writeTextElement(QStringLiteral("TaxType"), QStringLiteral("IVA"));
            w.writeTextElement(QStringLiteral("TaxCountryRegion"), QStringLiteral("PT"));
            w.writeTextElement(QStringLiteral("TaxCode"), q.value(15).toString());
            w.writeTextElement(QStringLiteral("TaxPercentage"), amount(q.value(14).toDouble()));
            w.writeEndElement();
            w.writeEndElement();
            // Voided invoices are left out of the totals, although they still count as entries.
            // With 100000 invoices of 50 and none voided, TotalCredit is 5000000.00 and TotalDebit
            // 0.00.
            if (!q.value(5).toBool())
                (creditNote ? totalDebit : totalCredit) += value;
        }
        // No further row follows the last invoice to trigger its end, so it is closed here. If the
        // query gave no rows, nothing is open and nothing is written.
        if (current >= 0)
            endDocument();
        buffer.close();
        // With no invoices the whole SalesInvoices element is left out instead of being written
        // with zeros.
        if (entries > 0) {
            head.writeStartElement(QStringLiteral("SalesInvoices"));
            head.writeTextElement(QStringLiteral("NumberOfEntries"), QString::number(entries));
            head.writeTextElement(QStringLiteral("TotalDebit"), amount(totalDebit));
            head.writeTextElement(QStringLiteral("TotalCredit"), amount(totalCredit));
            head.writeCharacters(QString()); // closes the start tag before the raw documents
            // The buffered text goes past the writer straight into the same file, so its
            // indentation starts again from zero. SalesInvoiceElements ignores spacing, so the
            // comparison is not affected.
            out.write(documents);
            head.writeEndElement();
        }
        // Movements and payments: one query each, which finds nothing in this company.
        for (const char *types : {"'GR', 'GT'", "'RC'"}) {
            QSqlQuery none(db);
            none.setForwardOnly(true);
            // The types are put into the text of the query because a placeholder stands for one
            // value and cannot hold a list.
            none.prepare(QStringLiteral("SELECT f.Serie, l.Valor FROM FAC f JOIN faclines l ON l.Parent = f.Serie "
                                        "WHERE f.Data >= ? AND f.Data <= ? AND f.Lancado = 1 AND f.Tipo IN (%1) "
                                        "ORDER BY f.Tipo, f.Serie, f.Numero, l.Serie")
                             .arg(QLatin1String(types)));
            none.addBindValue(kStart.toString(Qt::ISODate));
            none.addBindValue(kEnd.toString(Qt::ISODate));
            Exec(none);
            // A row here would mean the company holds documents that this peer does not write, and
            // the times would no longer be for equal work, so the run stops.
            if (none.next())
                throw std::runtime_error("the bare peer writes no movements or payments");
        }
        head.writeEndElement();
        // QFile has a buffer of its own, which must reach the system before fsync can put it on
        // the disk.
        out.flush();
        fsync(out.handle());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare-docs"));
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakAfterKb = PeakRssKb();
    run.bytes = QFileInfo(file).size();
    return run;
}

// The elements under SalesInvoices, by name: what a side wrote, whatever its spacing or encoding.
QMap<QString, int> SalesInvoiceElements(const QString &file)
{
    QFile f(file);
    // A file that cannot be opened gives an empty map.
    QMap<QString, int> counts;
    if (!f.open(QIODevice::ReadOnly))
        return counts;
    QXmlStreamReader r(&f);
    // The depth below and including SalesInvoices; 0 means outside. NumberOfEntries raises it from
    // 1 to 2 and its end tag brings it back, so the end of SalesInvoices returns it to 0 and later
    // sections are not counted.
    int inside = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // name() is the local name without a namespace, so the program's file and the bare
            // sections, which declare none, can be compared.
            if (inside > 0 || r.name() == QLatin1String("SalesInvoices")) {
                ++inside;
                ++counts[r.name().toString()];
            }
        } else if (r.isEndElement() && inside > 0) {
            --inside;
        }
    }
    // The error becomes an entry in the map, so a file that breaks off does not compare equal to a
    // well-formed one.
    if (r.hasError())
        counts.insert(QStringLiteral("(error) ") + r.errorString(), 1);
    return counts;
}

// Takes its own copy of the list and sorts that. Of three runs it returns the middle one; of an
// even number it would return the upper of the two middle ones.
double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void Print(const char *side, const Run &r, int documents)
{
    // File sizes and throughput use megabytes of 1000000 bytes, while memory is turned from
    // kilobytes into units of 1024. The signed figure is the growth of the peak during the run.
    std::printf("  %-8s %8.3f s %10.1f docs/s %8.2f MB/s %10.2f MB written   peak RSS %7.1f MB (%+.1f MB)\n", side,
                r.seconds, documents / r.seconds, r.bytes / 1e6 / r.seconds, r.bytes / 1e6, r.peakAfterKb / 1024.0,
                (r.peakAfterKb - r.peakBeforeKb) / 1024.0);
}

// Sets up a throwaway installation and company, fills it, runs the exports and prints the results.
// It returns 0 when both comparisons agree, 2 when either differs and 1 when the settings file
// cannot be written; other failures leave as exceptions.
int RunBench(int documents)
{
    // The folder is deleted with this object. Being declared first, it outlives the control and
    // the files used below.
    QTemporaryDir dir;
    const QString folder = dir.path();
    QFile ini(folder + QStringLiteral("/installation.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    // The administrator password must be the one used for the login further down, and the producer
    // and certificate numbers end up in the header of the bare file.
    ini.write("InitialAdminPassword=" + kAdminPassword.toUtf8()
              + "\r\nPasswordIterations=1000\r\nProducerTaxNumber=509876543\r\nCertificateNumber=1234\r\n");
    // Closing writes out the buffered text, so that Reload below finds the full settings.
    ini.close();
    SetProgramFolder(folder);
    // The folder has to be set before the settings are read again, and both must happen before the
    // company is created.
    Installation::Reload();

    const QString data = folder + QStringLiteral("/data");
    TEControl control(data);
    // The tax number given here is passed again to BareExport, which writes it as a literal.
    const QString code = control.CreateCompany(QStringLiteral("Empresa de Ensaio"), QStringLiteral("COMERCIAL"),
                                               QString(), QStringLiteral("501234567"));
    if (!control.Login(QStringLiteral("admin"), kAdminPassword))
        throw std::runtime_error("cannot log in");
    // The bare peer and FillCompany work on the database file directly, so they need its path,
    // built from the data folder and the company's code.
    const QString database = SqlConnection::DatabasePath(data + QLatin1Char('/') + code, TEmpresa::kDatabaseFile);
    QElapsedTimer fill;
    fill.start();
    FillCompany(database, documents);
    std::printf("SAF-T export of %d posted invoices of %d lines (filled in %.1f s); %d CPUs\n", documents, kLines,
                fill.nsecsElapsed() / 1e9, QThread::idealThreadCount());

    // The bare peer first, so that the program's peak memory is what its own run adds on top.
    const QString bareFile = folder + QStringLiteral("/bare.xml");
    const QString programFile = folder + QStringLiteral("/program.xml");
    const Run bare = BareExport(database, bareFile, QStringLiteral("501234567"),
                                QDate::currentDate().toString(Qt::ISODate));
    const Run program = ProgramExport(control, code, programFile);
    // The 1.01_01 file before the whole 1.04_01 one, so that its peak is not hidden under the other's.
    const Run v101 = ProgramExport(control, code, folder + QStringLiteral("/saft101.xml"), ProgramFile::Version101);
    const Run whole = ProgramExport(control, code, folder + QStringLiteral("/whole.xml"), ProgramFile::Whole);

    // The document sections: the program's file with its SalesInvoices against the bare header and
    // master files plus the bare sections, interleaved, three runs each.
    QList<double> programRuns, bareRuns;
    const QString invoicesFile = folder + QStringLiteral("/invoices.xml");
    const QString bareSections = folder + QStringLiteral("/bare-sections.xml");
    // Taking turns spreads slow spells of the machine and the warming of disk caches over both
    // sides, and the median then drops a single outlier.
    for (int round = 0; round < 3; ++round) {
        programRuns << ProgramExport(control, code, invoicesFile, ProgramFile::Invoices).seconds;
        // A bare round is two separate files whose times are added. BareExport overwrites the
        // first bare file each time, so the byte comparison at the end reads the one from the last
        // round.
        bareRuns << BareExport(database, bareFile, QStringLiteral("501234567"), QDate::currentDate().toString(Qt::ISODate)).seconds
                        + BareDocumentSections(database, bareSections).seconds;
    }
    // Both files were overwritten in each round, so this counts the last round's output, outside
    // the timed part.
    const QMap<QString, int> programElements = SalesInvoiceElements(invoicesFile);
    const QMap<QString, int> bareElements = SalesInvoiceElements(bareSections);
    Print("bare", bare, documents);
    Print("program", program, documents);
    std::printf("  the whole file, every document and line written:\n");
    Print("program", whole, documents);
    std::printf("  the whole 1.01_01 file (every client and product, the invoices):\n");
    Print("1.01_01", v101, documents);
    std::printf("  program / bare time: %.2f\n", bare.seconds > 0 ? program.seconds / bare.seconds : 0);
    const double programMedian = Median(programRuns), bareMedian = Median(bareRuns);
    std::printf("  with SalesInvoices, median of 3 interleaved runs: program %.3f s, bare %.3f s (header and master "
                "files %s, sections with QXmlStreamWriter); program / bare %.2f\n",
                programMedian, bareMedian, "by fwrite", bareMedian > 0 ? programMedian / bareMedian : 0);
    // The sums give a sense of scale: the bare side writes 24 elements per invoice and 15 for each
    // of its five lines, 99 in all, plus 4 for the section's head, so 100000 invoices give
    // 9900004.
    std::printf("  SalesInvoices elements: program %d, bare %d, the same by name: %s\n",
                static_cast<int>(std::accumulate(programElements.cbegin(), programElements.cend(), 0)),
                static_cast<int>(std::accumulate(bareElements.cbegin(), bareElements.cend(), 0)),
                programElements == bareElements ? "yes" : "NO");
    QFile a(programFile), b(bareFile);
    // Both files are read whole into memory. This comes after the last export, so it does not
    // affect the peaks measured.
    const bool same = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
    std::printf("  same bytes: %s\n", same ? "yes" : "NO");
    return same && programElements == bareElements ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's SQL drivers are plugins and need an application object, so it must exist before the
    // first connection is opened.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help"))) {
        std::printf("usage: bench_saft [documents]   (default 100000)\n");
        return 0;
    }
    const int documents = args.isEmpty() ? 100000 : args.at(0).toInt();
    // Exceptions from any stage end here as a message on stderr and exit code 1, which keeps a
    // failed run apart from code 2, a finished run whose outputs differ.
    try {
        return RunBench(documents);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_saft: %s\n", e.what());
    }
    return 1;
}
