#pragma once

#include "ktobject.h"
#include "saftbuild.h"
#include "saftmasterfiles.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

class QIODevice;
class QSaveFile;
class QTemporaryFile;

namespace tolmar {

class IProgress;
class TD;
class TKTConfig;

// A section of SourceDocuments: the stage an error names, the name its log lines give it, and its
// writer.
struct SaftSection
{
    QString stage;
    QString logName;
    std::function<void(SaftBuild &, SaftXmlWriter &)> write;
};

// The sections of the audit file in their order: SalesInvoices, MovementOfGoods, Payments.
QList<SaftSection> StandardSaftSections();

// What the build needs from the desktop; tests and the benchmark leave the window out.
struct SaftBuildServices
{
    // The wait panels; null: the program's progress service.
    IProgress *progress = nullptr;
    // Lets the window messages run once per document; null: the application's event loop when
    // there is one.
    std::function<void()> processEvents;
};

// Writes one SAF-T (PT) 1.04_01 audit file of the open company, for a period or for chosen
// documents. The source documents are streamed to a temporary file first, while the customers,
// products and tax rates they use are gathered; then the file is written in its order (header,
// master files, then the documents copied in) onto a file that replaces the target only when it
// is complete. Memory does not grow with the number of documents.
class SaftBuilder : public SaftBuild, public KTObject
{
public:
    static const QString kNamespace; // "urn:OECD:StandardAuditFile-Tax:PT_1.04_01"

    explicit SaftBuilder(TD &td, SaftBuildServices services = {});
    ~SaftBuilder() override;

    QString className() const override { return QStringLiteral("SaftBuilder"); }

    void SetPeriod(const QDate &start, const QDate &end);
    // The chosen FAC.Serie keys; none for a period export.
    void SetSelection(const QList<qint64> &keys) { m_selection = keys; }
    void SetIncludeImported(bool include) { m_includeImported = include; }
    // Replaces the sections written (tests, and files of one kind of document).
    void SetSections(QList<SaftSection> sections) { m_sections = std::move(sections); }

    // Refuses, as BuildFile would before writing anything, a period over more than one year, an
    // empty company field or a missing producer setting; the callers that ask for a file name ask
    // this first, so that the user is not sent to choose a file only to be refused.
    void CheckReady() const;

    // Writes the file. The checks (one year, the company's required parameters) raise ESaftError
    // with their own message; any failure while the file is built is raised as "Ocorreu um erro ao
    // gerar o SAFT em [stage:item]: message". Nothing is written on failure.
    void BuildFile(const QString &fileName);

    const QString &Stage() const { return m_stage; }
    const QString &Item() const { return m_item; }

    // SaftBuild
    SqlConnection &Database() override;
    QDate StartDate() const override { return m_start; }
    QDate EndDate() const override { return m_end; }
    bool IncludeImported() const override { return m_includeImported; }
    const QList<qint64> &Selection() const override { return m_selection; }
    QString CompanyParameter(const QString &key) const override;
    QString CompanyProfile() const override;
    QString AddCustomer(qint64 entity, const QString &name, const QString &taxNumber, const QString &address) override;
    void AddProduct(const QVariant &productKey, SaftXmlWriter &line) override;
    void AddTax(SaftXmlWriter &line, const QString &vatType, Currency vatRate, const QVariant &exemptionId) override;
    void AddAddress(SaftXmlWriter &out, const QString &name, bool wrapped, const QString &options,
                    const QString &countryCode, const QString &postalText, const QString &addressText) override;
    QString DocumentReference(qint64 serie) override;
    Currency RoundToCurrency(const QString &currency, Currency amount) override;
    QDateTime ParseLoadingTime(const QString &text) override;
    void SetStage(const QString &stage) override { m_stage = stage; }
    void SetItem(const QString &item) override { m_item = item; }
    void BeginSection(const QString &caption, int rows) override;
    void Progress(const QString &text, int position) override;
    void Log(const QString &line) override;

protected:
    // The Header of the file: its version, accounting basis ("F", or "P" for chosen documents),
    // the text before the certificate number, and whether Email and Website may follow Fax.
    struct HeaderForm
    {
        QString version;
        QString accountingBasis;
        QString certificatePrefix;
        bool emailAndWebsite = true;
    };
    void WriteHeader(SaftXmlWriter &out, const HeaderForm &form);
    void EndSection();
    TKTConfig &Settings() const;
    // The open company's name: the default of a blank emp_name.
    QString CompanyName() const;
    // Runs `build` under the wait panel "A criar ficheiro SAFT-PT" of `steps` steps, closing the
    // panels whatever happens; the error's message is handed back to the caller as it was raised.
    void RunUnderPanel(int steps, const std::function<void()> &build);
    void Step(const QString &text, int position);
    // The source documents are written aside first, as what they use comes before them; the
    // target is replaced only when the file is complete. Both throw ESaftError.
    static void OpenFiles(QSaveFile &file, QTemporaryFile &documents);
    // Copies the documents into SourceDocuments, ends AuditFile and replaces the target.
    static void FinishFile(SaftXmlWriter &out, QSaveFile &file, QIODevice &documents);

private:
    void Build(const QString &fileName);
    void WriteSourceDocuments(SaftXmlWriter &out);
    void WriteMasterFiles(SaftXmlWriter &out);

protected:
    TD &m_td;
    SaftBuildServices m_services;
    SaftMasterFiles m_master;
    QDate m_start;
    QDate m_end;
    QList<qint64> m_selection;
    QList<SaftSection> m_sections;
    bool m_includeImported = false;
    QString m_stage;
    QString m_item;
    int m_panel = 0;   // the build's wait panel
    int m_section = 0; // the running section's wait panel
};

} // namespace tolmar
