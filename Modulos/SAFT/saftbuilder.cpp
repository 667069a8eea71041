/*
 * Builds the 1.04_01 audit file and gives the section writers the services they need. Build writes
 * the documents to a temporary file first; their calls to AddCustomer, AddProduct and AddTax fill
 * m_master, from which the master files are written before the documents are appended. BuildFile
 * surrounds this with checks, the wait panel and an error message naming m_stage and m_item, which
 * therefore must be set before each piece of work. OpenFiles, WriteHeader, FinishFile and
 * RunUnderPanel are shared with the 1.01_01 builder, which has its own Build.
 */
#include "saftbuilder.h"

#include "empresa.h"
#include "installation.h"
#include "ktappdata.h"
#include "ktconfig.h"
#include "ktlog2.h"
#include "ktprogress.h"
#include "saftformat.h"
#include "saftparameters.h"
#include "saftsourcedocs.h"
#include "saftxmlwriter.h"
#include "sqlconnection.h"
#include "td.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <sys/stat.h>
#include <QTemporaryFile>

namespace tolmar {

const QString SaftBuilder::kNamespace = QStringLiteral("urn:OECD:StandardAuditFile-Tax:PT_1.04_01");

// The log callback captures this object's address, so a builder must stay where it was constructed
// while m_master is in use.
SaftBuilder::SaftBuilder(TD &td, SaftBuildServices services)
    : m_td(td)
    , m_services(std::move(services))
    , m_master(td.Company().Database(), [this](const QString &line) { Log(line); })
    , m_sections(StandardSaftSections())
{
    // Services the caller left out get their defaults here. The progress service may still be
    // null, which is why each use of it is tested; processEvents can then be called without a
    // test.
    if (!m_services.progress)
        m_services.progress = ProgressService();
    if (!m_services.processEvents)
        m_services.processEvents = [] {
            // Without an application object there is no event loop to run, as in a build started
            // outside the user interface.
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        };
}

// Closes a section panel left open when sections were used outside RunUnderPanel, which closes its
// own.
SaftBuilder::~SaftBuilder()
{
    EndSection();
}

// Stores the dates unchecked; it must be called before BuildFile, which compares their years.
void SaftBuilder::SetPeriod(const QDate &start, const QDate &end)
{
    m_start = start;
    m_end = end;
}

TKTConfig &SaftBuilder::Settings() const
{
    return m_td.CompanyConfig();
}

SqlConnection &SaftBuilder::Database()
{
    return m_td.Company().Database();
}

QString SaftBuilder::CompanyProfile() const
{
    return m_td.Company().Profile();
}

// Goes through SaftParameterValue, so a blank setting yields its default; the company name is
// passed along for that purpose.
QString SaftBuilder::CompanyParameter(const QString &key) const
{
    return SaftParameterValue(Settings(), key, CompanyName());
}

QString SaftBuilder::CompanyName() const
{
    return m_td.Company().EmpresaStore().ReadString(QStringLiteral("nome"));
}

void SaftBuilder::CheckReady() const
{
    if (m_start.year() != m_end.year())
        throw ESaftRefusal(QStringLiteral("O periodo de datas só pode incluir um ano."));
    CheckCompanyFieldsFilled(Settings(), CompanyName());
    CheckProducerSettings(Installation::Current());
}

// The checks run outside the try block, so their messages reach the user as they are. Failures of
// Build itself are reworded below with the place where they happened.
void SaftBuilder::BuildFile(const QString &fileName)
{
    const auto currencies = m_td.CacheCurrencies();
    m_master.Clear();
    CheckReady();

    // Cleared so that a failure before the first SetStage does not name the position of an earlier
    // build.
    m_stage.clear();
    m_item.clear();
    bool failed = false;
    bool refused = false;
    QString message;
    // A refusal is caught ahead of the general handlers and remembered, so that it can be thrown
    // again as a refusal and callers can still tell it from an error.
    try {
        RunUnderPanel(5, [&] { Build(fileName); });
    } catch (const EKTRefusal &e) {
        failed = refused = true;
        message = e.message();
    } catch (const Exception &e) {
        failed = true;
        message = e.message();
    } catch (const std::exception &e) {
        failed = true;
        message = QString::fromUtf8(e.what());
    }
    if (!failed)
        return;
    // For example, a failed commit while saving has the stage "save" and no item, so the text
    // begins "Ocorreu um erro ao gerar o SAFT em [save:]: ".
    const QString where = QStringLiteral("Ocorreu um erro ao gerar o SAFT em [") + m_stage + QLatin1Char(':') + m_item
                          + QStringLiteral("]: ") + message;
    if (refused)
        throw ESaftRefusal(where);
    throw ESaftError(where);
}

// Runs the build with the outer panel open and closes it on success and failure alike. A panel id
// of 0 means that none is open. The section panel is closed first because it was started inside
// this one.
void SaftBuilder::RunUnderPanel(int steps, const std::function<void()> &build)
{
    IProgress *progress = m_services.progress;
    m_panel = progress ? progress->Start(QStringLiteral("A criar ficheiro SAFT-PT"), steps, false) : 0;
    const auto close = [&] {
        EndSection();
        if (progress && m_panel)
            progress->Stop(m_panel);
        m_panel = 0;
    };
    try {
        build();
    } catch (...) {
        close();
        // Rethrows the same exception object, so callers can still distinguish refusals from
        // errors.
        throw;
    }
    close();
}

void SaftBuilder::Step(const QString &text, int position)
{
    if (m_services.progress && m_panel)
        m_services.progress->Update(m_panel, text, position);
}

void SaftBuilder::Build(const QString &fileName)
{
    const auto step = [this](const QString &text, int position) { Step(text, position); };

    // The documents first, into a file of their own: they fill the master files that come before
    // them in the audit file.
    QSaveFile file(fileName);
    // QTemporaryFile deletes itself from disk when it goes out of scope, also when an exception
    // ends the build.
    QTemporaryFile sections;
    OpenFiles(file, sections);
    step(QStringLiteral("A adicionar documentos..."), 1);
    {
        SaftXmlWriter out(sections, 2);
        WriteSourceDocuments(out);
        // Pushes the writer's text into the temporary file before FinishFile reads it back.
        out.Flush();
    }

    SaftXmlWriter out(file);
    out.WriteProlog();
    out.StartElement(QStringLiteral("AuditFile"), QStringLiteral("xmlns"), kNamespace);
    step(QStringLiteral("A criar cabeçalho..."), 2);
    Log(QStringLiteral("SAFT: CreateHeader..."));
    // An empty selection is a build by period and gives "F"; chosen documents give "P". The
    // certificate number gets no prefix here.
    WriteHeader(out, {QStringLiteral("1.04_01"), m_selection.isEmpty() ? QStringLiteral("F") : QStringLiteral("P"),
                      QString(), true});
    Log(QStringLiteral("SAFT: CreateHeader OK"));
    step(QStringLiteral("A adicionar produtos..."), 3);
    WriteMasterFiles(out);

    // Set before the commit, so that a failed save is not blamed on the tax table, the stage
    // before it.
    SetStage(QStringLiteral("save"));
    SetItem(QString());
    step(QStringLiteral("A gravar ficheiro..."), 4);
    FinishFile(out, file, sections);
    SetStage(QStringLiteral("done"));
    step(QStringLiteral("Terminado."), 5);
}

void SaftBuilder::OpenFiles(QSaveFile &file, QTemporaryFile &documents)
{
    // QTemporaryFile opens for reading and writing, which FinishFile relies on when it copies the
    // documents from the same object.
    if (!documents.open())
        throw ESaftError(QStringLiteral("Não foi possível criar um ficheiro temporário: ") + documents.errorString());
    // The audit file holds the company's whole trade: the user's alone, whatever the umask. The
    // mode is set on the copy being written, so the file never appears under its name otherwise.
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        throw ESaftError(QStringLiteral("Não foi possível criar o ficheiro ") + file.fileName() + QStringLiteral(": ")
                         + file.errorString());
}

// Expects a single open element, AuditFile, in the writer: the first EndElement closes
// SourceDocuments, the second closes AuditFile.
void SaftBuilder::FinishFile(SaftXmlWriter &out, QSaveFile &file, QIODevice &documents)
{
    out.StartElement(QStringLiteral("SourceDocuments"));
    out.AppendRaw(documents);
    out.EndElement();
    out.EndElement();
    // Must come before commit, which replaces the target with what has been written to the file so
    // far.
    out.Flush();
    if (!file.commit())
        throw ESaftError(QStringLiteral("Não foi possível gravar o ficheiro ") + file.fileName() + QStringLiteral(": ")
                         + file.errorString());
}

// The list order is the order of the sections in the file. The first text becomes the stage shown
// in error messages, the second goes to the log.
QList<SaftSection> StandardSaftSections()
{
    return {{QStringLiteral("Invoices"), QStringLiteral("CreateInvoices"), &AddSalesInvoices},
            {QStringLiteral("MOG"), QStringLiteral("CreateMOG"), &AddMovementOfGoods},
            {QStringLiteral("Payments"), QStringLiteral("CreatePayments"), &AddPayments}};
}

void SaftBuilder::WriteSourceDocuments(SaftXmlWriter &out)
{
    for (const SaftSection &s : m_sections) {
        SetStage(s.stage);
        // Emptied for each section, so that an error raised before its first document does not
        // name the last document of the previous section.
        SetItem(QString());
        Log(QStringLiteral("SAFT: ") + s.logName + QStringLiteral("..."));
        s.write(*this, out);
        // Skipped when the writer throws; RunUnderPanel then closes the section panel.
        EndSection();
        Log(QStringLiteral("SAFT: ") + s.logName + QStringLiteral(" OK"));
    }
}

// Shared by both file versions; HeaderForm carries what differs between them. Elements appear in
// the file in the order of these calls, so the sequence is part of the format.
void SaftBuilder::WriteHeader(SaftXmlWriter &out, const HeaderForm &form)
{
    const auto Parameter = [this](const char *key) { return CompanyParameter(QLatin1String(key)); };
    const Installation &installation = Installation::Current();
    QString companyId = Parameter("emp_id");
    // Replaces just this letter, in both cases: "Praça 12" becomes "Praca 12", while other
    // accented letters stay.
    companyId.replace(QStringLiteral("Ç"), QStringLiteral("C")).replace(QStringLiteral("ç"), QStringLiteral("c"));

    out.StartElement(QStringLiteral("Header"));
    out.TextElement(QStringLiteral("AuditFileVersion"), form.version);
    out.TextElement(QStringLiteral("CompanyID"), companyId);
    out.TextElement(QStringLiteral("TaxRegistrationNumber"),
                    m_td.Company().EmpresaStore().ReadString(QStringLiteral("nif")));
    out.TextElement(QStringLiteral("TaxAccountingBasis"), form.accountingBasis);
    // Trimmed before the cut, so that leading blanks do not use up part of the 60 characters.
    out.TextElement(QStringLiteral("CompanyName"), Parameter("emp_name").trimmed().left(60));
    out.StartElement(QStringLiteral("CompanyAddress"));
    out.TextElement(QStringLiteral("AddressDetail"), Parameter("emp_address"));
    out.TextElement(QStringLiteral("City"), Parameter("emp_city"));
    out.TextElement(QStringLiteral("PostalCode"), Parameter("emp_postalcode"));
    out.TextElement(QStringLiteral("Country"), Parameter("emp_country"));
    out.EndElement();
    // Taken from the start date alone, which is enough because the year check before the build
    // ensures that the end date shares it.
    out.TextElement(QStringLiteral("FiscalYear"), QString::number(m_start.year()));
    out.TextElement(QStringLiteral("StartDate"), FormatSaftDate(m_start));
    out.TextElement(QStringLiteral("EndDate"), FormatSaftDate(m_end));
    out.TextElement(QStringLiteral("CurrencyCode"), QStringLiteral("EUR"));
    out.TextElement(QStringLiteral("DateCreated"), FormatSaftDate(m_td.Company().Clock.now().date()));
    out.TextElement(QStringLiteral("TaxEntity"), QStringLiteral("Global"));
    out.TextElement(QStringLiteral("ProductCompanyTaxID"), installation.ProducerTaxNumber());
    out.TextElement(QStringLiteral("SoftwareCertificateNumber"), form.certificatePrefix + installation.CertificateNumber());
    out.TextElement(QStringLiteral("ProductID"), QStringLiteral("TOLMAR/Brenquista"));
    out.TextElement(QStringLiteral("ProductVersion"), AppInfo().version);
    out.TextElement(QStringLiteral("Telephone"), Parameter("emp_phone"));
    // Written only when filled, and then as stored.
    const std::pair<const char *, const char *> optional[] = {
        {"emp_fax", "Fax"}, {"emp_email", "Email"}, {"emp_website", "Website"}};
    for (const auto &[key, name] : optional) {
        // Without Email and Website, the fax number is the one optional element left.
        if (!form.emailAndWebsite && QLatin1String(key) != QLatin1String("emp_fax"))
            continue;
        const QString value = Parameter(key);
        if (!value.trimmed().isEmpty())
            out.TextElement(QLatin1String(name), value);
    }
    out.EndElement();
}

// The stage is set before each part and the callback reports the current key, so an error names
// the customer or product being written. It must run after the documents, which put the entries
// into m_master.
void SaftBuilder::WriteMasterFiles(SaftXmlWriter &out)
{
    const auto item = [this](const QString &key) { SetItem(key); };
    out.StartElement(QStringLiteral("MasterFiles"));
    SetStage(QStringLiteral("AddCli"));
    SetItem(QString());
    m_master.WriteCustomers(out, item);
    SetStage(QStringLiteral("AddPro"));
    SetItem(QString());
    m_master.WriteProducts(out, item);
    SetStage(QStringLiteral("addTaxTable"));
    SetItem(QString());
    // Left out when no document line registered a rate.
    if (m_master.HasTaxTable())
        m_master.WriteTaxTable(out);
    out.EndElement();
}

// This and the next two methods pass the section writers' calls on to m_master; being virtual,
// they are where Saft101Builder substitutes its own customer, product and tax rules.
QString SaftBuilder::AddCustomer(qint64 entity, const QString &name, const QString &taxNumber, const QString &address)
{
    return m_master.AddCustomer(entity, name, taxNumber, address);
}

void SaftBuilder::AddProduct(const QVariant &productKey, SaftXmlWriter &line)
{
    m_master.AddProduct(productKey, line);
}

void SaftBuilder::AddTax(SaftXmlWriter &line, const QString &vatType, Currency vatRate, const QVariant &exemptionId)
{
    m_master.AddTax(line, vatType, vatRate, exemptionId);
}

void SaftBuilder::AddAddress(SaftXmlWriter &out, const QString &name, bool wrapped, const QString &options,
                             const QString &countryCode, const QString &postalText, const QString &addressText)
{
    WriteSaftAddress(out, name, wrapped, options, countryCode, postalText, addressText);
}

// Type "FT", series 1 and number 25 give "FT 1/25". A null series or number reads as 0.
QString SaftBuilder::DocumentReference(qint64 serie)
{
    const QList<QVariantList> rows =
        Database().Select(QStringLiteral("SELECT Tipo, FACSERIE, Numero FROM FAC WHERE Serie = ?"), {serie});
    if (rows.isEmpty())
        return {};
    const QVariantList &r = rows.first();
    return r.at(0).toString() + QLatin1Char(' ') + QString::number(r.at(1).toLongLong()) + QLatin1Char('/')
           + QString::number(r.at(2).toLongLong());
}

Currency SaftBuilder::RoundToCurrency(const QString &currency, Currency amount)
{
    return m_td.RoundToCurrency(currency, amount);
}

QDateTime SaftBuilder::ParseLoadingTime(const QString &text)
{
    const QDateTime parsed = m_td.parseHoraCarga(text, false, QStringLiteral("Hora de Carga"));
    // Day 0 of the date epoch, as an unreadable time always read.
    return parsed.isValid() ? parsed : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// One section panel is open at a time: starting a new one first closes the previous one.
void SaftBuilder::BeginSection(const QString &caption, int rows)
{
    EndSection();
    if (m_services.progress)
        m_section = m_services.progress->Start(caption, rows, true);
}

// Events are processed even without a panel, so the windows stay responsive. User input can
// therefore run in the middle of a build, which the calling form must allow for.
void SaftBuilder::Progress(const QString &text, int position)
{
    if (m_services.progress && m_section)
        m_services.progress->Update(m_section, text, position);
    m_services.processEvents();
}

// Resetting the id makes repeated calls harmless, as several places close the section without
// knowing whether it is still open.
void SaftBuilder::EndSection()
{
    if (m_services.progress && m_section)
        m_services.progress->Stop(m_section);
    m_section = 0;
}

void SaftBuilder::Log(const QString &line)
{
    LogObject(this, line);
}

} // namespace tolmar
