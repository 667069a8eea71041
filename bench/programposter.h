#pragma once

#include <QString>

#include <memory>

#include <sqlite3.h>

namespace tolmar {
class CompanySession;
}

namespace tolmar::bench {

class StatementCounter;

// What a run of postings cost, summed over its documents.
struct PostingCost
{
    qint64 documents = 0;
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
    qint64 statements = 0;
    qint64 compiled = 0;
    qint64 syncs = 0;

    double PerSecond() const { return wallNs > 0 ? documents * 1e9 / wallNs : 0; }
    double WallMs() const { return documents ? wallNs / 1e6 / documents : 0; }
    double CpuMs() const { return documents ? cpuNs / 1e6 / documents : 0; }
    double PerDocument(qint64 total) const { return documents ? double(total) / documents : 0; }
};

// Adds the cost of one document, from its construction to its destruction, to a PostingCost.
class CostProbe
{
public:
    CostProbe(PostingCost &cost, const StatementCounter &counter);
    ~CostProbe();
    CostProbe(const CostProbe &) = delete;
    CostProbe &operator=(const CostProbe &) = delete;

private:
    PostingCost &m_cost;
    const StatementCounter &m_counter;
    qint64 m_wall, m_cpu, m_statements, m_compiled, m_syncs;
};

// The program posting as it does for the user: the company opened by the logged-in administrator
// in one CompanySession, every posting unattended.
class ProgramPoster
{
public:
    ProgramPoster(const QString &dataFolder, const QString &code, const QString &adminPassword);
    ~ProgramPoster();

    sqlite3 *Handle() const;
    QString User() const;
    QString InvoiceTypeName() const;
    const StatementCounter &Counter() const { return *m_counter; }
    // Makes the draft current, as opening it does, and posts it; only the posting is measured.
    void Post(qint64 serie, PostingCost &cost);
    // The same draft posted as the editor's "Lançar" does: its checks, the load time asked and
    // answered on the way, the posting with the user's questions (answered yes).
    void PostFromEditor(qint64 serie, PostingCost &cost);

private:
    std::unique_ptr<CompanySession> m_session;
    std::unique_ptr<StatementCounter> m_counter;
};

// A company as the program creates it, with a client, five products with stock and `posted`
// invoices posted through the program; answers its code.
QString BuildCompany(const QString &dataFolder, const QString &adminPassword, int posted);

} // namespace tolmar::bench
