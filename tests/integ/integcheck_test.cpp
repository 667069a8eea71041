/*
 * Runs the check an integrator makes of its pending documents and looks at what is left
 * afterwards. Faults fall in two groups: a bad document is dropped and its reasons are gathered
 * for one list at the end, while a client fault or an empty intake raises an exception and ends
 * the check. Test doubles record what the integrator was asked, the progress calls and the error
 * list, and the tests compare those records with the documents that remain.
 */
#include "ktdates.h"
#include "ktprogress.h"
#include "pendingdocs.h"
#include "sessionfixture.h"

#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// An integrator whose own check refuses the documents it is told to.
class RefusingInteg : public TIntegBase
{
public:
    using TIntegBase::TIntegBase;
    // Notes the ID before answering, so asked shows which documents got as far as the integrator's
    // own check. An empty answer accepts the document; other text becomes the reason it is
    // dropped.
    QString CheckDocument() override
    {
        asked << Documents().FieldByName("ID")->AsInteger();
        return refused.contains(asked.last()) ? QStringLiteral("já existe no Tolmar") : QString();
    }
    QList<int> refused;
    QList<int> asked;
};

// Start returns the fixed id 7 and the other calls log the id they get, so the log shows that the
// check passes back what Start gave it.
class RecordingProgress : public IProgress
{
public:
    int Start(const QString &title, int maximum, bool) override
    {
        log << QString("start %1 %2").arg(title).arg(maximum);
        return 7;
    }
    void Update(int id, const QString &message, int position) override
    {
        log << QString("%1 %2 @%3").arg(id).arg(message).arg(position);
    }
    void Stop(int id) override { log << QString("stop %1").arg(id); }
    QStringList log;
};

class IntegCheckTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        client = AddEntity("Cliente Exemplar Lda");
        // The tax number is stored with blanks around and inside it, so the tests that rely on
        // this client also cover a number that is not neatly formatted.
        Db().Exec("UPDATE ENT SET Contrib = ' 501 964 843 ' WHERE Serie = ?", {client});
        noNif = AddEntity("Sem Contribuinte");
        integ = std::make_unique<RefusingInteg>(*session);
    }
    void TearDown() override
    {
        integ.reset();
        SessionTest::TearDown();
    }

    // The label the error lines start with.
    QString Label(const QString &type, const QDate &dt, int cli, const QString &resumo = QString()) const
    {
        QString label = type + " " + FormatShortDate(dt) + " (cli#" + QString::number(cli) + ")";
        if (!resumo.isEmpty())
            label += " (" + resumo + ")";
        return label;
    }

    // The check's failure message; "" when it completed.
    QString CheckError(IProgress *progress = nullptr)
    {
        try {
            integ->CheckDocuments(progress);
        } catch (const Exception &e) {
            return e.message();
        }
        return QString();
    }

    RecordedIntegErrors errors;
    std::unique_ptr<RefusingInteg> integ;
    int client = 0;
    int noNif = 0;
};

const QDate kDay(2025, 3, 1);

} // namespace

// --- Documents dropped with their reasons ---------------------------------------------------------

