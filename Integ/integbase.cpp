#include "integbase.h"

#include "companysession.h"
#include "datasource.h"
#include "empresa.h"
#include "fac.h"
#include "ktconfig.h"
#include "ktlog2.h"
#include "faccommands.h"
#include "faceditsession.h"
#include "facreportoutput.h"
#include "ktnumbers.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <map>

namespace tolmar {

namespace {

std::map<int, TIntegBase::Factory> &Factories()
{
    static std::map<int, TIntegBase::Factory> factories;
    return factories;
}

IntegErrorsService &ErrorsSlot()
{
    static IntegErrorsService service;
    return service;
}

} // namespace

TIntegBase::TIntegBase(CompanySession &session)
    : m_session(session), m_docs(NewMemTable(true)), m_docsSource(std::make_unique<TDataSource>(m_docs.get())),
      m_lines(NewMemTable(true))
{
    using FT = TFieldType;
    TKTMemTable &d = *m_docs;
    AddFieldDef(d, QStringLiteral("ID"), FT::ftInteger, 0);
    AddFieldDef(d, QStringLiteral("doCreate"), FT::ftBoolean, 0);
    AddFieldDef(d, QStringLiteral("doctype"), FT::ftString, 2);
    AddFieldDef(d, QStringLiteral("dt"), FT::ftDate, 0);
    AddFieldDef(d, QStringLiteral("cli"), FT::ftInteger, 0);
    AddFieldDef(d, QStringLiteral("cliName"), FT::ftString, 50);
    AddFieldDef(d, QStringLiteral("cliMorada"), FT::ftString, 2048);
    AddFieldDef(d, QStringLiteral("cliZipcode"), FT::ftString, 40);
    AddFieldDef(d, QStringLiteral("cliCodPais"), FT::ftString, 10);
    AddFieldDef(d, QStringLiteral("cliNIF"), FT::ftString, 20);
    AddFieldDef(d, QStringLiteral("integObj"), FT::ftString, 10);
    AddFieldDef(d, QStringLiteral("integId"), FT::ftInteger, 0);
    AddFieldDef(d, QStringLiteral("misc1"), FT::ftString, 50);
    AddFieldDef(d, QStringLiteral("resumo"), FT::ftString, 250);
    AddFieldDef(d, QStringLiteral("TOTAL"), FT::ftCurrency, 0);
    AddPrimaryKey(d, QStringLiteral("ID"));

    TKTMemTable &l = *m_lines;
    AddFieldDef(l, QStringLiteral("_key"), FT::ftAutoInc, 0);
    AddFieldDef(l, QStringLiteral("FACID"), FT::ftInteger, 0);
    AddFieldDef(l, QStringLiteral("REF_TOLMARID"), FT::ftInteger, 0);
    AddFieldDef(l, QStringLiteral("QUANT"), FT::ftFloat, 0);
    AddFieldDef(l, QStringLiteral("DESCR"), FT::ftString, 2048);
    AddFieldDef(l, QStringLiteral("PRECUNIT"), FT::ftCurrency, 0);
    AddFieldDef(l, QStringLiteral("IVAISENOME"), FT::ftString, 100);
    AddFieldDef(l, QStringLiteral("IVAISEATCODE"), FT::ftString, 100);
    AddFieldDef(l, QStringLiteral("TBLIVA"), FT::ftString, 3);
    AddFieldDef(l, QStringLiteral("DESCONTO_PERC"), FT::ftCurrency, 0);
    AddFieldDef(l, QStringLiteral("INCIDENCIA"), FT::ftCurrency, 0);
    AddFieldDef(l, QStringLiteral("TXIVA"), FT::ftCurrency, 0);
    AddPrimaryKey(l, QStringLiteral("_key"));

    m_docs->Open();
    m_lines->SetMasterSource(m_docs.get(), {QStringLiteral("ID")}, {QStringLiteral("FACID")});
    m_lines->Open();
}

TIntegBase::~TIntegBase() = default;

std::unique_ptr<TIntegBase> TIntegBase::CreateConfigured(CompanySession &session)
{
    const int type = session.Company().Config().ReadInteger(QStringLiteral("integ\\type"));
    const auto it = Factories().find(type);
    if (it == Factories().end() || !it->second)
        return nullptr;
    return it->second(session);
}

void TIntegBase::RegisterIntegrator(int integType, Factory factory)
{
    Factories()[integType] = std::move(factory);
}

void TIntegBase::ReadPendingDocuments() {}
void TIntegBase::AfterDocumentCreated() {}
void TIntegBase::ValidateLinks() { m_messages.clear(); }
QString TIntegBase::CheckDocument() { return QString(); }
void TIntegBase::StorePDF(const QString &) {}
void TIntegBase::SendCurrentPDF() {}
TIntegBase *TIntegBase::GetIntegrator() { return this; }
QString TIntegBase::GetStoreLocation() { return QString(); }

// --- creating a pending document ------------------------------------------------------------------

namespace {

// Two-letter country of the outside system -> the six-digit code of ENT.CodPais.
QString CountryCodeFor(const QString &iso)
{
    static const QHash<QString, QString> codes{
        {QStringLiteral("PT"), QStringLiteral("054400")}, {QStringLiteral("BR"), QStringLiteral("090300")},
        {QStringLiteral("FR"), QStringLiteral("051900")}, {QStringLiteral("ES"), QStringLiteral("054900")},
        {QStringLiteral("AE"), QStringLiteral("071300")}, {QStringLiteral("GB"), QStringLiteral("055700")},
        {QStringLiteral("NL"), QStringLiteral("054100")}, {QStringLiteral("US"), QStringLiteral("080300")},
        {QStringLiteral("PL"), QStringLiteral("054300")}};
    return codes.value(iso.trimmed().toUpper());
}

QString Slashed(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

// A date the outside system left empty comes as null or as a day near the date epoch (not above
// day 100 of 1899-12-30).
bool IsNoDate(const QDate &date)
{
    return !date.isValid() || date <= QDate(1899, 12, 30).addDays(100);
}

// Nobody watches the creation: a failed posting check raises to the caller instead of going to a
// window, and the session's own dialogs come back afterwards.
class UnattendedPostingScope
{
public:
    explicit UnattendedPostingScope(TFAC &fac) : m_fac(fac), m_previous(&fac.PostingDialogs())
    {
        m_fac.SetPostingDialogs(&m_unattended);
    }
    ~UnattendedPostingScope() { m_fac.SetPostingDialogs(m_previous); }
    UnattendedPostingScope(const UnattendedPostingScope &) = delete;
    UnattendedPostingScope &operator=(const UnattendedPostingScope &) = delete;

private:
    TFAC &m_fac;
    TFACPostingDialogs *m_previous;
    UnattendedPostingDialogs m_unattended;
};

TField *F(const TDataSet &ds, const char *name)
{
    return ds.FieldByName(QString::fromLatin1(name));
}

// Writes fields of TD's current FAC row and stores it.
void StoreDocumentFields(TSqlTable &doc, const std::function<void()> &write)
{
    doc.Edit();
    try {
        write();
        doc.Post();
    } catch (...) {
        if (doc.State() != TDataSetState::dsBrowse)
            doc.Cancel();
        throw;
    }
}

} // namespace

void TIntegBase::CreateDocument()
{
    TD &td = m_session.Data();
    TFAC &fac = m_session.Invoicing();
    TDUnattendedScope unattended(td);
    try {
        QString folder = m_pdfFolder.isEmpty() ? DefaultIntegPdfFolder() : m_pdfFolder;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        CheckFolder(folder, folder);
        const QString store = GetStoreLocation();
        if (!store.isEmpty())
            CheckFolder(store, QStringLiteral("GESDOC"));
        QDir().mkpath(folder);

        UnattendedPostingScope posting(fac);
        LogObject(this, QStringLiteral("createDoc..."));
        {
            // One outside document becomes a posted local one whole, or leaves nothing: no client,
            // draft or line of a failed attempt stays to make the next attempt look done.
            SqlTransaction transaction(m_session.Company().Database());
            LogObject(this, QStringLiteral("Transaction opened"));
            CreatePostedDocument();
            transaction.Commit();
        }

        // The document is posted and stays: what follows only tells the outside system and prints.
        AfterDocumentCreated();
        const TSqlTable &doc = td.FACTable();
        const QString pdf = folder + F(doc, "Tipo")->AsString() + F(doc, "Numero")->AsString() + QStringLiteral(".pdf");
        PrintDocumentPDF(pdf);
        StorePDF(pdf);
        LogObject(this, QStringLiteral("Done, commiting work..."));
    } catch (const std::exception &e) {
        const QString message = ExceptionMessage(e);
        LogObject(this, QStringLiteral("createDoc: ") + message);
        throw Exception(message);
    }
}

void TIntegBase::CreatePostedDocument()
{
    TD &td = m_session.Data();
    TFAC &fac = m_session.Invoicing();
    SqlConnection &db = m_session.Company().Database();
    if (m_createClients)
        CreateClient();

    const TKTMemTable &pending = Documents();
    const QString doctype = F(pending, "doctype")->AsString();
    const int cli = F(pending, "cli")->AsInteger();
    QDate date = F(pending, "dt")->AsDate();
    if (IsNoDate(date))
        date = td.Now().date();

    const QVariant latest = db.SelectValue(
        QStringLiteral("SELECT max(DATA) AS DT FROM FAC WHERE TIPO = ? AND LANCADO = 1"), {doctype});
    const QDate latestDate = QDate::fromString(latest.toString().left(10), Qt::ISODate);
    if (latestDate.isValid() && latestDate > date)
        throw EInteg(QStringLiteral("Erro ao criar ") + doctype + QStringLiteral(": está a tentar criar o documento em ")
                     + Slashed(date) + QStringLiteral(", o documento anterior é de ") + Slashed(latestDate));

    td.CreateDocument(doctype, cli);
    TSqlTable &doc = td.FACTable();
    const QString integObj = F(pending, "integObj")->AsString();
    const int integId = F(pending, "integId")->AsInteger();
    const auto storeIntegration = [&] {
        F(doc, "integObj")->SetAsString(integObj);
        F(doc, "integId")->SetAsInteger(integId);
    };
    StoreDocumentFields(doc, [&] {
        storeIntegration();
        F(doc, "Data")->SetAsDate(date);
    });
    const int serie = F(doc, "Serie")->AsInteger();

    const bool receipt = doctype == QLatin1String("RC");
    const bool credit = doctype == QLatin1String("NC");
    TSqlTable &lines = td.FacLinesTable();
    TKTMemTable &pendingLines = Lines();
    Currency lastRate;
    QString lastTable, lastReason, lastAtCode;
    for (pendingLines.First(); !pendingLines.Eof(); pendingLines.Next()) {
        lines.Append();
        try {
            F(lines, "Parent")->SetAsInteger(serie);
            F(lines, "Quant")->SetAsFloat(F(pendingLines, "QUANT")->AsFloat());
            F(lines, "Descricao")->SetAsString(F(pendingLines, "DESCR")->AsString());
            // A receipt's line carries the amount it settles, not a price.
            F(lines, receipt ? "Valor" : "Precunit")->SetAsCurrency(F(pendingLines, "PRECUNIT")->AsCurrency());
            F(lines, "DescontoPerc")->SetAsCurrency(F(pendingLines, "DESCONTO_PERC")->AsCurrency());
            // A credit note's line names the document it credits; a receipt's, the document it
            // settles, when the outside line names a local one: that document's balance follows
            // when this one posts, and the audit file names it as the payment's source.
            const int reference = F(pendingLines, "REF_TOLMARID")->AsInteger();
            if (credit || (receipt && reference > 0))
                F(lines, "DocLink")->SetAsInteger(reference);
            // Posting the row values it (TFAC::CalcLine through TD's line valuation).
            lines.Post();
        } catch (...) {
            if (lines.State() != TDataSetState::dsBrowse)
                lines.Cancel();
            throw;
        }
        lastRate = F(pendingLines, "TXIVA")->AsCurrency();
        lastTable = F(pendingLines, "TBLIVA")->AsString();
        lastReason = F(pendingLines, "IVAISENOME")->AsString();
        lastAtCode = F(pendingLines, "IVAISEATCODE")->AsString();
    }

    if (!receipt) {
        int exemption = 0;
        if (lastRate.isZero()) {
            exemption = GetExemptionId(lastReason, lastAtCode);
            if (exemption == 0)
                throw EInteg(QStringLiteral("Erro interno ao criar IVAISE [") + lastReason + QLatin1Char('/')
                             + lastAtCode + QLatin1Char(']'));
        }
        StoreDocumentFields(doc, [&] {
            F(doc, "IvaPerc")->SetAsFloat(lastRate.toDouble());
            F(doc, "TIPOIVA")->SetAsString(lastTable);
            if (exemption != 0)
                F(doc, "IVAISE")->SetAsInteger(exemption);
            if (credit)
                F(doc, "ReasonCredit")->SetAsString(QStringLiteral("Descrito no conteúdo"));
        });
    }

    FACEditSession(td, fac).RecalcTotals();

    const Currency expected = F(pending, "TOTAL")->AsCurrency();
    const Currency total = F(doc, "Total")->AsCurrency();
    if ((total - expected).abs() > Currency::fromRaw(100))
        throw EInteg(QStringLiteral("Erro de validação: total esperado [") + FormatNumber(2, false, expected)
                     + QStringLiteral("], gerado [") + FormatNumber(2, false, total) + QLatin1Char(']'));

    // A receipt is posted with what paid it. The outside document says what a receipt settles
    // and on which day, not by what means: it is paid whole that day, by other means.
    if (receipt)
        db.Run(QStringLiteral("INSERT INTO FACPAY (PARENT, DT, VALOR, METODO) VALUES (?, ?, ?, ?)"),
               {serie, date, QVariant::fromValue(total), QString::fromLatin1(kIntegPaymentMethod)});

    // A posting that stops on its own (a message of its own, a question answered No) must not
    // leave a draft that looks created to the outside system.
    if (!fac.PostDocument(serie, true))
        throw EInteg(QStringLiteral("Erro ao criar ") + doctype + QLatin1Char(' ') + Slashed(date)
                     + QStringLiteral(" (cli#") + QString::number(cli) + QStringLiteral("): o documento não foi lançado"));

    StoreDocumentFields(doc, storeIntegration);
}

void TIntegBase::CreateClient()
{
    const TKTMemTable &pending = Documents();
    const QString iso = F(pending, "cliCodPais")->AsString();
    const QString country = CountryCodeFor(iso);
    if (country.isEmpty())
        throw EInteg(QStringLiteral("Código de país desconhecido: ") + iso + QStringLiteral(", ao criar ficha de cliente"));

    TD &td = m_session.Data();
    TSqlTable &ent = td.EntTable();
    const int cli = F(pending, "cli")->AsInteger();
    if (ent.Locate(QStringLiteral("Serie"), cli))
        ent.Edit();
    else
        ent.Append();
    try {
        F(ent, "Contrib")->SetAsString(F(pending, "cliNIF")->AsString());
        F(ent, "Serie")->SetAsInteger(cli);
        F(ent, "Nome")->SetAsString(F(pending, "cliName")->AsString());
        F(ent, "Morada")->SetAsString(F(pending, "cliMorada")->AsString());
        F(ent, "Zipcode")->SetAsString(F(pending, "cliZipcode")->AsString());
        F(ent, "CodPais")->SetAsString(country);
        ent.Post();
    } catch (...) {
        if (ent.State() != TDataSetState::dsBrowse)
            ent.Cancel();
        throw;
    }
    LogObject(this, QStringLiteral("Novo cliente criado"));
}

void TIntegBase::PrintDocumentPDF(const QString &fileName)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    TD &td = m_session.Data();
    TFAC &fac = m_session.Invoicing();
    // What the editor would print: its caption is the type's name, its delivery notes those of the
    // document and of its related documents.
    QString relatedNotes;
    FACEditSession(td, fac).RelatedDocuments(&relatedNotes);
    const TSqlTable &doc = td.FACTable();
    ExportDocumentPdf(td, fac, fileName, DeliveryNotesText(F(doc, "GuiaRem")->AsString(), relatedNotes),
                      td.DocTypeName(F(doc, "Tipo")->AsString()));
}

void TIntegBase::CheckFolder(const QString &folder, const QString &label)
{
    if (!QFileInfo(folder).isDir())
        throw EInteg(QStringLiteral("A pasta de destino não existe (") + label + QLatin1Char(')'));
    if (!CanWriteFolder(folder))
        throw EInteg(QStringLiteral("Ocorreu um erro ao escrever na pasta (") + label
                     + QStringLiteral(") - falta de permissões"));
}

bool TIntegBase::CanWriteFolder(const QString &folder)
{
    // A unique name: a file left behind by an earlier check must not make the folder look unwritable.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("chk-XXXXXX.tmp")));
    return probe.open();
}

int TIntegBase::GetExemptionId(const QString &reason, const QString &atCode)
{
    SqlConnection &db = m_session.Company().Database();
    const QVariant found = db.SelectValue(
        QStringLiteral("SELECT SERIE FROM IVAISE WHERE NOME = ? AND IFNULL(ATCODE, '') = ? ORDER BY SERIE LIMIT 1"),
        {reason, atCode});
    if (!found.isNull())
        return found.toInt();
    const int serie = db.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SERIE), 0) + 1 FROM IVAISE")).toInt();
    db.Run(QStringLiteral("INSERT INTO IVAISE (SERIE, NOME, ATCODE) VALUES (?, ?, ?)"), {serie, reason, atCode});
    return serie;
}

void SetIntegErrorsService(IntegErrorsService service)
{
    ErrorsSlot() = std::move(service);
}

void ShowIntegErrors(const QString &text, const QStringList &lines)
{
    if (ErrorsSlot()) {
        ErrorsSlot()(text, lines);
        return;
    }
    LogMain(text + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
}

void RegisterIntegrationPdfStore(CompanySession &session)
{
    SetIntegrationPdfStore([&session] {
        if (const std::unique_ptr<TIntegBase> integrator = TIntegBase::CreateConfigured(session))
            integrator->StorePDF(QString());
    });
}

QString DefaultIntegPdfFolder()
{
    return QDir::homePath() + QStringLiteral("/PDF/TOLMAR/");
}

} // namespace tolmar
