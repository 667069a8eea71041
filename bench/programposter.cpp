/*
 * Posts drafts through the program's own code with nobody at the screen and adds up what each
 * posting costs. A poster logs in, opens the company and attaches a statement counter to its
 * connection; each posting then runs inside a probe that takes readings at both ends. Drafts can
 * be posted directly by key or through an editor session, and both ways add to the caller's
 * PostingCost. Building a company puts these together with the raw inserts and drafts of the other
 * helpers.
 */
#include "programposter.h"

#include "faceditsession.h"
#include "prompter.h"

#include "benchcompany.h"
#include "benchprogram.h"
#include "companysession.h"
#include "econtrol.h"
#include "empresa.h"
#include "fac.h"
#include "globals.h"
#include "postingdialogs.h"
#include "rawsqlite.h"
#include "sqlconnection.h"
#include "sqlitecounters.h"
#include "sqltable.h"
#include "td.h"

#include <QElapsedTimer>
#include <QSqlDriver>

#include <stdexcept>
#include <time.h>

namespace tolmar::bench {

namespace {

// CPU time of the whole process, all threads included, unlike a per-thread clock.
qint64 CpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 WallNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

// Takes the starting readings; the destructor adds the differences, so the measured stretch is the
// probe's scope. The cost and the counter must outlive it.
CostProbe::CostProbe(PostingCost &cost, const StatementCounter &counter)
    : m_cost(cost),
      m_counter(counter),
      m_wall(WallNs()),
      m_cpu(CpuNs()),
      m_statements(counter.Statements()),
      m_compiled(counter.Compiled()),
      m_syncs(SyncCount())
{
}

// Adds to the totals instead of setting them, so one PostingCost can gather many documents. It
// also runs when posting throws, and such a document is counted too.
CostProbe::~CostProbe()
{
    m_cost.wallNs += WallNs() - m_wall;
    m_cost.cpuNs += CpuNs() - m_cpu;
    m_cost.statements += m_counter.Statements() - m_statements;
    m_cost.compiled += m_counter.Compiled() - m_compiled;
    m_cost.syncs += SyncCount() - m_syncs;
    ++m_cost.documents;
}

ProgramPoster::ProgramPoster(const QString &dataFolder, const QString &code, const QString &adminPassword)
{
    Globals().ControlDB = std::make_unique<TEControl>(dataFolder);
    if (!Globals().ControlDB->Login(QStringLiteral("admin"), adminPassword))
        throw std::runtime_error("the administrator cannot log in");
    m_session = std::make_unique<CompanySession>(Globals().ControlDB->OpenCompany(code, false));
    m_session->SetPostingDialogs(std::make_unique<UnattendedPostingDialogs>());
    // Comes last because Handle() reaches the connection through the session.
    m_counter = std::make_unique<StatementCounter>(Handle());
}

ProgramPoster::~ProgramPoster()
{
    // Released in the reverse of the order they were made: the counter sits on the session's
    // connection, and the session was opened by the control database.
    m_counter.reset();
    m_session.reset();
    Globals().ControlDB.reset();
}

sqlite3 *ProgramPoster::Handle() const
{
    const QVariant handle = m_session->Company().Database().Database().driver()->handle();
    // The variant's data may be read as a sqlite3 pointer only after this check. An invalid
    // variant has a null type name, which qstrcmp accepts and reports as different.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw std::runtime_error("the SQL driver gives no SQLite handle");
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString ProgramPoster::User() const
{
    return Globals().ControlDB->CurrentUser();
}

QString ProgramPoster::InvoiceTypeName() const
{
    return m_session->Data().DocTypeName(QStringLiteral("FT"));
}

void ProgramPoster::Post(qint64 serie, PostingCost &cost)
{
    CostProbe probe(cost, *m_counter);
    if (!m_session->Invoicing().PostDocument(serie, true))
        throw std::runtime_error("the program did not post draft " + std::to_string(serie));
}

void ProgramPoster::PostFromEditor(qint64 serie, PostingCost &cost)
{
    TSqlTable &documents = m_session->Data().FACTable();
    // Drafts are written through the raw handle, behind this table's back, so it is refreshed
    // before the search. Locating the draft makes it the current row for the editor.
    documents.Refresh();
    if (!documents.Locate(QStringLiteral("Serie"), serie))
        throw std::runtime_error("the program does not find draft " + std::to_string(serie));
    // Starts from the current prompter and replaces two answers, so the others stay as they were.
    Prompter answers = CurrentPrompter();
    answers.askYesNo = [](const QString &) { return true; };
    answers.beep = [] {};
    const Prompter before = CurrentPrompter();
    SetPrompter(answers);
    FACEditSession editor(m_session->Data(), m_session->Invoicing());
    bool posted = false;
    {
        // Only the posting itself is measured; the search and the editor's construction stay
        // outside.
        CostProbe probe(cost, *m_counter);
        posted = editor.Post();
    }
    // Restored before the result is tested, so a refused posting does not leave the automatic
    // answers in force.
    SetPrompter(before);
    if (!posted)
        throw std::runtime_error("the editor did not post draft " + std::to_string(serie));
}

QString BuildCompany(const QString &dataFolder, const QString &adminPassword, int posted)
{
    QString code = CreateBenchCompany(dataFolder);
    {
        // The block closes this raw connection before the program opens the company. Codes P1 to
        // P5 match the texts WriteDrafts puts on its lines.
        RawDatabase db(CompanyDatabasePath(dataFolder, code));
        db.Exec(QStringLiteral(
            "INSERT INTO ENT (Nome, Contrib, Morada, Zipcode, CodPais, Moeda) "
            "VALUES ('Cliente', '501964843', 'Rua 1', '4000-001 Porto', '054400', 'EUR');"
            "INSERT INTO PRO (CODE, UN, NOME, HASSTK) VALUES ('P1', 'UN', 'Produto 1', 1), ('P2', 'UN', 'Produto 2', 1), "
            "('P3', 'UN', 'Produto 3', 1), ('P4', 'UN', 'Produto 4', 1), ('P5', 'UN', 'Produto 5', 1);"));
    }
    ProgramPoster program(dataFolder, code, adminPassword);
    PostingCost cost;
    // WriteDrafts runs once and commits all drafts before the first is posted. The cost is
    // gathered only because Post needs somewhere to put it.
    for (const qint64 serie : WriteDrafts(program.Handle(), posted, QDate::currentDate()))
        program.Post(serie, cost);
    return code;
}

} // namespace tolmar::bench
