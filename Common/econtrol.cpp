#include "econtrol.h"

#include "companylock.h"
#include "companyswap.h"
#include "datafolder.h"
#include "ddlupdater.h"
#include "installation.h"
#include "jsonclient.h"
#include "keepcurrent.h"
#include "ktappdata.h"
#include "ktconfig.h"
#include "ktlog2.h"
#include "ktpackage.h"
#include "ktprogress.h"
#include "ktstrings.h"
#include "passwordhash.h"
#include "programfolder.h"
#include "safefiles.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "textcodec.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace tolmar {

const QString TEControl::kDatabaseFile = QStringLiteral("econtrol.db");

namespace {

const QString kSessionName = QStringLiteral("ECONTROLSESS");
const QString kConnectionName = QStringLiteral("ECONTROLDB");
const QString kSchemaResource = QStringLiteral("ECONTROLDDL");
// The step of the control schema that adds the first administrator.
constexpr int kAdminStep = 3;

const QString kNoInitialPassword = QStringLiteral(
    "Não está definida a palavra-passe inicial do administrador (InitialAdminPassword) no ficheiro "
    "installation.ini junto ao programa. Não é possível criar a base de dados de controlo.");

QString ProtectedText(const QString &user, const QString &password)
{
    return (user.trimmed() + password.trimmed()).toLower();
}

} // namespace

TEControl::TEControl(const QString &dataFolder)
{
    m_dataFolder = NormalizeFolderNative(dataFolder);
    const QString folder = m_dataFolder;
    LogObject(this, QStringLiteral("init, folder=") + folder + QStringLiteral("..."));

    QString error;
    if (!MakeOwnerOnlyFolder(folder, &error) || !MakeOwnerOnlyFolder(folder + QStringLiteral("localbak"), &error))
        throw Exception(QStringLiteral("Cannot create the data folder: ") + error);

    const QString temp = TKTAppData::Instance() ? TKTAppData::Instance()->TempDir() : QDir::tempPath();
    LogObject(this, QStringLiteral("Temp path=") + temp);
    LogObject(this, QStringLiteral("DB and Table objects created"));
    LogObject(this, QStringLiteral("Session \"") + kSessionName + QStringLiteral("\" online"));
    LogObject(this, QStringLiteral("DB step 1"));
    LogObject(this, QStringLiteral("DB step 2"));
    LogObject(this, QStringLiteral("DB step 3"));
    LogObject(this, QStringLiteral("DB @") + folder);
    m_db = std::make_unique<SqlConnection>(kConnectionName, folder, kDatabaseFile);
    LogObject(this, QStringLiteral("DB online"));

    UpdateSchema();
    LogObject(this, QStringLiteral("DDL done"));

    m_e = std::make_unique<TSqlTable>(*m_db, QStringLiteral("E"));
    m_u = std::make_unique<TSqlTable>(*m_db, QStringLiteral("U"));
    LogObject(this, QStringLiteral("Tables linked to session+db"));
    m_e->Open();
    m_u->Open();
    m_dataVersion = m_db->SelectValue(QStringLiteral("PRAGMA data_version")).toLongLong();

    ReadOutsideLoginSettings();
    LogObject(this, QStringLiteral("init, folder=") + folder + QStringLiteral(" OK"));
}

TEControl::~TEControl()
{
    m_e.reset();
    m_u.reset();
    m_db.reset();
}

void TEControl::UpdateSchema()
{
    TDDLUpdater updater(*m_db, m_dataFolder, kSchemaResource);
    // A new control database gets its administrator from the installation; without that setting
    // nothing is created, so the next start with the setting begins from a clean folder.
    if (updater.CurrentVersion() < kAdminStep && !Installation::Current().HasInitialAdminPassword())
        throw Exception(kNoInitialPassword);
    updater.SetSecret(BuildTablePassword());
    updater.Update();
    SetInitialAdminPassword();
}

