/*
 * Runs the whole program over a template company and walks from the products list to a product's
 * stock page, then from the entity list to a supplier's documents. Navigation goes through links
 * posted to the TC instance, which the test dispatches itself because its own function replaces
 * the event loop. What each page shows is copied into a Seen record while the window lives and is
 * checked after the program has ended.
 */
#include "programrun.h"
#include "companysession.h"
#include "companytemplate.h"
#include "dataset.h"
#include "econtrol.h"
#include "empresa.h"
#include "entform.h"
#include "ffoform.h"
#include "globals.h"
#include "installation.h"
#include "ktcore.h"
#include "mainform.h"
#include "pagequery.h"
#include "sandbox.h"
#include "sprform.h"
#include "sqlconnection.h"
#include "stkform.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QTableView>
#include <gtest/gtest.h>

using namespace tolmar;
using tolmar::test::SandboxProgramDir;
using tolmar::test::WriteFile;

namespace {

// The link handed to the core and dispatched, as the event loop would.
void Follow(const QString &link = QString())
{
    // With no link given, nothing new is posted and the call only dispatches what an action has
    // already queued.
    if (!link.isEmpty())
        TC::Instance()->Link(link);
    // Delivers the queued link events at once. The type passed here has to match the one the links
    // are posted with, or they stay in the queue and the page does not change.
    QCoreApplication::sendPostedEvents(TC::Instance(), QEvent::User + TC::kLinkEvent);
}

// What the run found in the main window, page by page.
struct Seen
{
    // The initial values differ from the expected ones, so a page that was not reached fails the
    // checks instead of passing unnoticed.
    bool stocksOffered = false;
    bool movementOffered = false;
    QString stockTitle;
    qint64 stockProduct = -1;
    QString supplierTitle;
    int supplierEntity = -1;
};

// The program as a user starts it: the pages the start-up registers, reached from the products
// list and the entity list in the main window.
TEST(StockPages, TheProductsListLeadsToTheStockPageAndTheEntityListToTheSupplierDocuments)
{
    const QString code = tolmar::test::PrepareProgramWithTemplateCompany();
    QStringList errors;
    Seen seen;
    StartupServices s = tolmar::test::ProgramRunServices(code, errors);
    s.runEventLoop = [&] {
        TMainForm *form = TMainForm::Instance();
        // Both rows go in before the lists are opened, so the lists find them when they load.
        form->Session()->Company().Database().Exec(
            "INSERT INTO PRO (SERIE, CODE, UN, NOME, MAR, FAM, TIPO, HASSTK) "
            "VALUES (1, 'ESM1', 'UN', 'Esmalte branco', 1, '', 'P', 1)");
        form->Session()->Company().Database().Exec(
            "INSERT INTO ENT (Serie, Nome, Moeda, CodPais, ROLES) VALUES (5, 'Fornecedora Lda', 'EUR', '054400', '[FO]')");
        Follow("!=SPR");
        // The cast gives null when another page is hosted; the block is then skipped and the
        // record keeps its initial values.
        if (auto *products = qobject_cast<TSPRForm *>(form->HostedModule())) {
            seen.stocksOffered = products->acStocks()->isEnabled();
            seen.movementOffered = products->InserirMovimento()->isEnabled();
            // The stocks action works on the current product, so a row has to be chosen before it
            // is triggered.
            products->grid()->setCurrentIndex(products->Query()->index(0, 0));
            // Triggering only queues the link; the Follow after it makes the page change, and the
            // hosted module must be read again afterwards.
            products->acStocks()->trigger();
            Follow();
        }
        if (auto *stock = qobject_cast<TSTKForm *>(form->HostedModule())) {
            seen.stockTitle = form->TitleLabel()->text();
            seen.stockProduct = stock->Product();
        }
        // The entity list's supplier documents item (not shown in its menu) sends the entity's link.
        Follow("!=ENT");
        if (auto *entities = qobject_cast<Tentform *>(form->HostedModule())) {
            entities->Table()->Refresh();
            // Makes the entity with Serie 5 the current record, the one whose link the action
            // sends.
            entities->Table()->Locate("Serie", 5);
            entities->DocumentosFornecedores()->trigger();
            Follow();
        }
        if (auto *suppliers = qobject_cast<TFFOForm *>(form->HostedModule())) {
            seen.supplierTitle = form->TitleLabel()->text();
            seen.supplierEntity = suppliers->Entity();
        }
        form->close();
        return 0;
    };
    {
        AppStartup startup(s);
        EXPECT_EQ(startup.Run(), 0);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_TRUE(seen.stocksOffered);
    EXPECT_TRUE(seen.movementOffered);
    EXPECT_EQ(seen.stockTitle.toStdString(), "Stocks: Esmalte branco");
    // The inserted product has SERIE 1, and the stock page must have received that key through the
    // link.
    EXPECT_EQ(seen.stockProduct, 1);
    EXPECT_EQ(seen.supplierTitle.toStdString(), "Fornecedor: Fornecedora Lda");
    EXPECT_EQ(seen.supplierEntity, 5);
    Installation::Reload();
}

} // namespace
