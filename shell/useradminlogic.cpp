/*
 * Checks and stores the changes the administration windows make to users and companies. The
 * validation functions only look at text: they return the first problem, or an empty value when
 * there is none, and the writing functions turn such a problem into an EKTRefusal. TUserAdmin
 * works on the current row of the control database's table of users, so where that table stands
 * decides who is changed. StartEdit or StartNew comes before Save, which takes its mode and user
 * from m_new and m_edited. A write goes Edit or Append, fields, Post, with Cancel and a rethrow
 * when something throws.
 */
#include "useradminlogic.h"

#include "econtrol.h"
#include "keepcurrent.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "sqltable.h"

namespace tolmar {

namespace {

// Least lengths, counted on trimmed text. The messages below spell the numbers out, so a new limit
// needs new messages too.
constexpr int kMinUserName = 2;
constexpr int kMinPassword = 3;
constexpr int kMinFullName = 5;

} // namespace

void RequireAdministrator(const TEControl &control)
{
    if (!control.IsAdmin())
        throw EKTRefusal(kAccessDenied);
}

QString NormalizeUserName(const QString &typed)
{
    QString out;
    out.reserve(typed.size());
    // Blanks go wherever they stand, also tabs and line breaks from a paste: " Ana Maria" becomes
    // "anamaria".
    for (const QChar c : typed) {
        if (!c.isSpace())
            out += c.toLower();
    }
    return out;
}

QString PasswordProblem(const QString &password, const QString &confirmation)
{
    // Outer blanks do not count: "  ab  " has length 2 and is refused, while "abc " matches "abc".
    // Case does count in the comparison.
    const QString typed = password.trimmed();
    if (typed.size() < kMinPassword)
        return QStringLiteral("A palavra-passe tem de ter pelo menos 3 caracteres");
    if (typed != confirmation.trimmed())
        return QStringLiteral("O campo \"Confirmar P.Passe\" tem de coincidir com o campo \"Palavra-passe\".");
    return QString();
}

QString ValidateUserSave(const UserSaveInput &input, bool userFound)
{
    if (input.fullName.trimmed().size() < kMinFullName)
        return QStringLiteral("O Nome tem de ter pelo menos 5 caracteres");
    // An edit never looks at input.userName. The password is skipped only when the field is truly
    // empty: three blanks are not empty, trim to nothing and are refused as too short.
    if (!input.isNew) {
        if (!userFound)
            return QStringLiteral("Erro interno: erro ao procurar utilizador");
        // Left empty, the stored password stays.
        return input.password.isEmpty() ? QString() : PasswordProblem(input.password, input.confirmation);
    }
    // A new user always needs a password, checked before the name.
    if (const QString problem = PasswordProblem(input.password, input.confirmation); !problem.isEmpty())
        return problem;
    // This check and Save only trim the name. Lower case and the removal of inner blanks are
    // NormalizeUserName's work, done before the input gets here.
    if (input.userName.trimmed().size() < kMinUserName)
        return QStringLiteral("O Username tem de ter pelo menos 2 caracteres");
    return QString();
}

// Checks the fields from top to bottom and stops at the first refusal. The current password is
// only tested for being filled in, not for being right.
std::optional<PasswordChangeProblem> ValidatePasswordChange(const QString &current, const QString &newPassword,
                                                            const QString &confirmation)
{
    if (current.trimmed().isEmpty())
        return PasswordChangeProblem{QStringLiteral("Introduza a sua palavra-passe actual"), PasswordField::Current};
    const QString typed = newPassword.trimmed();
    if (typed.isEmpty())
        return PasswordChangeProblem{QStringLiteral("Introduza a nova palavra-passe"), PasswordField::New};
    if (typed.size() < kMinPassword)
        return PasswordChangeProblem{
            QStringLiteral("A nova palavra-passe tem de ter, pelo menos, 3 caracteres ou números."), PasswordField::New};
    if (confirmation.trimmed().isEmpty())
        return PasswordChangeProblem{QStringLiteral("Reintroduza a nova palavra-passe no campo \"confirmação\""),
                                     PasswordField::Confirmation};
    if (typed != confirmation.trimmed())
        return PasswordChangeProblem{QStringLiteral("Introduza a nova palavra-passe"), PasswordField::New};
    return std::nullopt;
}

// --- Users ---------------------------------------------------------------------------------------

TUserAdmin::TUserAdmin(TEControl &control)
    : m_control(control)
{
}

TSqlTable &TUserAdmin::Users() const
{
    return m_control.U();
}

QString TUserAdmin::CurrentUser() const
{
    TSqlTable &u = Users();
    return u.IsEmpty() ? QString() : u.FieldByName(QStringLiteral("un"))->AsString();
}

void TUserAdmin::CheckChangeable(const QString &userName)
{
    if (userName == kAdminUser)
        throw EKTRefusal(QStringLiteral("O utilizador \"admin\" não pode ser alterado"));
}

// Writes one field of the current row. Without a row it does nothing, and for "admin" it throws
// before Edit, so a refusal never leaves the table in the middle of an edit.
void TUserAdmin::PostCurrent(const char *field, const QVariant &value)
{
    TSqlTable &u = Users();
    if (u.IsEmpty())
        return;
    CheckChangeable(CurrentUser());
    u.Edit();
    try {
        u.FieldByName(QString::fromLatin1(field))->SetValue(value);
        u.Post();
    } catch (...) {
        u.Cancel();
        throw;
    }
}

void TUserAdmin::SetEnabled(bool enabled)
{
    // The flag is stored as the number 1 or 0, as Save does for a new user, whereas isAdmin is set
    // as a boolean.
    PostCurrent("isenabled", enabled ? 1 : 0);
}

void TUserAdmin::SetAdministrator(bool administrator)
{
    PostCurrent("isAdmin", administrator);
}

QString TUserAdmin::StartEdit()
{
    const QString user = CurrentUser();
    if (user.isEmpty())
        throw Exception(QStringLiteral("Erro interno: erro ao procurar utilizador"));
    CheckChangeable(user);
    // The name is kept rather than the row, because U may move before Save, which finds the user
    // again by this key. It is set after both checks, so a refusal leaves the earlier mode as it
    // was.
    m_edited = user;
    m_new = false;
    return Users().FieldByName(QStringLiteral("nome"))->AsString();
}

void TUserAdmin::StartNew()
{
    m_edited.clear();
    m_new = true;
}

void TUserAdmin::Save(const UserSaveInput &given)
{
    UserSaveInput input = given;
    // The mode set by StartEdit or StartNew wins over whatever the caller put in isNew.
    input.isNew = m_new;
    TSqlTable &u = Users();
    // FindKey also moves U to the edited user's row, which the Edit below depends on. For a new
    // user the search is skipped.
    const bool found = !m_new && !m_edited.isEmpty() && u.FindKey({m_edited});
    if (const QString problem = ValidateUserSave(input, found); !problem.isEmpty())
        throw EKTRefusal(problem);
    if (!m_new)
        CheckChangeable(m_edited);

    // An existing user keeps its name: whatever was typed in the name field is ignored.
    const QString userName = m_new ? input.userName.trimmed() : m_edited;
    if (m_new) {
        u.Append();
    } else {
        u.Edit();
    }
    try {
        // A new user starts enabled and without administrator rights; SetAdministrator can raise
        // the level afterwards.
        if (m_new) {
            u.FieldByName(QStringLiteral("un"))->SetAsString(userName);
            u.FieldByName(QStringLiteral("isenabled"))->SetAsInteger(1);
            u.FieldByName(QStringLiteral("isAdmin"))->SetAsBoolean(false);
        }
        u.FieldByName(QStringLiteral("nome"))->SetAsString(input.fullName.trimmed());
        if (!input.password.isEmpty())
            u.FieldByName(QStringLiteral("pw"))->SetAsString(TEControl::PasswordForm(userName, input.password));
        // A user name already in U is refused here by the table's key.
        u.Post();
    } catch (...) {
        u.Cancel();
        throw;
    }
    LogMain(QStringLiteral("user ") + userName + (m_new ? QStringLiteral(" added") : QStringLiteral(" changed")));
    // Reached only after a successful Post. After a refusal the mode stays, so the same edit can
    // be corrected and saved again.
    m_edited.clear();
    m_new = false;
}

// --- Companies -----------------------------------------------------------------------------------

QString CompanyNotFound(const QString &id)
{
    return QStringLiteral("Empresa ") + id + QStringLiteral(" não encontrada");
}

namespace {

// Puts E on the company's row, as the control database holds it now (another program may have
// removed it while a window was open).
void SeekCompany(TEControl &control, const QString &id)
{
    if (!control.CompanyExists(id) || !control.E().FindKey({id}))
        throw Exception(CompanyNotFound(id));
}

} // namespace

CompanyRecord ReadCompanyRecord(TEControl &control, const QString &id)
{
    TSqlTable &e = control.E();
    // Made before SeekCompany moves E, while the table still stands on the caller's row.
    KeepCurrentRecord keep(e, QStringLiteral("id"));
    SeekCompany(control, id);
    const auto text = [&e](const char *name) { return e.FieldByName(QString::fromLatin1(name))->AsString(); };
    return CompanyRecord{text("id"), text("Nome"), text("NIF"), text("tipo")};
}

QString CompanyEditProblem(const QString &nome, const QString &nif)
{
    if (nome.trimmed().isEmpty())
        return QStringLiteral("Preencha o nome da empresa");
    if (nif.trimmed().isEmpty())
        return QStringLiteral("Preencha o NIF da empresa");
    return QString();
}

void WriteCompanyRecord(TEControl &control, const QString &id, const QString &nome, const QString &nif)
{
    // Checked before E is touched, so a missing name or NIF leaves the table where it was.
    if (const QString problem = CompanyEditProblem(nome, nif); !problem.isEmpty())
        throw EKTRefusal(problem);
    TSqlTable &e = control.E();
    KeepCurrentRecord keep(e, QStringLiteral("id"));
    SeekCompany(control, id);
    e.Edit();
    try {
        e.FieldByName(QStringLiteral("Nome"))->SetAsString(nome.trimmed());
        e.FieldByName(QStringLiteral("NIF"))->SetAsString(nif.trimmed());
        e.Post();
    } catch (...) {
        e.Cancel();
        throw;
    }
    LogMain(QStringLiteral("company ") + id + QStringLiteral(" changed"));
}

} // namespace tolmar