void TEControl::SetInitialAdminPassword()
{
    // The administrator's row is added by the schema without a password; its stored form is
    // computed here, from the installation's setting, so the setting never sits in the schema.
    const QVariant pending = m_db->SelectValue(
        QStringLiteral("SELECT un FROM U WHERE un = 'admin' AND (pw IS NULL OR pw = '')"));
    if (!pending.isValid())
        return;
    const Installation &installation = Installation::Current();
    if (!installation.HasInitialAdminPassword())
        throw Exception(kNoInitialPassword);
    m_db->Exec(QStringLiteral("UPDATE U SET pw = ? WHERE un = 'admin' AND (pw IS NULL OR pw = '')"),
               {PasswordForm(QStringLiteral("admin"), installation.InitialAdminPassword())});
    LogObject(this, QStringLiteral("initial administrator password stored"));
}

void TEControl::ReadOutsideLoginSettings()
{
    m_outsideLoginMode = false;
    QStringList lines;
    if (!ReadTextLines(ProgramFolder() + QStringLiteral("/qor.ini"), lines))
        return;
    const QString server = IniValue(lines, QStringLiteral("SERVER"));
    if (server.isEmpty())
        return;
    m_outsideServer = server;
    m_outsidePort = StrToIntLenient(IniValue(lines, QStringLiteral("PORT")));
    if (m_outsidePort <= 0)
        m_outsidePort = 7000;
    m_outsideLoginMode = true;
    // The answer of this service admits users, so it is asked over TLS with its certificate checked,
    // unless the installation names another address.
    m_outsideEndpoint = Installation::Current().QorServiceAddress();
    if (m_outsideEndpoint.isEmpty())
        m_outsideEndpoint = QStringLiteral("https://") + server + QLatin1Char(':')
            + QString::number(m_outsidePort + 1) + QStringLiteral("/main/");
    // The Qor session client finds its endpoint under its class name.
    SetEndpointByName(QStringLiteral("TILegacySession"), m_outsideEndpoint);
}

QString TEControl::GetDataFolder(const std::function<bool(const QString &)> &askYesCancel)
{
    return tolmar::GetDataFolder(ProgramFolder(), askYesCancel);
}

QString TEControl::PasswordForm(const QString &user, const QString &password)
{
    return HashPassword(ProtectedText(user, password), Installation::Current().PasswordIterations());
}

bool TEControl::PasswordMatches(const QString &stored, const QString &user, const QString &password)
{
    if (IsPasswordHash(stored))
        return VerifyPasswordHash(stored, ProtectedText(user, password));
    if (stored.isEmpty())
        return false;
    // The older form is a packed (reversible) text: unpacking it compares the texts themselves and
    // does not depend on the compressor producing the same bytes as the one that wrote it.
    const QString legacy =
        (user.trimmed() + Installation::Current().LegacyPasswordSalt() + password.trimmed()).toLower();
    return ConstantTimeEquals(KTUnpackString(stored).toUtf8(), legacy.toUtf8());
}

void TEControl::WriteOutsideUser(const QString &user, const QString &fullName)
{
    // The Qor service, asked over a checked connection, is the authority on its users: whoever it
    // admits works here with full access, since in this mode no local administrator manages users.
    // The stored password is never taken from an outside answer: a new user gets one that matches
    // nothing, so the row alone admits no one. A user disabled here stays out.
    TSqlTable &u = *m_u;
    if (u.FindKey({user})) {
        u.Edit();
    } else {
        u.Append();
        u.FieldByName(QStringLiteral("un"))->SetAsString(user);
        u.FieldByName(QStringLiteral("pw"))->SetAsString(
            UnmatchablePasswordHash(Installation::Current().PasswordIterations()));
        u.FieldByName(QStringLiteral("isenabled"))->SetAsInteger(1);
    }
    u.FieldByName(QStringLiteral("isAdmin"))->SetAsBoolean(true);
    u.FieldByName(QStringLiteral("nome"))->SetAsString(fullName);
    u.Post();
}