TEST_F(IntegCheckTest, EachFaultyDocumentIsDroppedWithItsReasons)
{
    struct Case
    {
        const char *what;
        QString doctype;
        std::vector<PendingLine> lines;
        QString resumo;
        bool refused;
        QStringList reasons; // after the label
    };
    // The first line's rate is the yardstick: 23, 23, 6 has one line that differs and yields one
    // message, 23, 6, 6 has two and yields two. In the third case 2 × 10 + 1 × -20 = 0 counts as
    // empty.
    const Case cases[] = {
        {"rates 23, 23, 6: one line for the third", "NC", {{1, 10, 23}, {1, 10, 23}, {1, 10, 6}}, "", false,
         {": documentos com taxas de iva múltiplas não são suportados"}},
        {"rates 23, 6, 6: one line for each line that differs from the first", "FT", {{1, 10, 23}, {1, 10, 6}, {1, 10, 6}},
         "", false,
         {": documentos com taxas de iva múltiplas não são suportados",
          ": documentos com taxas de iva múltiplas não são suportados"}},
        {"lines summing to zero", "FT", {{2, 10, 23}, {1, -20, 23}}, "", false, {"documento vazio"}},
        {"empty and of an unknown type: the type alone", "XX", {{1, 0, 23}}, "", false,
         {": Tipo de documento desconhecido (XX)"}},
        {"no lines: not also empty", "RC", {}, "", false, {": não tem linhas de descrição"}},
        {"the integrator refuses it, with the summary in the label", "ND", {{1, 5, 23}}, "Renda de Março", true,
         {": já existe no Tolmar"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh integrator starts with no pending documents; otherwise the sound document of the
        // case before would still be there.
        integ = std::make_unique<RefusingInteg>(*session);
        errors.texts.clear();
        errors.lines.clear();
        beeps = 0;
        AddPending(*integ, {.id = 1, .doctype = "FT", .dt = kDay, .cli = client});
        AddPending(*integ, {.id = 2, .doctype = c.doctype, .dt = kDay, .cli = client, .resumo = c.resumo, .lines = c.lines});
        if (c.refused)
            integ->refused = {2};

        ASSERT_EQ(CheckError(), "");

        const QString label = Label(c.doctype, kDay, client, c.resumo);
        QStringList wanted;
        // The reason for an empty document is worded differently: it puts "Documento" before the
        // label, while the others follow the label directly.
        for (const QString &reason : c.reasons)
            wanted << (reason == "documento vazio" ? "Documento " + label + ": documento vazio" : label + reason);
        EXPECT_EQ(errors.lines, wanted);
        // The (1) counts documents, not messages: the 23, 6, 6 case lists two error lines and
        // still one document.
        EXPECT_EQ(errors.texts, QStringList({"Foram detectados erros em documentos (1). Os documentos com erros foram "
                                             "ignorados. Os erros são os seguintes:"}));
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(integ->Documents().FieldByName("ID")->AsInteger(), 1);
        EXPECT_EQ(PendingIds(*integ), QList<int>({1}));
    }
}

TEST_F(IntegCheckTest, SoundDocumentsStayInOrderAndOnlyTheyAreAskedOfTheIntegrator)
{
    // Of the five documents, 11 falls for its type and 13 for having no lines, which leaves 10, 12
    // and 14 in the order they came.
    AddPending(*integ, {.id = 10, .dt = kDay, .cli = client});
    AddPending(*integ, {.id = 11, .doctype = "ZZ", .dt = kDay, .cli = client});
    AddPending(*integ, {.id = 12, .doctype = "RC", .dt = kDay, .cli = client, .lines = {{3, 2.5, 0}}});
    AddPending(*integ, {.id = 13, .doctype = "NC", .dt = kDay, .cli = client, .lines = {}});
    // A client unknown here is fine when the integrator creates clients, given its tax number.
    integ->SetCreateClients(true);
    AddPending(*integ, {.id = 14, .dt = kDay, .cli = 9999, .cliNIF = "123456789"});

    RecordingProgress progress;
    ASSERT_EQ(CheckError(&progress), "");

    // Back on the first document, whose lines follow.
    EXPECT_EQ(integ->Documents().FieldByName("ID")->AsInteger(), 10);
    EXPECT_EQ(integ->Lines().RecordCount(), 1);
    EXPECT_EQ(PendingIds(*integ), QList<int>({10, 12, 14}));
    EXPECT_EQ(integ->asked, QList<int>({10, 12, 14}));
    EXPECT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts.value(0).startsWith("Foram detectados erros em documentos (2)."));
    EXPECT_EQ(errors.lines.size(), 2);
    // The maximum is fixed at the five documents read. Dropping two on the way changes neither it
    // nor the positions, so the last one is still "5 de 5".
    EXPECT_EQ(progress.log.first(), "start A verificar... 5");
    EXPECT_EQ(progress.log.mid(1, 3), QStringList({"7 Documento 1 de 5 @1", "7 Documento 1 de 5 (cli) @1",
                                                    "7 Documento 1 de 5 @1"}));
    EXPECT_TRUE(progress.log.contains("7 Documento 5 de 5 (cli) @5"));
    EXPECT_EQ(progress.log.last(), "stop 7");
}

TEST_F(IntegCheckTest, NoErrorsShowNoListAndNoBeep)
{
    AddPending(*integ, {.id = 1, .dt = kDay, .cli = client});
    // The local tax number is enough: the outside one may be missing.
    AddPending(*integ, {.id = 2, .dt = kDay, .cli = client, .cliNIF = ""});
    ASSERT_EQ(CheckError(), "");
    EXPECT_TRUE(errors.texts.isEmpty());
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(PendingIds(*integ), QList<int>({1, 2}));
}

// --- Faults that stop the whole check --------------------------------------------------------------

TEST_F(IntegCheckTest, ClientFaultsStopTheWholeCheck)
{
    struct Case
    {
        const char *what;
        int cli;
        QString cliNIF;
        bool createClients;
        QString message;
    };
    // 0 is refused even when clients may be created, and a tax number of blanks counts as missing.
    // The name in the messages is the pending document's "Fulano", not the one stored for the
    // client.
    const Case cases[] = {
        {"no client number", 0, "123456789", true, "Número de cliente em falta"},
        {"an unknown client while clients are not created", 9999, "123456789", false, "O cliente nº 9999 não existe"},
        {"a known client without a tax number either side", noNif, "  ", false,
         "O cliente " + QString::number(noNif) + " (Fulano) não tem NIF definido"},
        {"an unknown client to create without a tax number", 9999, "", true, "O cliente 9999 (Fulano) não tem NIF definido"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        integ = std::make_unique<RefusingInteg>(*session);
        integ->SetCreateClients(c.createClients);
        // A faulty document before it is not what stops the check.
        AddPending(*integ, {.id = 1, .doctype = "XX", .dt = kDay, .cli = client});
        AddPending(*integ, {.id = 2, .dt = kDay, .cli = c.cli, .cliName = "Fulano", .cliNIF = c.cliNIF});
        AddPending(*integ, {.id = 3, .dt = kDay, .cli = client});
        errors.texts.clear();

        EXPECT_EQ(CheckError(), c.message);
        // The fault of document 1 goes unreported: when the check stops, the exception is all the
        // caller gets.
        EXPECT_TRUE(errors.texts.isEmpty());
        // Document 1 has a fault and document 2 ends the check, so document 3 is not reached and
        // the integrator is asked nothing.
        EXPECT_EQ(integ->asked, QList<int>());
    }
}

TEST_F(IntegCheckTest, NothingReadIsAnError)
{
    RecordingProgress progress;
    EXPECT_EQ(CheckError(&progress), "Não há documentos para criar");
    // The error comes before Start, so no progress display is left open without its Stop.
    EXPECT_TRUE(progress.log.isEmpty());
}

TEST_F(IntegCheckTest, WithoutAnErrorListTheErrorsGoToTheMainLog)
{
    ScopedLogs logs;
    SetIntegErrorsService(nullptr);
    AddPending(*integ, {.id = 1, .doctype = "XX", .dt = kDay, .cli = client});
    AddPending(*integ, {.id = 2, .dt = kDay, .cli = client});
    ASSERT_EQ(CheckError(), "");
    EXPECT_TRUE(ScopedLogs::Text().contains(Label("XX", kDay, client) + ": Tipo de documento desconhecido (XX)"));
}
