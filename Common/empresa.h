#pragma once

#include "companylock.h"
#include "ecommon.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolmar {

class SqlConnection;
class TKTConfig;
class TSqlTable;

// The schema a company database is brought to: the named resource, or the document itself when
// given (tests, tools).
struct CompanySchema
{
    QString resourceName = QStringLiteral("EMPRESADDL");
    QByteArray xml;
};

// The PC clock as the clock synchronisation sees it.
struct ClockServices
{
    std::function<QDateTime()> now;
    // Sets the clock; answers 0 or the system's error number (EPERM without the privilege).
    std::function<int(const QDateTime &)> set;

    static ClockServices System();
};

// One installed company while it is open: its folder, settings, database connection, logo and a
// few company-wide operations. It holds the company's lock for its whole life, so a company is
// never open twice.
class TEmpresa : public TECommon
{
public:
    static const QString kDatabaseFile; // "empresa.db"
    static constexpr int kNtpTimeoutMs = 5000;

    // Whether the company folder is made: only a company being created gets one. An opening
    // finds the folder where it is, or fails; a folder made in its place would show an empty
    // company where the documents should be.
    enum class FolderMode { Open, Create };

    // Takes the company's lock, builds its sub-folders when needed, opens the database, brings
    // its schema up to date and, once, completes the audit columns of older documents.
    TEmpresa(const QString &code, const QString &folder, const CompanySchema &schema = CompanySchema(),
             FolderMode mode = FolderMode::Open);
    ~TEmpresa() override;

    QString className() const override { return QStringLiteral("TEmpresa"); }

    // "COMERCIAL" or "RORN"; the value is kept even when it is refused.
    void SetKind(const QString &profile);
    const QString &Profile() const { return m_profile; }
    const QString &Code() const { return m_code; }
    // The company folder, ending with "/".
    const QString &Folder() const { return m_folder; }

    QString TablePassword() const { return BuildTablePassword(); }

    // The company settings (config.def), changed in memory until SaveConfig.
    TKTConfig &Config() const { return *m_config; }
    // id, nome, nif and tipo of the company's row in the control database.
    TKTConfig &EmpresaStore() const { return *m_empresa; }
    void SaveConfig();

    SqlConnection &Database() const { return *m_db; }
    // A new open table of the company database; the caller owns it.
    std::unique_ptr<TSqlTable> OpenTable(const QString &tableName);

    // logo.bmp, loaded on first use; a null image without the file.
    const QImage &Logo();
    // The logo as "logo.png" next to logo.bmp, made again whenever the bitmap is newer; empty
    // without a bitmap.
    QString LogoEmfPath();

    // Sets the PC clock from the installation's time server.
    void SyncClock();
    // Fills the status columns of documents posted before those columns existed.
    void Fix2013Audit();

    ClockServices Clock = ClockServices::System();
    int NtpTimeoutMs = kNtpTimeoutMs;

private:
    struct AuditRow
    {
        QString user;
        QVariant dt;
    };
    std::optional<AuditRow> FindAudit(const QVariant &document, const QString &text);

    QString m_code;
    QString m_folder;
    QString m_profile;
    CompanyLock m_lock; // declared before the connection: released after it closes
    std::unique_ptr<TKTConfig> m_config;
    std::unique_ptr<TKTConfig> m_empresa;
    std::unique_ptr<SqlConnection> m_db;
    std::optional<QImage> m_logo;
};

// "yyyy/mm/dd hh:nn:ss" in local time: how the program shows a moment to the user.
QString DateTimeText(const QDateTime &time);

} // namespace tolmar