bool TEControl::Login(const QString &user, const QString &password)
{
    bool outsideAdmitted = false;
    if (m_outsideLoginMode) {
        if (OutsideLogin) {
            const QString fullName = OutsideLogin(user, password.toLower());
            if (!fullName.isEmpty()) {
                WriteOutsideUser(user, fullName);
                outsideAdmitted = true;
            }
        } else {
            LogObject(this, QStringLiteral("outside login not available: local users only"));
        }
    }

    TSqlTable &u = *m_u;
    if (outsideAdmitted) {
        if (!u.FindKey({user}) || u.FieldByName(QStringLiteral("isenabled"))->AsInteger() != 1)
            return false;
        m_currentUser = u.FieldByName(QStringLiteral("un"))->AsString();
        m_isAdmin = m_seesValues = u.FieldByName(QStringLiteral("isAdmin"))->AsBoolean();
        return true;
    }
    if (!u.FindKey({user})) {
        // The same hashing as for a known user, so the time to answer does not tell names apart.
        VerifyPasswordHash(UnmatchablePasswordHash(Installation::Current().PasswordIterations()),
                           ProtectedText(user, password));
        return false;
    }
    const QString stored = u.FieldByName(QStringLiteral("pw"))->AsString();
    if (!PasswordMatches(stored, user, password))
        return false;
    if (u.FieldByName(QStringLiteral("isenabled"))->AsInteger() != 1)
        return false;

    m_currentUser = u.FieldByName(QStringLiteral("un"))->AsString();
    m_isAdmin = m_seesValues = u.FieldByName(QStringLiteral("isAdmin"))->AsBoolean();

    // Older stored forms (packed, or hashed with fewer rounds) are replaced once the password is known.
    const bool legacy = !IsPasswordHash(stored);
    if (legacy || PasswordHashIterations(stored) < Installation::Current().PasswordIterations()) {
        u.Edit();
        u.FieldByName(QStringLiteral("pw"))->SetAsString(PasswordForm(m_currentUser, password));
        u.Post();
        LogObject(this, QStringLiteral("password of ") + m_currentUser + QStringLiteral(" stored again in the current form"));
    }
    return true;
}

void TEControl::ChangePassword(const QString &oldPassword, const QString &newPassword)
{
    TSqlTable &u = *m_u;
    if (m_currentUser.isEmpty() || !u.FindKey({m_currentUser}))
        throw Exception(QStringLiteral("erro interno, \"un\""));
    if (!PasswordMatches(u.FieldByName(QStringLiteral("pw"))->AsString(), m_currentUser, oldPassword.trimmed()))
        throw EKTRefusal(QStringLiteral("A sua palavra-passe actual está incorrecta"));
    u.Edit();
    u.FieldByName(QStringLiteral("pw"))->SetAsString(PasswordForm(m_currentUser, newPassword.trimmed()));
    u.Post();
}

void TEControl::RereadIfChangedElsewhere()
{
    // data_version moves only when another connection commits: this connection's own writes
    // are already in its tables.
    const qint64 version = m_db->SelectValue(QStringLiteral("PRAGMA data_version")).toLongLong();
    if (version == m_dataVersion)
        return;
    m_dataVersion = version;
    for (TSqlTable *table : {m_e.get(), m_u.get()})
        if (table->Active() && table->State() == TDataSetState::dsBrowse)
            table->Refresh();
}

std::optional<TEControl::CompanyRow> TEControl::FindCompany(const QString &code)
{
    RereadIfChangedElsewhere();
    TSqlTable &e = *m_e;
    KeepCurrentRecord keep(e, QStringLiteral("id"));
    if (!e.FindKey({code}))
        return std::nullopt;
    const auto text = [&e](const char *name) { return e.FieldByName(QString::fromLatin1(name))->AsString(); };
    return CompanyRow{text("id"), text("Nome"), text("NIF"), text("tipo")};
}

bool TEControl::CompanyExists(const QString &code)
{
    return FindCompany(code).has_value();
}

