// The road of one invoice through the document editor, as a user walks it: created for a client
// from the new-document dialog, given a line, posted from the editor, exported as PDF and as the
// SAF-T file of that one document from the editor's options menu.
#include "documentwindows.h"
#include "faccommands.h"
#include "faceditform.h"
#include "facnewdocform.h"
#include "facreportfixture.h"
#include "ktdialogs.h"
#include "ktfiles.h"
#include "ktflexedit.h"
#include "okfacturaform.h"
#include "saftexport.h"
#include "saftfixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace tolmar;
using namespace tolmar::test;

namespace {

class DocumentRoadTest : public PostingSessionTest
{
protected:
    void SetUp() override
    {
        PostingSessionTest::SetUp();
        const QString installation = SandboxProgramDir() + "/installation.ini";
        WriteFile(installation, ReadFile(installation) + "ProducerTaxNumber=509876543\r\nCertificateNumber=1234\r\n");
        Installation::Reload();
        FillCompanyParameters(Config());
        RegisterStandardFlexClasses();
        RecordApplicationErrors();
        FileDialogServices files;
        files.chooseSave = [this](const QString &title, const QString &, const QString &, const QString &) {
            return title == "Imprimir para PDF" ? SandboxDir() + "/fatura" : SandboxDir() + "/fatura-saft.xml";
        };
        SetFileDialogServices(files);
        m_oldOpen = SetOpenUrlService([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        // As the SAF-T module registers itself at start-up.
        SetSaftDocumentsExporter([](TD &from, const QList<qint64> &keys) { CreateSaftForDocuments(from, keys); });
        RegisterDocumentWindows(*session);
    }
    void TearDown() override
    {
        SetSaftDocumentsExporter(nullptr);
        SetOpenUrlService(m_oldOpen);
        SetFileDialogServices(FileDialogServices::Desktop());
        PostingSessionTest::TearDown();
    }

    QStringList opened;

private:
    OpenUrlService m_oldOpen;
};

TEST_F(DocumentRoadTest, AnInvoiceFromCreationToItsPdfAndSaftFile)
{
    QString chooserShown, headerAfterPosting;
    QStringList settingsBeforeSaft, settingsAfterSaft;
    bool editorSeen = false, confirmShown = false;
    // The new-document dialog, then the editor: both modal, driven as a user would.
    QTimer::singleShot(0, [&] {
        auto *chooser = qobject_cast<TFACNewDocForm *>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        chooserShown = chooser->windowTitle();
        QTimer::singleShot(0, [&] {
            auto *editor = qobject_cast<TFACEditForm *>(QApplication::activeModalWidget());
            if (!editor)
                return;
            editorSeen = true;
            // The line as the line editor stores it.
            const int doc = td->FACTable().FieldByName("Serie")->AsInteger();
            Db().Exec("INSERT INTO faclines (Parent, Quant, Descricao, UN, Precunit, Valor, PRO) "
                      "VALUES (?, 4, 'Pão de forma', 'UN', 2.5, 10, 0)",
                      {doc});
            editor->RefreshLineList();
            editor->RecalcTotals();
            answerYes = false; // no load time asked for
            // Posting shows the document's summary for a last confirmation.
            QTimer confirmer;
            QObject::connect(&confirmer, &QTimer::timeout, [&] {
                if (auto *confirm = qobject_cast<TOKFacturaForm *>(QApplication::activeModalWidget())) {
                    confirmShown = true;
                    confirm->Button1->click();
                }
            });
            confirmer.start(50);
            editor->findChild<QPushButton *>("postButton")->click();
            confirmer.stop();
            headerAfterPosting = editor->findChild<QLabel *>("headerLabel")->text();
            editor->findChild<QAction *>("printPdf")->trigger();
            settingsBeforeSaft = Config().Items();
            editor->findChild<QAction *>("createSaft")->trigger();
            settingsAfterSaft = Config().Items();
            editor->CloseButton->click();
        });
        chooser->Sim()->click();
    });
    // A window left open would hang the run: it is named and closed instead.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget *open = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "left open: " << open->metaObject()->className() << " "
                          << open->windowTitle().toStdString();
            open->close();
        }
    });
    watchdog.start(20000);
    td->CreateDocument("FT", client);

    EXPECT_TRUE(handled.isEmpty()) << handled.join("|").toStdString();
    EXPECT_FALSE(chooserShown.isEmpty());
    ASSERT_TRUE(editorSeen);
    EXPECT_TRUE(confirmShown);
    EXPECT_EQ(headerAfterPosting, td->DocTypeName("FT") + " 1 ");
    const QVariantList doc = Db().Select("SELECT Lancado, Total, Numero FROM FAC WHERE Tipo='FT'").value(0);
    EXPECT_TRUE(doc.value(0).toBool());
    EXPECT_EQ(CurrencyFromSql(doc.value(1)), Currency::fromString("12.30"));

    const QString pdf = SandboxDir() + "/fatura.pdf";
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("Cliente Exemplar Lda")) << text.toStdString();
    EXPECT_TRUE(text.contains("12,30")) << text.toStdString();

    const QString saft = SandboxDir() + "/fatura-saft.xml";
    EXPECT_EQ(RunTool("xmllint", {"--noout", saft}), QString());
    EXPECT_EQ(RunTool("xmllint", {"--xpath", "string(//*[local-name()='InvoiceNo'])", saft}).trimmed(), "FT 1/1");
    EXPECT_EQ(RunTool("xmllint", {"--xpath", "string(//*[local-name()='TaxAccountingBasis'])", saft}).trimmed(), "P");
    EXPECT_EQ(RunTool("xmllint", {"--xpath", "string(//*[local-name()='GrossTotal'])", saft}).trimmed(), "12.30");
    EXPECT_EQ(opened, QStringList{SandboxDir()});
    // "Criar SAF-T" reads the company settings and writes none.
    EXPECT_FALSE(settingsBeforeSaft.isEmpty());
    EXPECT_EQ(settingsAfterSaft, settingsBeforeSaft);
}

} // namespace
