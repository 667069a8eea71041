/*
 * Shows the main window over a sandbox company and checks what the home and overview pages render,
 * print and link to. The fixture registers the page opener before the window is shown, while the
 * company's rows are inserted afterwards through the open session, so a test has to make the home
 * page render again before it sees them. Link clicks leave a pending link in the command core,
 * which the test delivers by hand when it wants the main window to change its page.
 */
#include "companysession.h"
#include "htmlview.h"
#include "kthistory.h"
#include "mainformfixture.h"
#include "oviewform.h"

#include <QAction>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QTextDocument>
#include <QToolBar>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// The main window with the real home and overview pages over a company with balances and a due
// invoice.
class HomeFormTest : public MainFormTest
{
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // The entity link ends here: once "!=oview,id=ENT7" is delivered, the hosted module has to
        // be a TOviewForm.
        Openers().RegisterPage("oview", [] { return new TOviewForm; });
        RegisterEntityClassHandler();
    }
    // Call it after ShownForm() and while the home page is still hosted; with another module in
    // its place the cast gives null.
    THomForm &Home()
    {
        auto *home = qobject_cast<THomForm *>(form->HostedModule());
        EXPECT_NE(home, nullptr);
        return *home;
    }
    // Needs the open session, so it follows ShownForm(). The rows belong together through entity
    // 7: Serie 7 in ENT, PARENT 'ENT7' in CCOSAL and Entidade 7 in FAC.
    void AddCompanyData()
    {
        SqlConnection &db = form->Session()->Company().Database();
        db.Exec("INSERT INTO ENT (Serie, Nome, Moeda, CodPais) VALUES (7, 'Cliente Sete', 'EUR', '054400')");
        db.Exec("INSERT INTO CCOSAL (PARENT, TIPO, MOE, SALDO, CATIVO) VALUES ('ENT7', 'CL', 'EUR', 1234.5, 0)");
        // Expira is counted back 40 days from today, so the invoice is overdue on whatever day the
        // test runs; 1234.5 of its 1500 is still open.
        db.Exec("INSERT INTO FAC (Tipo, Data, ANO, Numero, SUFIXO, Entidade, Expira, Saldo, Total, Moeda, MOESALDO, Lancado) "
                "VALUES ('FT', '2024-01-01', 2024, 12, 'A', 7, ?, 1234.5, 1500, 'EUR', 'EUR', 1)",
                {QDate::currentDate().addDays(-40).toString("yyyy-MM-dd")});
    }
};

TEST_F(HomeFormTest, RendersTotalsAndDueInvoicesAndPrints)
{
    ShownForm();
    THomForm &home = Home();
    AddCompanyData();
    home.RecalcularAction()->trigger();
    const QString html = home.Html();
    EXPECT_TRUE(html.contains("1.234,50 EUR")) << html.toStdString();
    EXPECT_TRUE(html.contains("Facturas por regularizar (clientes)"));
    EXPECT_TRUE(home.View()->toPlainText().contains("Cliente Sete"));

    home.ContentPanel()->grab().save(ArtifactPath("homeform.png"));

    // Printing asks first; a No prints nothing.
    QStringList printed;
    // A name is added after the document was printed to its file, so the size of the list counts
    // finished prints.
    home.print = [&](QTextDocument &document) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(SandboxDir() + "/home.pdf");
        document.print(&printer);
        printed << printer.outputFileName();
    };
    // One answer is used for each question: the first PrintClick gets the No, the second the Yes.
    user.answers = {false, true};
    home.PrintClick();
    EXPECT_TRUE(printed.isEmpty());
    home.PrintClick();
    EXPECT_EQ(questions, QStringList({"Confirma imprimir?", "Confirma imprimir?"}));
    ASSERT_EQ(printed.size(), 1);
    QProcess text;
    // The "-" sends the extracted text to standard output, where the test reads it; pdftotext has
    // to be installed.
    text.start("pdftotext", {"-layout", printed[0], "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(pdf.contains("Dividas de terceiros")) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("Cliente Sete"));
}

TEST_F(HomeFormTest, LinksOpenTheOverviewNotesAndRenderAgain)
{
    ShownForm();
    THomForm &home = Home();
    AddCompanyData();

    home.LinkClick("iExpirou a 2024/01/01");
    EXPECT_EQ(messages, QStringList{"Expirou a 2024/01/01"});

    home.LinkClick("UPDATE");
    EXPECT_TRUE(home.Html().contains("Cliente Sete"));

    // The entity link opens its overview page in the main window, titled with its name.
    home.LinkClick("eENT7");
    // The click has only queued the link. The home page stays hosted until the event below is
    // delivered, so `home` is not used after that.
    EXPECT_EQ(tc->PendingLink(), "!=oview,id=ENT7");
    QCoreApplication::sendPostedEvents(tc.get(), QEvent::User + TC::kLinkEvent);
    auto *overview = qobject_cast<TOviewForm *>(form->HostedModule());
    ASSERT_NE(overview, nullptr) << errors.join('|').toStdString();
    EXPECT_EQ(form->TitleLabel()->text(), "Cliente Sete");
    EXPECT_TRUE(overview->View()->toPlainText().contains("Cliente Sete"));
    overview->ContentPanel()->grab().save(ArtifactPath("entityoverview.png"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();

    // A click on the overview's account link goes to the core as written.
    overview->View()->LinkClicked("!=CCO,dobj=ENT7,account=CL|EUR");
    EXPECT_EQ(tc->PendingLink(), "!=CCO,dobj=ENT7,account=CL|EUR");
}

TEST_F(HomeFormTest, RestrictedUserGetsAnEmptyPage)
{
    // The user is set before the window is shown, so the page is already rendered with the
    // restricted rights.
    LogInRestrictedUser();
    ShownForm();
    EXPECT_EQ(Home().Html(), "<html><head></head><body></body></html>");
}

} // namespace