bool TEControl::FolderExists(const QString &name) const
{
    // Folders copied from other systems may carry another letter case: "alfa" holds the code ALFA.
    const QStringList folders = QDir(m_dataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &folder : folders) {
        if (folder.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString TEControl::MakeCompanyId(const QString &name) const
{
    QString code;
    for (const QChar c : name.toUpper().trimmed()) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            code += c;
    }
    code = code.left(8);
    if (code.isEmpty())
        throw EKTRefusal(QStringLiteral("Nome de empresa inválido"));
    if (!FolderExists(code))
        return code;
    for (int n = 1;; ++n) {
        const QString number = QString::number(n);
        const QString candidate = code.left(std::max<qsizetype>(0, code.size() - number.size())) + number;
        if (!FolderExists(candidate))
            return candidate;
    }
}

QString TEControl::CreateCompany(const QString &name, const QString &profile, const QString &givenCode,
                                 const QString &nif)
{
    const QString code = givenCode.isEmpty() ? MakeCompanyId(name) : givenCode;
    // The folder, database and schema are built before the company is registered: a registered
    // company always has its folder, and one whose folder is missing is an error, never an empty
    // new company. A code already registered is refused by the table below, its folder untouched.
    const QString folder = CompanyFolder(code);
    const bool existed = QFileInfo::exists(folder);
    const auto removeNewFolder = [&] {
        if (!existed)
            QDir(folder).removeRecursively();
    };
    if (!CompanyExists(code)) {
        try {
            TEmpresa company(code, folder, CompanySchemaSource, TEmpresa::FolderMode::Create);
        } catch (...) {
            removeNewFolder();
            throw;
        }
    }
    TSqlTable &e = *m_e;
    e.Append();
    try {
        e.FieldByName(QStringLiteral("id"))->SetAsString(code);
        e.FieldByName(QStringLiteral("Nome"))->SetAsString(name);
        e.FieldByName(QStringLiteral("tipo"))->SetAsString(profile.toUpper());
        e.FieldByName(QStringLiteral("NIF"))->SetAsString(nif.trimmed());
        e.Post();
    } catch (...) {
        e.Cancel();
        removeNewFolder();
        throw;
    }
    LogObject(this, QStringLiteral("company ") + code + QStringLiteral(" added"));
    return code;
}

void TEControl::CheckDuplicateNif()
{
    // Counted in the order of the table (by code): the first tax number that repeats is reported.
    const QList<QVariantList> rows = m_db->Select(QStringLiteral(
        "SELECT NIF, COUNT(*) FROM E WHERE NIF IS NOT NULL AND NIF <> '' GROUP BY NIF HAVING COUNT(*) > 1 "
        "ORDER BY MIN(id) LIMIT 1"));
    if (rows.isEmpty())
        return;
    throw EKTRefusal(QStringLiteral("Tem ") + rows.first().at(1).toString() + QStringLiteral(" empresas com o mesmo NIF (")
                    + rows.first().at(0).toString() + QStringLiteral("), corrija o problema antes de entrar."));
}

std::unique_ptr<TEmpresa> TEControl::OpenCompany(const QString &code, bool checks)
{
    if (checks)
        CheckDuplicateNif();
    const std::optional<CompanyRow> row = FindCompany(code);
    if (!row)
        throw Exception(QStringLiteral("A empresa [") + code + QStringLiteral("] não existe."));
    const QString &id = row->id;
    const QString &nome = row->nome;
    const QString &nif = row->nif;
    const QString &tipo = row->tipo;
    if (checks && nif.trimmed().isEmpty())
        throw EKTRefusal(QStringLiteral("A empresa seleccionada não tem NIF definido. Utilize a opção \"editar\" para corrigir o problema."));

    // The company's gate is held from before the first look at its folder until the company holds
    // its own lock: no restore moves the folder in between. A restore that a kill interrupted is
    // finished first. A registered company whose folder is missing is never built anew: its
    // documents are somewhere else, and an empty company in their place would hide that.
    FileLock gate;
    CompanySwap::CompleteInterrupted(*this, code, &gate);
    const QString folder = CompanyFolder(code);
    if (!QFileInfo(folder).isDir())
        throw Exception(QStringLiteral("A pasta da empresa ") + code + QStringLiteral(" (") + folder
                        + QStringLiteral(") não foi encontrada. Verifique a pasta de dados ou reponha uma cópia de segurança."));
    CompanySwap::Fault(CompanySwap::Step::OpeningLooked);

    // Owned here until it is handed over: a failing step frees it with its connection and lock.
    auto company = std::make_unique<TEmpresa>(code, folder, CompanySchemaSource, TEmpresa::FolderMode::Open);
    company->SetKind(tipo);
    TKTConfig &store = company->EmpresaStore();
    store.WriteString(QStringLiteral("id"), id);
    store.WriteString(QStringLiteral("nome"), nome);
    store.WriteString(QStringLiteral("nif"), nif);
    store.WriteString(QStringLiteral("tipo"), tipo);
    return company;
}

bool TEControl::CheckCompanyFilesFree(const QString &code)
{
    if (!CompanyExists(code))
        return false;
    ProgressScope progress(QStringLiteral("A verificar empresa ") + code + QStringLiteral("..."), 1);
    return CompanyLock::IsFree(CompanyFolder(code));
}

} // namespace tolmar
