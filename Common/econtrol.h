#pragma once

#include "ecommon.h"
#include "empresa.h"

#include <QString>

#include <functional>
#include <optional>
#include <memory>

namespace tolmar {

class SqlConnection;
class TSqlTable;

// The control database of the data folder: the installed companies (table E) and the users of the
// program (table U). It logs a user in, changes the user's password, derives codes for new
// companies, creates companies and opens them. One exists while the program runs (ControlDB).
class TEControl : public TECommon
{
public:
    // The outside system's login: answers the user's full name for the user name and the lower-cased
    // password, or throws with the message to show. Set by the outside-system client when it is
    // present.
    using OutsideLoginHook = std::function<QString(const QString &user, const QString &lowerPassword)>;

    static const QString kDatabaseFile; // "econtrol.db"

    // Opens (or creates) the control database of the data folder and brings its schema up to date.
    explicit TEControl(const QString &dataFolder);
    ~TEControl() override;

    QString className() const override { return QStringLiteral("TEControl"); }

    // The data folder from "tolmar.ini" next to the program (the question asked when it is unset).
    static QString GetDataFolder(const std::function<bool(const QString &)> &askYesCancel);

    // Logs the user in: the key of U compares exactly (no trimming, letter case counts); the
    // password must verify and the user be enabled.
    bool Login(const QString &user, const QString &password);
    void ChangePassword(const QString &oldPassword, const QString &newPassword);

    // The stored form of a user's password: a salted one-way hash of lower(trim(user) + trim(password)).
    static QString PasswordForm(const QString &user, const QString &password);
    // Whether the password verifies against a stored form, new or legacy.
    static bool PasswordMatches(const QString &stored, const QString &user, const QString &password);

    // Whether the code is in E, as the control database holds it now (another program may have
    // added it). E's current row stays where the user left it.
    bool CompanyExists(const QString &code);
    QString MakeCompanyId(const QString &name) const;
    // Adds the company to E and builds its folder and database; answers its code.
    QString CreateCompany(const QString &name, const QString &profile, const QString &givenCode = QString(),
                          const QString &nif = QString());
    void CheckDuplicateNif();
    std::unique_ptr<TEmpresa> OpenCompany(const QString &code, bool checks);
    // Whether no program holds the company open (its lock is free); false for an unknown code.
    bool CheckCompanyFilesFree(const QString &code);

    QString CompanyFolder(const QString &code) const { return m_dataFolder + code + QLatin1Char('/'); }

    const QString &DataFolder() const { return m_dataFolder; }
    const QString &CurrentUser() const { return m_currentUser; }
    bool IsAdmin() const { return m_isAdmin; }
    bool SeesValues() const { return m_seesValues; }
    bool OutsideLoginMode() const { return m_outsideLoginMode; }
    const QString &OutsideServer() const { return m_outsideServer; }
    int OutsidePort() const { return m_outsidePort; }
    // Where the outside system's session client sends its calls ("http://server:port+1/main/").
    const QString &OutsideEndpoint() const { return m_outsideEndpoint; }

    SqlConnection &Database() const { return *m_db; }
    TSqlTable &E() const { return *m_e; }
    TSqlTable &U() const { return *m_u; }

    OutsideLoginHook OutsideLogin;
    // The schema that companies are created and upgraded with.
    CompanySchema CompanySchemaSource;

private:
    struct CompanyRow
    {
        QString id, nome, nif, tipo;
    };
    // The company's row of E, read without moving E; none for an unknown code.
    std::optional<CompanyRow> FindCompany(const QString &code);
    // Another connection (another program on the data folder) committed: E and U read again.
    void RereadIfChangedElsewhere();
    void UpdateSchema();
    void SetInitialAdminPassword();
    void ReadOutsideLoginSettings();
    void WriteOutsideUser(const QString &user, const QString &fullName);
    bool FolderExists(const QString &name) const;

    QString m_dataFolder;
    QString m_currentUser;
    bool m_isAdmin = false;
    bool m_seesValues = false;
    bool m_outsideLoginMode = false;
    QString m_outsideServer;
    int m_outsidePort = 0;
    QString m_outsideEndpoint;

    std::unique_ptr<SqlConnection> m_db; // declared before the tables: freed after them
    std::unique_ptr<TSqlTable> m_e;
    std::unique_ptr<TSqlTable> m_u;
    qint64 m_dataVersion = -1;  // SQLite's data_version when E and U were last read
};

} // namespace tolmar
