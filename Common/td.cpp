/*
 * Holds the open company's tables and the operations on them that the windows share. The
 * constructor makes and links the tables, and OpenCompany opens them in an order that puts the
 * tables others depend on first. Lookups and audit entries run their own SQL, so the cursors that
 * windows show stay where they are. Editors come from a registry of factories, and the balance and
 * account services are optional, so code that uses them checks for null.
 */
#include "td.h"

#include "econtrol.h"
#include "empresa.h"
#include "globals.h"
#include "ktconfig.h"
#include "ktlog2.h"
#include "ktstrings.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "sqltable.h"

#include <QMap>

namespace tolmar {

// Makes the tables without opening them; that waits for OpenCompany. The numbering gets a function
// instead of a fixed time, so it asks Now() when it needs the moment.
TD::TD(TEmpresa &company, QObject *parent)
    : TKTDBISAMDataModuleParent(company.Database(), parent)
    , m_company(company)
    , m_money(company.Database())
    , m_numbering(std::make_unique<DocumentNumbering>(company.Database(), company.Config(), company.Folder(),
                                                      [this] { return Now(); }, this))
{
    LogObject(this, QStringLiteral("  TD.Create:..."));
    SetUpTables();
    SetUpEvents();
    // A transaction that rolled back may have taken new FACSERIE rows with it. The signal does
    // not say which tables the scope wrote: the numbering then forgets every series.
    connect(&DB(), &SqlConnection::RolledBack, this, [this](const QSet<QString> &tables) { m_numbering->RolledBack(tables); });
    LogObject(this, QStringLiteral("  TD.Create: OK"));
}

TD::~TD()
{
    FreeOwned();
}

QDateTime TD::Now() const
{
    // A clock set in the company replaces the system clock for what takes its time from here, such
    // as audit entries and the numbering.
    return m_company.Clock.now ? m_company.Clock.now() : QDateTime::currentDateTime();
}

TKTConfig &TD::CompanyConfig() const
{
    return m_company.Config();
}

std::unique_ptr<TSqlTable> TD::MakeTable(const QString &name)
{
    return std::make_unique<TSqlTable>(DB(), name);
}

// Makes all table objects first, because the lookup fields and master links below hand out plain
// pointers to them. A table added here must be made before it is linked.
void TD::SetUpTables()
{
    m_moe = MakeTable(QStringLiteral("MOE"));
    m_facSerie = MakeTable(QStringLiteral("FACSERIE"));
    m_pai = MakeTable(QStringLiteral("PAI"));
    m_ent = MakeTable(QStringLiteral("ENT"));
    m_phones = MakeTable(QStringLiteral("entphones"));
    m_emails = MakeTable(QStringLiteral("entemails"));
    m_docs = MakeTable(QStringLiteral("docs"));
    m_proj = MakeTable(QStringLiteral("PROJ"));
    m_facTempl = MakeTable(QStringLiteral("FACTEMPL"));
    m_ivaise = MakeTable(QStringLiteral("IVAISE"));
    m_iva = MakeTable(QStringLiteral("IVA"));
    m_ivaval = MakeTable(QStringLiteral("IVAVAL"));
    m_dicfacpay = MakeTable(QStringLiteral("DICFACPAY"));
    m_fac = MakeTable(QStringLiteral("FAC"));
    m_facLines = MakeTable(QStringLiteral("faclines"));
    m_facPay = MakeTable(QStringLiteral("FACPAY"));
    m_facAudit = MakeTable(QStringLiteral("FACAUDIT"));
    m_protbl = MakeTable(QStringLiteral("PROTBL"));
    m_un = MakeTable(QStringLiteral("dicun"));
    m_promar = MakeTable(QStringLiteral("PROMAR"));
    m_profam = MakeTable(QStringLiteral("PROFAM"));
    m_entrol = MakeTable(QStringLiteral("ENTROL"));
    m_ric = MakeTable(QStringLiteral("RIC"));
    m_isencao = MakeTable(QStringLiteral("IsencaoIVAAT"));
    m_pro = MakeTable(QStringLiteral("PRO"));

    const QString serie = QStringLiteral("Serie");
    // The extra field shows the Nome of the PAI row whose Serie equals this entity's CodPais. The
    // lookups below follow the same pattern with other tables.
    m_ent->AddField(LookupFieldDef(QStringLiteral("_CodPais"), QStringLiteral("CodPais"), m_pai.get(), serie,
                                   QStringLiteral("Nome"), 40));
    m_ent->AddField(LookupFieldDef(QStringLiteral("_Moeda"), QStringLiteral("Moeda"), m_moe.get(), serie,
                                   QStringLiteral("Nome"), 40));
    m_fac->AddField(LookupFieldDef(QStringLiteral("_Entidade"), QStringLiteral("Entidade"), m_ent.get(), serie,
                                   QStringLiteral("Nome"), 50));
    m_fac->AddField(LookupFieldDef(QStringLiteral("_moeda"), QStringLiteral("Moeda"), m_moe.get(), serie,
                                   QStringLiteral("Nome"), 40));
    m_fac->AddField(LookupFieldDef(QStringLiteral("_proj"), QStringLiteral("Proj"), m_proj.get(),
                                   QStringLiteral("SERIE"), QStringLiteral("NOME"), 100));
    m_fac->AddField(LookupFieldDef(QStringLiteral("_Template"), QStringLiteral("template"), m_facTempl.get(),
                                   QStringLiteral("SERIE"), QStringLiteral("NOME"), 100));
    m_fac->AddField(LookupFieldDef(QStringLiteral("_tipoiva"), QStringLiteral("TIPOIVA"), m_iva.get(),
                                   QStringLiteral("SERIE"), QStringLiteral("NOME"), 200));

    // Not a stored column: OnCalcFields joins two others, so Parent 12 and Ref 3 show as "12/3".
    TFieldDef referencia;
    referencia.name = QStringLiteral("Referencia");
    referencia.size = 30;
    referencia.kind = TFieldKind::Calculated;
    m_docs->AddField(referencia);
    m_docs->OnCalcFields = [](TDataSet &ds) {
        ds.FieldByName(QStringLiteral("Referencia"))
            ->SetAsString(ds.FieldByName(QStringLiteral("Parent"))->AsString() + QLatin1Char('/')
                          + ds.FieldByName(QStringLiteral("Ref"))->AsString());
    };

    const QStringList entKey{serie};
    const QStringList parent{QStringLiteral("Parent")};
    // From here on the detail tables follow their master's cursor: phones hold the rows whose
    // Parent is the Serie of the current ENT record. Moving ENT or FAC therefore changes what the
    // details show.
    m_phones->SetMasterSource(m_ent.get(), entKey, parent);
    m_emails->SetMasterSource(m_ent.get(), entKey, parent);
    m_docs->SetMasterSource(m_ent.get(), entKey, parent);
    m_facLines->SetMasterSource(m_fac.get(), entKey, parent);
    m_facAudit->SetIndexName(QStringLiteral("IX_FACAUDIT"));
    m_facAudit->SetMasterSource(m_fac.get(), entKey, {QStringLiteral("FAC")});
    m_facPay->SetIndexName(QStringLiteral("IX_FACPAY_PARENT"));
    m_facPay->SetMasterSource(m_fac.get(), entKey, {QStringLiteral("PARENT")});
    m_ivaval->SetMasterSource(m_iva.get(), {QStringLiteral("SERIE")}, {QStringLiteral("PARENT")});
    m_facSerie->SetIndexName(QStringLiteral("IX_FACSERIE"));
    m_pai->SetIndexName(QStringLiteral("porNome"));
}

// Does not switch companies. The module is bound to one company when it is made, and the code
// given here, in either case, must be that company's.
void TD::OpenCompany(const QString &companyCode)
{
    if (companyCode.compare(m_company.Code(), Qt::CaseInsensitive) != 0)
        throw ETDError(QStringLiteral("A empresa ") + companyCode + QStringLiteral(" não está aberta"));
    LogObject(this, QStringLiteral("PerfBool medidas=true..."));
    CompanyConfig().WriteBool(QStringLiteral("MEDIDAS"), true);
    // Done before MOE is opened, so that the table already reads the empty symbol.
    DB().Exec(QStringLiteral("UPDATE MOE SET SIMBOLO='' WHERE SERIE='EUR'"));

    // The order matters in both groups. PAI and MOE come before ENT, which looks names up in them,
    // and ENT before docs, its detail. In the second group IVA comes before IVAVAL, and FAC before
    // its lines, payments and audit rows.
    for (TSqlTable *t : {m_moe.get(), m_facSerie.get(), m_pai.get(), m_ent.get(), m_docs.get(), m_proj.get(),
                         m_facTempl.get()})
        t->Open();
    m_types.Build();
    for (TSqlTable *t : {m_ivaise.get(), m_iva.get(), m_ivaval.get(), m_dicfacpay.get(), m_fac.get(),
                         m_facLines.get(), m_facPay.get(), m_facAudit.get(), m_protbl.get(), m_un.get(),
                         m_promar.get(), m_profam.get(), m_entrol.get(), m_ric.get()})
        t->Open();
    // Phones and e-mails follow the entity: open with it.
    m_phones->Open();
    m_emails->Open();
    m_isencao->Open();
    m_pro->Open();
    // Runs last, when RIC is already open, so a missing year is appended through the open table.
    EnsureCashVatYear();
}

QString TD::Setting(const QString &name) const
{
    return CompanyConfig().ReadString(name);
}

// Empty when there is no control database; audit rows written then carry no user name.
QString TD::CurrentUserName() const
{
    return Globals().ControlDB ? Globals().ControlDB->CurrentUser() : QString();
}

bool TD::UserSeesValues() const
{
    return Globals().ControlDB && Globals().ControlDB->SeesValues();
}

// --- lookups ---------------------------------------------------------------------------------

QString TD::LookupField(const QString &typedId, const QString &fieldName)
{
    // A typed id is a three-letter class followed by the key: "ENT123" means key 123 in ENT. The
    // class must be in capitals.
    const QString cls = typedId.left(3);
    const QString key = typedId.mid(3, 30);
    TSqlTable *table = nullptr;
    if (cls == QLatin1String("ENT"))
        table = m_ent.get();
    else if (cls == QLatin1String("MOE"))
        table = m_moe.get();
    else if (cls == QLatin1String("FAC"))
        table = m_fac.get();
    else if (cls == QLatin1String("PAI"))
        table = m_pai.get();
    // An unknown class or a missing key gives "?", while a missing row or a null value gives an
    // empty text further down, so a caller can tell the two apart.
    if (!table || key.isEmpty())
        return QStringLiteral("?");
    // The field's name and data type come from the table object, so a closed table is opened here,
    // and it stays open.
    if (!table->Active())
        table->Open();
    // A query of its own: the shared cursor must not move.
    const TField *field = table->FieldByName(fieldName);
    // A column name cannot be a bound parameter, so it goes into the text from the table's own
    // field, in quotes. The key is bound.
    const QVariant raw = DB().SelectValue(QStringLiteral("SELECT \"") + field->FieldName() + QStringLiteral("\" FROM \"")
                                              + table->TableName() + QStringLiteral("\" WHERE Serie = ?"),
                                          {key});
    if (!raw.isValid() || raw.isNull())
        return QString();
    switch (field->DataType()) {
    case TFieldType::ftBoolean:
        return BoolFromSql(raw) ? QStringLiteral("T") : QStringLiteral("F");
    case TFieldType::ftDate: {
        const QDate d = DateFromSql(raw);
        return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
    }
    case TFieldType::ftDateTime: {
        const QDateTime dt = DateTimeFromSql(raw);
        if (!dt.isValid())
            return QString();
        QString text = dt.date().toString(QStringLiteral("yyyy/MM/dd"));
        // Midnight counts as no time: such a value shows the day alone, while 14:30 adds "
        // 14:30:00".
        if (dt.time() != QTime(0, 0))
            text += dt.time().toString(QStringLiteral(" HH:mm:ss"));
        return text;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        // The program's decimal separator is the Portuguese ",".
        return TKTConfig::FloatToText(raw.toDouble(), QStringLiteral(","));
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        return QString::number(raw.toLongLong());
    default:
        return raw.toString();
    }
}

// Gives a record's name for display. A text of three characters or fewer has no key and gives an
// empty name rather than the "?" of LookupField.
QString TD::DObjName(const QString &typedId)
{
    if (typedId.size() <= 3)
        return QString();
    // A document is named by type, number and suffix, each read with its own query. Tipo FT,
    // Numero 45 and SUFIXO A give the name of type FT followed by " 45 A".
    if (typedId.startsWith(QLatin1String("FAC")))
        return DocTypeName(LookupField(typedId, QStringLiteral("Tipo"))) + QLatin1Char(' ')
            + LookupField(typedId, QStringLiteral("Numero")) + QLatin1Char(' ')
            + LookupField(typedId, QStringLiteral("SUFIXO"));
    return LookupField(typedId, QStringLiteral("Nome"));
}

QString TD::DocTypeName(const QString &type) const
{
    return m_types.Name(type);
}

QColor TD::DocTypeColor(const QString &type)
{
    return DocumentTypeCatalogue::Color(type);
}

bool TD::IsTransportDoc(const QString &type)
{
    return DocumentTypeCatalogue::IsTransport(type);
}

bool TD::DocTypeHasVat(const QString &type)
{
    return DocumentTypeCatalogue::HasVat(type);
}

bool TD::DocTypeCashVatEligible(const QString &type)
{
    return DocumentTypeCatalogue::CashVatEligible(type);
}

// --- audit, editors ----------------------------------------------------------------------------

void TD::AuditDocument(const QString &text, int document)
{
    // A document of 0 stands for the current FAC record, which must then exist.
    const qint64 fac = document != 0 ? document : m_fac->FieldByName(QStringLiteral("Serie"))->AsLargeInt();
    // Inserted directly rather than through the FACAUDIT table object, so an edit or cursor
    // position there is left alone. Text beyond 100 characters is cut.
    DB().Run(QStringLiteral("INSERT INTO FACAUDIT (FAC, \"USER\", DT, DESCR) VALUES (?, ?, ?, ?)"),
              {fac, CurrentUserName(), Now(), text.left(100)});
    // Shows the new row, but not while the table is being edited, which a refresh would disturb.
    if (m_facAudit->Active() && m_facAudit->State() == TDataSetState::dsBrowse)
        m_facAudit->Refresh();
}

std::unique_ptr<TDRecordEditor> TD::CreateEditorForm(const QString &cls)
{
    return m_editors.CreateEditor(cls);
}

// Edits a record and follows the links the user takes from it; the result says whether the user
// went back from this record. From FAC12 a link to ENT7 calls this method again with "FAC12" as
// origin. If that call returns true, the loop opens FAC12 once more in a new editor; if false, the
// chain ends.
bool TD::EditRecord(const QString &cls, const QString &key, const QString &origin)
{
    for (;;) {
        std::unique_ptr<TDRecordEditor> editor = CreateEditorForm(cls);
        if (!editor) {
            ShowMessage(QStringLiteral("Falha Edit ") + cls + key + QStringLiteral("\rForm não encontrado"));
            return false;
        }
        editor->SetModuleCode(cls);
        if (!origin.isEmpty())
            editor->SetGoBackCaption(QStringLiteral("Regressar a ") + DObjName(origin));
        editor->EditRecord(key);
        // Both answers are read before the reset, since the editor is gone when the linked record
        // opens. That way windows do not pile up along a chain of links.
        const bool wentBack = editor->WentBack();
        const QString link = editor->ResultLink();
        editor.reset();
        if (link.isEmpty())
            return wentBack;
        if (!EditRecord(link.left(3), link.mid(3, 100), cls + key))
            return wentBack;
        // The user came back from the other record: this one opens again.
    }
}

// Unlike EditRecord, this ends with the one editor: no link is followed afterwards.
void TD::NewRecordInEditor(const QString &cls)
{
    std::unique_ptr<TDRecordEditor> editor = CreateEditorForm(cls);
    if (!editor) {
        ShowMessage(QStringLiteral("Falha Append ") + cls + QStringLiteral("\rForm não encontrado"));
        return;
    }
    editor->SetModuleCode(cls);
    editor->NewRecord();
}

void TD::RecalcDocBalances(const QString &documents)
{
    // The current document by its row, unread: a document just posted is read once, afterwards.
    // A record the user is editing stays as it is.
    qint64 current = -1;
    // The order of the conditions counts: HeldIdentity is asked only of an open table in browse
    // state. Otherwise the result is false and the cursor is not moved at the end.
    const bool hadDocument =
        m_fac->Active() && m_fac->State() == TDataSetState::dsBrowse && m_fac->HeldIdentity(&current);
    if (m_balances)
        m_balances->RecalcBalances(documents);
    if (hadDocument)
        m_fac->MoveToIdentity(current);
}

int TD::PickUnpaidInvoice(int entity)
{
    // Without the balance service the answer is -1.
    return m_balances ? m_balances->PickUnpaid(entity) : -1;
}

void TD::SaveCompanyConfig()
{
    m_company.SaveConfig();
}

// Reads a loading time typed by the user. Empty text gives an invalid QDateTime even when strict;
// strict decides only whether a wrong date or time raises or also gives an invalid result.
QDateTime TD::parseHoraCarga(const QString &text, bool strict, const QString &caption)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDateTime();
    // The parts are taken by position, not by separator: year at 0, month at 5, day at 8, hour at
    // 11 and minute at 14. Months, days and hours thus need two digits, "03" and not "3". Whatever
    // follows the minutes is ignored.
    const int year = StrToIntLenient(t.mid(0, 4));
    const int month = StrToIntLenient(t.mid(5, 2));
    const int day = StrToIntLenient(t.mid(8, 2));
    const int hour = StrToIntLenient(t.mid(11, 2));
    const int minute = StrToIntLenient(t.mid(14, 2));
    LogObject(this, QStringLiteral("  amd=") + QString::number(year) + QStringLiteral(", ") + QString::number(month)
                        + QStringLiteral(", ") + QString::number(day));
    const QString tail = QStringLiteral(" no campo \"") + caption + QStringLiteral("\" (") + text
        + QStringLiteral("). O formato é: \"AAAA/MM/DD HH:MM\"");
    const QDate date(year, month, day);
    if (!date.isValid()) {
        if (strict)
            throw EKTRefusal(QStringLiteral("Data inválida") + tail);
        return QDateTime();
    }
    const QTime time(hour, minute);
    // QTime accepts hours from 0 to 23, so "24:00" is refused.
    if (!time.isValid()) {
        if (strict)
            throw EKTRefusal(QStringLiteral("Hora inválida") + tail);
        return QDateTime();
    }
    const QDateTime result(date, time);
    LogObject(this, QStringLiteral("parseHoraCarga(") + text + QStringLiteral(")=")
                        + result.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    return result;
}

// --- entities' accounts, cash VAT ---------------------------------------------------------------

void TD::SyncEntityAccounts()
{
    // Brings the accounts of the current entity in line with its roles and currency. Without a
    // three-letter currency it stops before anything is touched, removals included.
    const QString currency = m_ent->FieldByName(QStringLiteral("Moeda"))->AsString();
    if (currency.size() != 3)
        return;
    QString rolesText = m_ent->FieldByName(QStringLiteral("ROLES"))->AsString();
    // Roles are stored in brackets: "[CL][FO]" becomes "CL]FO]", which splits into CL, FO and an
    // empty last part that is dropped.
    rolesText.remove(QLatin1Char('['));
    QStringList roles;
    for (const QString &role : rolesText.split(QLatin1Char(']')))
        if (!role.isEmpty())
            roles << role;
    const QString entity = QStringLiteral("ENT") + m_ent->FieldByName(QStringLiteral("Serie"))->AsString();
    if (!m_accounts)
        return;
    // Offers for removal the accounts whose type is no longer a role, in whatever currency. With
    // no roles at all that is every account of the entity.
    for (const TDAccountServices::Account &account : m_accounts->AccountsOf(entity))
        if (!roles.contains(account.type))
            m_accounts->DeleteIfEmpty(entity, account.type, account.currency);
    // The result is not used; the call is made once per role, in the entity's present currency.
    for (const QString &role : roles)
        m_accounts->Select(entity, role, currency);
}

// Makes sure RIC has a row for the current year. A year already there is left as it is, so
// repeated calls add nothing.
void TD::EnsureCashVatYear()
{
    const int year = Today().year();
    if (DB().SelectValue(QStringLiteral("SELECT COUNT(*) FROM RIC WHERE ANO = ?"), {year}).toInt() > 0)
        return;
    // The new year takes over last year's ADESAO: 1 stays 1, and 0 is used when last year has no
    // row. ASKED starts at 0 either way.
    const QVariant last = DB().SelectValue(QStringLiteral("SELECT ADESAO FROM RIC WHERE ANO = ?"), {year - 1});
    const bool open = m_ric->Active();
    if (!open)
        m_ric->Open();
    m_ric->Append();
    m_ric->FieldByName(QStringLiteral("ANO"))->SetAsInteger(year);
    m_ric->FieldByName(QStringLiteral("ADESAO"))->SetAsInteger(last.isValid() ? last.toInt() : 0);
    m_ric->FieldByName(QStringLiteral("ASKED"))->SetAsInteger(0);
    m_ric->Post();
}

// Only an ADESAO of exactly 1 counts as yes.
bool TD::CashVatThisYear()
{
    // The year's row is only created when it is missing: finding it answers at once.
    const QString sql = QStringLiteral("SELECT ADESAO FROM RIC WHERE ANO = ?");
    const QVariant stored = DB().SelectValue(sql, {Today().year()});
    if (stored.isValid())
        return stored.toInt() == 1;
    // Adds the missing row, which the same query then reads, so the answer rests on what is
    // stored.
    EnsureCashVatYear();
    return DB().SelectValue(sql, {Today().year()}).toInt() == 1;
}

} // namespace tolmar

namespace tolmar {

// --- the windows' registry ----------------------------------------------------------------------

void TDEditorRegistry::Register(const QString &cls, TDEditorFactory factory)
{
    // The class is kept in capitals, so "fac" and "FAC" mean the same editor. Registering a class
    // again replaces its earlier factory.
    m_editors.insert(cls.toUpper(), std::move(factory));
}

// Drops the chooser along with the factories. Until new ones are registered, CreateEditor returns
// null and TD's editing methods answer with their "Form não encontrado" message.
void TDEditorRegistry::Clear()
{
    m_editors.clear();
    m_chooser = nullptr;
}

std::unique_ptr<TDRecordEditor> TDEditorRegistry::CreateEditor(const QString &cls) const
{
    const auto it = m_editors.constFind(cls.toUpper());
    // An entry with an empty factory is treated like a missing one, because calling it would fail.
    if (it == m_editors.constEnd() || !*it)
        return nullptr;
    return (*it)();
}

std::unique_ptr<TDNewDocChooser> TDEditorRegistry::CreateNewDocChooser() const
{
    // Null when no chooser is set, so the caller has to check before using it.
    return m_chooser ? m_chooser() : nullptr;
}

} // namespace tolmar
