#pragma once

#include <QString>

#include <optional>

namespace tolmar {

class TEControl;
class TSqlTable;

// The rules of the administration windows reached from the start form: the users of the program,
// one's own password and a company's record. No widgets: the windows are thin views over this.

inline const QString kAccessDenied = QStringLiteral("Acesso negado");
// The user the installation is created with: these windows never change it.
inline const QString kAdminUser = QStringLiteral("admin");

// Refuses anyone but an administrator with "Acesso negado".
void RequireAdministrator(const TEControl &control);

// A user name as the field keeps it while typing (and pasting): lower case, no blanks.
QString NormalizeUserName(const QString &typed);

// The first password rule broken (on trimmed texts); empty when both pass.
QString PasswordProblem(const QString &password, const QString &confirmation);

// What the edit box holds when "Gravar" is pressed.
struct UserSaveInput
{
    bool isNew = false;
    QString userName;
    QString fullName;
    QString password;
    QString confirmation;
};

// The first check "Gravar" fails, in the order the window checks them; empty when all pass.
// `userFound` says whether the user being edited is still in U (not asked for a new user).
QString ValidateUserSave(const UserSaveInput &input, bool userFound);

// The field of the password-change window a refusal puts the focus on.
enum class PasswordField { Current, New, Confirmation };

struct PasswordChangeProblem
{
    QString message;
    PasswordField field;
};

// The first refusal of the password-change window, before the control database is asked.
std::optional<PasswordChangeProblem> ValidatePasswordChange(const QString &current, const QString &newPassword,
                                                            const QString &confirmation);

// The users of the control database as the user administration changes them. Works on the control
// database's own table of users, so the grid that shows it follows every change.
class TUserAdmin
{
public:
    explicit TUserAdmin(TEControl &control);

    TSqlTable &Users() const;
    // The user name of the current row; empty when U has none.
    QString CurrentUser() const;

    // Refuses a change to "admin".
    static void CheckChangeable(const QString &userName);

    // "Activar"/"Desactivar" and the level of the current user, posted at once.
    void SetEnabled(bool enabled);
    void SetAdministrator(bool administrator);

    // "Editar": the current user becomes the one the edit box saves; answers its full name.
    QString StartEdit();
    // "Novo Utilizador".
    void StartNew();
    bool EditingNew() const { return m_new; }
    const QString &EditedUser() const { return m_edited; }

    // "Gravar": checks, then writes the row; a refusal throws with its message and changes nothing.
    void Save(const UserSaveInput &input);

private:
    void PostCurrent(const char *field, const QVariant &value);

    TEControl &m_control;
    QString m_edited;
    bool m_new = false;
};

// A company's record as the company window shows it.
struct CompanyRecord
{
    QString id, nome, nif, tipo;
};

QString CompanyNotFound(const QString &id);

// The company's row of E; throws "Empresa <id> não encontrada" for an unknown id.
CompanyRecord ReadCompanyRecord(TEControl &control, const QString &id);

// The first check "OK" fails (on trimmed texts); empty when both pass.
QString CompanyEditProblem(const QString &nome, const QString &nif);

// Stores the trimmed name and NIF, after checking again that the company still exists.
void WriteCompanyRecord(TEControl &control, const QString &id, const QString &nome, const QString &nif);

} // namespace tolmar
