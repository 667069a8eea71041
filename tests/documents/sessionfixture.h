#pragma once
// The company of TDTest opened as the program opens it: in a company session, with the ledgers and
// the invoicing module wired, the test's clock and scripted posting dialogs.

#include "companysession.h"
#include "dcco.h"
#include "dstk.h"
#include "fac.h"
#include "ktcore.h"
#include "facvalid.h"
#include "postingdialogs.h"
#include "signingkeys.h"
#include "tdfixture.h"

namespace tolmar::test {

// Records what posting asks: the validation runs the real checks (a failure is recorded, not
// shown) and the confirmation answers as the test says.
class ScriptedPostingDialogs : public TFACPostingDialogs
{
public:
    bool Validate(TD &td, const FacValidationDoc &doc, const QString &mode) override
    {
        modes << mode;
        validated << doc.serie;
        try {
            ValidateDocument(td.Company().Database(), doc, mode);
            return true;
        } catch (const Exception &e) {
            failures << e.message();
            return false;
        }
    }
    bool ConfirmPost(TD &td, const TDataSet &doc, int number, bool cashVat) override
    {
        confirmations << number;
        confirmedCashVat = cashVat;
        // What the summary would show: the client's snapshot and the number as stored now.
        storedAtConfirmation = td.Company().Database().Select(
            "SELECT CLINOME, Numero FROM FAC WHERE Serie = ?", {doc.FieldByName("Serie")->Value()}).value(0);
        // The summary is shown while the posting's transaction is open.
        EXPECT_TRUE(td.Company().Database().InTransaction());
        if (whileAsked)
            whileAsked();
        return confirm;
    }

    bool ShowsSummary() const override { return showsSummary; }

    QStringList modes;
    QList<int> validated; // the keys of the documents validated, in order
    QStringList failures;
    QList<int> confirmations;
    QVariantList storedAtConfirmation;
    bool confirmedCashVat = false;
    bool confirm = true;
    bool showsSummary = true;
    // Runs while the confirmation is asked (work the user starts meanwhile).
    std::function<void()> whileAsked;
};

class SessionTest : public TDTest
{
protected:
    void OpenCompany() override
    {
        std::unique_ptr<TEmpresa> opened = Globals().ControlDB->OpenCompany(Code(), false);
        ASSERT_TRUE(opened);
        opened->Clock.now = [this] { return now; };
        session = std::make_unique<CompanySession>(std::move(opened));
        auto scripted = std::make_unique<ScriptedPostingDialogs>();
        dialogs = scripted.get();
        session->SetPostingDialogs(std::move(scripted));
        company = &session->Company();
        td = &session->Data();
        fac = &session->Invoicing();
    }
    void CloseCompany() override
    {
        fac = nullptr;
        dialogs = nullptr;
        td = nullptr;
        company = nullptr;
        session.reset();
    }
    // A restart of the program: the session closes and opens again.
    void OpenTD() override
    {
        CloseCompany();
        OpenCompany();
    }

    std::unique_ptr<CompanySession> session;
    TFAC *fac = nullptr;
    ScriptedPostingDialogs *dialogs = nullptr;
};

// A session whose list pages are hosted as the main window hosts them: the command core running,
// links to "FAC" answered by nothing, the logs kept in the sandbox, errors recorded.
class ListPageSessionTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        RecordApplicationErrors();
        logs = std::make_unique<ScopedLogs>();
        InitKTCore();
        registerCommandHandler("FAC", [](const QString &) {});
    }
    // Derived tests free their pages first.
    void TearDown() override
    {
        DoneKTCore();
        logs.reset();
        SessionTest::TearDown();
    }

    std::unique_ptr<ScopedLogs> logs;
};

// A session ready to post: a signing key installed and a national client with a tax number.
class PostingSessionTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        key = MakeSigningKey(SandboxDir() + "/keys", "rsa:1024", RandomPassword());
        InstallSigningKey(key.pemFile, key.password);
        client = AddEntity("Cliente Exemplar Lda");
        Db().Exec("UPDATE ENT SET Contrib = ' 501964843 ', Morada = 'Rua das Flores 1', Zipcode = '4000-001 Porto' "
                  "WHERE Serie = ?",
                  {client});
        td->EntTable().Refresh();
    }

    SigningKey key;
    int client = 0;
};

} // namespace tolmar::test
