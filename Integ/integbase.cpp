#include "integbase.h"

#include "companysession.h"
#include "datasource.h"
#include "empresa.h"
#include "ktconfig.h"
#include "ktlog2.h"
#include "td.h"

#include <QDir>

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

// --- still to come: the checks and the creation --------------------------------------------------

void TIntegBase::CreateDocument() { throw EInteg(QStringLiteral("CreateDocument: por construir")); }
void TIntegBase::CreateClient() { throw EInteg(QStringLiteral("CreateClient: por construir")); }
void TIntegBase::PrintDocumentPDF(const QString &) { throw EInteg(QStringLiteral("PrintDocumentPDF: por construir")); }
void TIntegBase::CheckFolder(const QString &, const QString &) { throw EInteg(QStringLiteral("CheckFolder: por construir")); }
bool TIntegBase::CanWriteFolder(const QString &) { return false; }
int TIntegBase::GetExemptionId(const QString &, const QString &) { throw EInteg(QStringLiteral("GetExemptionId: por construir")); }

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

QString DefaultIntegPdfFolder()
{
    return QDir::homePath() + QStringLiteral("/PDF/TOLMAR/");
}

} // namespace tolmar
