// The document editor window on a real company under the offscreen platform: created without
// exec, as the program and the integration do, and driven through its widgets.
#include "../framework/artifacts.h"
#include "documentwindows.h"
#include "faceditfixture.h"
#include "faceditform.h"
#include "facnewdocform.h"
#include "globals.h"
#include "ktconfig.h"
#include "parenteditoradapter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

using namespace tolmar;
using namespace tolmar::test;

namespace {

class FacEditFormTest : public FacEditTest
{
protected:
    void SetUp() override
    {
        // The base comes first, since the form needs its session. The program's store is then set
        // aside, so the widths a test writes go to a separate object.
        FacEditTest::SetUp();
        m_savedStore = std::move(Globals().ProgramConfig);
        Globals().ProgramConfig = std::make_unique<TKTConfig>(QStringLiteral("TOLMAR"));
        RecordApplicationErrors();
    }
    void TearDown() override
    {
        // The form goes while the session and the test's store still exist; after that the
        // program's store returns to its place.
        form.reset();
        Globals().ProgramConfig = std::move(m_savedStore);
        FacEditTest::TearDown();
    }

    TFACEditForm &Open(int doc)
    {
        // The form is built on the current row, so the document is located first. A second call
        // builds the new form before it destroys the old one, and pointers from Child to the old
        // widgets are then dead.
        MakeCurrent(doc);
        form = std::make_unique<TFACEditForm>(*td, *fac);
        form->SetModuleCode("FAC");
        form->SetupForDocumentType();
        return *form;
    }
    QWidget *Row(const QString &name) const { return form->findChild<QWidget *>(name + "Row"); }
    template <typename W = QWidget>
    W *Child(const QString &name) const
    {
        // EXPECT and not ASSERT, because the function returns a value: a wrong name is reported,
        // and the null pointer still goes to the caller.
        W *w = form->findChild<W *>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    bool TabShown(const QString &caption) const
    {
        auto *tabs = Child<QTabWidget>("tabs");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == caption)
                return tabs->isTabVisible(i);
        // An unknown caption fails the test, or a misspelt one would pass as a hidden tab.
        ADD_FAILURE() << caption;
        return false;
    }
    // Shown on its tab (the pages of the tabs not chosen are hidden as a whole).
    bool Shown(QWidget *w) const
    {
        // Climbs to the page directly under the QStackedWidget that QTabWidget keeps its pages in,
        // or to the window if there is none. isVisibleTo then tells whether the widget would show
        // with that page, which works on a form that isn't shown.
        QWidget *page = w;
        while (page->parentWidget() && !qobject_cast<QStackedWidget *>(page->parentWidget()))
            page = page->parentWidget();
        return w->isVisibleTo(page);
    }
    bool Shown(const QString &name) const { return Shown(Child(name)); }
    // Widgets and toolbar actions alike.
    bool Enabled(const QString &name) const
    {
        if (auto *action = form->findChild<QAction *>(name))
            return action->isEnabled();
        return Child(name)->isEnabled();
    }
    void Trigger(const QString &action) { Child<QAction>(action)->trigger(); }
    // The lines list's row that shows the line with this key.
    int RowOfLine(int line)
    {
        // The key is in the user role of the first column, so tests needn't assume an order of the
        // lines; -1 means no row has it.
        QAbstractItemModel *model = Child<QTableView>("lines")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data(Qt::UserRole).toInt() == line)
                return row;
        return -1;
    }

    std::unique_ptr<TFACEditForm> form;

private:
    std::unique_ptr<TKTConfig> m_savedStore;
};

} // namespace

TEST_F(FacEditFormTest, EachTypeShowsItsOwnTabsAndControls)
{
    struct Case
    {
        const char *type;
        bool transport, payments, ispaga, rcIgn, reason, discount, vat, introduzir, introduzirFactura;
        int columns;  // of a company with the commercial profile
    };
    // The values follow the field order. RC, for one, has payments and RECIBO_IGNORADO, neither
    // discount nor VAT, and takes both new lines and invoices; GT has the transport tab and a
    // discount but no VAT, and its list drops to 2 columns.
    const Case cases[] = {
        {"FT", false, false, true, false, false, true, true, true, false, 5},
        {"RC", false, true, false, true, false, false, false, true, true, 5},
        {"VD", false, true, false, false, false, true, true, true, false, 5},
        {"NC", false, false, false, false, true, true, true, false, true, 5},
        {"ND", false, false, false, false, false, true, true, false, true, 5},
        {"FP", false, false, false, false, false, true, true, true, false, 5},
        {"GR", true, false, false, false, false, true, true, true, false, 5},
        {"GT", true, false, false, false, false, true, false, true, false, 2},
        {"PL", false, false, false, false, false, true, false, true, false, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        Open(Draft(c.type));
        EXPECT_EQ(form->windowTitle(), td->DocTypeName(c.type));
        EXPECT_EQ(Child<QLabel>("headerLabel")->text(), td->DocTypeName(c.type) + " 0 ");
        EXPECT_EQ(TabShown("Transporte"), c.transport);
        EXPECT_EQ(TabShown("Pagamento(s)"), c.payments);
        EXPECT_TRUE(TabShown("Histórico"));
        EXPECT_EQ(Child<QTabWidget>("tabs")->tabText(Child<QTabWidget>("tabs")->currentIndex()), "Linhas de descrição");
        EXPECT_EQ(Shown(Row("ispaga")), c.ispaga);
        EXPECT_EQ(Shown(Row("RECIBO_IGNORADO")), c.rcIgn);
        EXPECT_EQ(Shown(Row("ReasonCredit")), c.reason);
        EXPECT_EQ(Shown(Row("LocalCarga")), !c.transport);
        EXPECT_EQ(Shown("discountPanel"), c.discount);
        EXPECT_EQ(Enabled("DescontoPerc"), c.discount);
        EXPECT_EQ(Enabled("IvaPerc"), c.vat);
        EXPECT_EQ(Enabled("TIPOIVA"), c.vat);
        EXPECT_FALSE(Enabled("Iva"));
        EXPECT_EQ(Enabled("newLine"), c.introduzir);
        EXPECT_EQ(Enabled("insertInvoice"), c.introduzirFactura);
        EXPECT_TRUE(Enabled("postButton"));
        EXPECT_EQ(Child<QTableView>("lines")->model()->columnCount(), c.columns);
        // Editable and read-only controls tell apart by their colour.
        EXPECT_NE(Child("DescontoPerc")->palette().color(QPalette::Base) == form->palette().color(QPalette::Base),
                  !c.discount);
    }
    EXPECT_TRUE(handled.isEmpty()) << handled.join("|");
}

TEST_F(FacEditFormTest, APostedDocumentIsReadOnlyButForItsInternalFields)
{
    Open(PostedInvoice("FT", 1, "123.00"));
    for (const char *locked : {"Data", "DescontoPerc", "IvaPerc", "TIPOIVA", "Obs", "PAGAMENTO", "GuiaRem", "template",
                               "Dias", "AFSTOCKS", "postButton", "copyLines"})
        EXPECT_FALSE(Enabled(locked)) << locked;
    for (const char *open : {"Resumo", "Proj", "ispaga"})
        EXPECT_TRUE(Enabled(open)) << open;
    EXPECT_TRUE(Child("lineBar")->isHidden());
    // A read-only control has a Base colour unlike the form's; an editable one keeps the form's.
    EXPECT_NE(Child("Data")->palette().color(QPalette::Base), form->palette().color(QPalette::Base));

    // Transport times stay open after posting until the authority's code is there.
    const int gt = PostedInvoice("GT", 1, "0");
    Open(gt);
    EXPECT_TRUE(Enabled("hr_inicioTransporte"));
    EXPECT_FALSE(Enabled("Matricula"));
    Db().Exec("UPDATE FAC SET ATDocCodeID = 'ABC123456' WHERE Serie = ?", {gt});
    // The code was written by SQL, so the document is opened again for the form to read it.
    Open(gt);
    EXPECT_FALSE(Enabled("hr_inicioTransporte"));
    EXPECT_FALSE(Enabled("hr_fimTransporte"));
}

TEST_F(FacEditFormTest, PostingFromTheEditorLocksIt)
{
    const int ft = Draft("FT");
    Open(ft);
    auto *post = Child<QPushButton>("postButton");
    post->click();
    EXPECT_EQ(messages, QStringList{"Não pode lançar documentos de valor Zero."});

    Line(ft, "100.00");
    // Line writes no totals; without this the document would still count as zero and be refused
    // again.
    form->RecalcTotals();
    // The document is posted even with answers of no; it takes number 1 in place of the draft's 0.
    answerYes = false;
    EXPECT_FALSE(Child("lineBar")->isHidden());
    post->click();
    EXPECT_TRUE(handled.isEmpty()) << handled.join("|");
    EXPECT_TRUE(form->IsPosted()) << dialogs->failures.join("|");
    EXPECT_EQ(Child<QLabel>("headerLabel")->text(), td->DocTypeName("FT") + " 1 ");
    EXPECT_TRUE(Child("lineBar")->isHidden());
    EXPECT_FALSE(post->isEnabled());
    EXPECT_FALSE(Enabled("Data"));
}

TEST_F(FacEditFormTest, TheDocumentCommandsSitOnTheEditor)
{
    const int ft = Draft("FT");
    Line(ft, "100.00");
    Open(ft);
    form->RecalcTotals();
    for (const char *name : {"cancelDocument", "recalcBalance", "changeClient", "printPdf"})
        EXPECT_TRUE(Child<QAction>(name)->isVisible()) << name;
    Child<QPushButton>("printButton")->click();
    EXPECT_EQ(messages, QStringList{"Não pode imprimir documentos antes de lançar."});
    EXPECT_TRUE(handled.isEmpty());

    answerYes = false;
    Child<QPushButton>("postButton")->click();
    ASSERT_TRUE(form->IsPosted()) << dialogs->failures.join("|");
    EXPECT_FALSE(Child<QAction>("changeClient")->isVisible());
    // Without a transport document the telephone code is not offered.
    EXPECT_TRUE(Child<QPushButton>("phoneCode")->isHidden());
    EXPECT_TRUE(Child<QPushButton>("webService")->isHidden());
}

TEST_F(FacEditFormTest, TheWebServiceButtonOfATransportDocumentRunsTheRegisteredService)
{
    QList<qint64> sent;
    // The service is registered outside the form and the lambda holds a reference to sent, so it
    // has to be taken out again before the test ends.
    SetTransportWebService([&](TD &, qint64 document) { sent << document; });
    const int gt = PostedInvoice("GT", 1, "0");
    Db().Exec("UPDATE FAC SET hr_inicioTransporte = '2025-03-10 15:00:00' WHERE Serie = ?", {gt});
    Open(gt);
    auto *button = Child<QPushButton>("webService");
    EXPECT_FALSE(button->isHidden());
    button->click();
    // Cleared ahead of the checks; the second form below is then built with no service and hides
    // the button.
    SetTransportWebService(nullptr);
    EXPECT_TRUE(handled.isEmpty()) << handled.join("|").toStdString();
    EXPECT_EQ(sent, QList<qint64>{gt});
    // Without the SAF-T module the service is not offered.
    Open(gt);
    EXPECT_TRUE(Child<QPushButton>("webService")->isHidden());
}

TEST_F(FacEditFormTest, ARestrictedUserSeesNoHistoryAndCopiesNoLines)
{
    const int ft = Draft("FT");
    Open(ft);
    EXPECT_TRUE(TabShown("Histórico"));
    EXPECT_TRUE(Enabled("copyLines"));
    LogInRestrictedUser();
    Open(ft);
    EXPECT_FALSE(TabShown("Histórico"));
    EXPECT_FALSE(Enabled("copyLines"));
}

TEST_F(FacEditFormTest, DeletingALineFromTheListAndTheTotalsFollow)
{
    const int ft = Draft("FT");
    const int first = Line(ft, "60.00", "Primeira");
    Line(ft, "40.00", "Segunda");
    // Stores the total that the form shows first: 60 + 40 = 100, and with 23 percent VAT 123.00.
    edit->RecalcTotals();
    Open(ft);
    auto *lines = Child<QTableView>("lines");
    ASSERT_EQ(lines->model()->rowCount(), 2);
    EXPECT_EQ(Child<QLabel>("totalText")->text(), td->FormatAmountWithCode("EUR", C("123.00")));

    // The command acts on the selected row, found by key because the order of the list isn't
    // assumed.
    lines->selectRow(RowOfLine(first));
    Trigger("deleteLine");
    EXPECT_EQ(questions, QStringList{"Confirma apagar linha de descrição?"});
    EXPECT_EQ(lines->model()->rowCount(), 1);
    // 40.00 is left: 40 x 1.23 = 49.20. The subtotal below stays without VAT at 40.00.
    EXPECT_EQ(Money(ft, "Total"), C("49.20"));
    EXPECT_EQ(Child<QLabel>("totalText")->text(), td->FormatAmountWithCode("EUR", C("49.20")));
    EXPECT_EQ(Child<QLabel>("linesSubtotal")->text(), td->FormatAmountWithCode("EUR", C("40.00")));
    EXPECT_TRUE(handled.isEmpty()) << handled.join("|");
}

TEST_F(FacEditFormTest, APaymentIsAddedThroughThePaymentDialog)
{
    const int vd = Draft("VD");
    // Total 100 with 60 already paid leaves 40, the amount the dialog is offered.
    Db().Exec("UPDATE FAC SET Total = 100 WHERE Serie = ?", {vd});
    Db().Exec("INSERT INTO FACPAY (PARENT, DT, VALOR, METODO) VALUES (?, '2025-03-10', 60, 'NU')", {vd});
    Open(vd);
    Currency offered;
    // Stands in for the modal window, which would wait for a user. It notes the amount offered,
    // changes the method and returns true, which accepts the payment.
    form->SetPaymentDialog([&](PaymentEntry &e) {
        offered = e.amount;
        e.method = "CC";
        return true;
    });
    Trigger("addPayment");
    EXPECT_EQ(offered, C("40.00"));
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM FACPAY WHERE PARENT = ?", {vd}).toInt(), 2);
    EXPECT_EQ(Child<QTableView>("payments")->model()->rowCount(), 2);
    EXPECT_TRUE(handled.isEmpty()) << handled.join("|");
}

TEST_F(FacEditFormTest, SavingValidatesAndAsksTheLoadTimeOnce)
{
    const int vd = Draft("VD");
    Line(vd, "10.00");
    Open(vd);
    TSqlTable &doc = td->FACTable();
    doc.Edit();
    doc.FieldByName("DescontoPerc")->SetAsFloat(99.01);
    // PostButton saves the record; the widget named postButton, used in other tests, posts the
    // document. The refused save leaves the dataset in edit with nothing asked, so the discount is
    // checked before the load time.
    form->PostButton->click();
    EXPECT_EQ(messages, QStringList{"Desconto inválido"});
    EXPECT_EQ(doc.State(), TDataSetState::dsEdit);
    EXPECT_TRUE(questions.isEmpty());

    doc.FieldByName("DescontoPerc")->SetAsFloat(10);
    // The answer no leaves a trace too: hr_carga is stored as a single space, and the save further
    // down asks nothing.
    answerYes = false;
    form->PostButton->click();
    EXPECT_EQ(doc.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(questions, QStringList{"Deseja definir a data/hora de carga como \"2025/03/10 12:00\"?"});
    EXPECT_EQ(Field(vd, "hr_carga").toString(), " ");
    // 10.00 less 10 percent is 9.00, and 9.00 x 1.23 = 11.07.
    EXPECT_EQ(Money(vd, "Total"), C("11.07"));  // the save recomputed the totals

    doc.Edit();
    doc.FieldByName("Resumo")->SetAsString("segunda gravação");
    form->PostButton->click();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(handled.isEmpty());
}

TEST_F(FacEditFormTest, ChoosingAVatTypeFetchesItsRateAfterTheTimer)
{
    const int ft = Draft("FT");
    Line(ft, "100.00");
    Open(ft);
    td->FACTable().Edit();
    td->FACTable().FieldByName("TIPOIVA")->SetAsString("RED");
    auto *combo = Child<QComboBox>("TIPOIVA");
    // Qt emits activated when a user picks an entry, not when the field changes by code, so the
    // test emits it.
    emit combo->activated(combo->currentIndex());
    EXPECT_TRUE(form->ivaTimer->isActive());
    QElapsedTimer waited;
    waited.start();
    // The timeout needs a running event loop, so events are pumped until it fires. Five seconds
    // bound the wait if it doesn't.
    while (form->ivaTimer->isActive() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    // RED has rate 6, so 100.00 becomes 106.00 while the record is still being edited.
    EXPECT_EQ(td->FACTable().FieldByName("IvaPerc")->AsFloat(), 6);
    EXPECT_EQ(td->FACTable().FieldByName("Total")->AsCurrency(), C("106.00"));
    // Drops the unsaved edit, so no open record is left for the tear-down.
    td->FACTable().Cancel();
}

TEST_F(FacEditFormTest, RelatedDocumentsOpenThroughTheEditorChain)
{
    const int invoice = PostedInvoice("FT", 7, "61.50");
    const int gr = PostedInvoice("GR", 5, "0");
    // The link is stored on the delivery note alone. From GR it shows in linkBox; from the invoice
    // the same link is found backwards and fills the related list.
    Db().Exec("UPDATE FAC SET DocLink = ? WHERE Serie = ?", {invoice, gr});
    Open(gr);
    EXPECT_TRUE(Shown("linkBox"));
    EXPECT_TRUE(Child<QLabel>("linkLabel")->text().contains(td->DObjName("FAC" + QString::number(invoice)).toHtmlEscaped()));

    Open(invoice);
    EXPECT_FALSE(Shown("linkBox"));
    auto *related = Child<QTreeWidget>("related");
    ASSERT_EQ(related->topLevelItemCount(), 1);
    EXPECT_EQ(related->topLevelItem(0)->text(1), "GR 5 A");
    EXPECT_EQ(form->RelatedDeliveryNotes(), "5 A");

    td->FACTable().Edit();
    // An unsaved edit blocks the step: a message, and no result link. After Cancel the same call
    // sets the link to module code plus Serie.
    form->OpenRelatedDocument(related->topLevelItem(0));
    EXPECT_EQ(messages, QStringList{"Tem de gravar as alterações antes de ver qualquer documento relacionado."});
    EXPECT_TRUE(form->ResultLink().isEmpty());
    td->FACTable().Cancel();
    form->OpenRelatedDocument(related->topLevelItem(0));
    EXPECT_EQ(form->ResultLink(), "FAC" + QString::number(gr));
}

// A credit note's related documents follow its lines without "Actualizar".
TEST_F(FacEditFormTest, ACreditNotesRelatedDocumentsFollowItsLines)
{
    const int invoice = PostedInvoice("FT", 7, "61.50");
    const int nc = Draft("NC");
    Open(nc).show();
    auto *related = Child<QTreeWidget>("related");
    EXPECT_EQ(related->topLevelItemCount(), 0);
    picker->pick = invoice;
    Trigger("insertInvoice");
    // The list catches up from the event loop, so it is read after a pass of it.
    QCoreApplication::processEvents();
    ASSERT_EQ(related->topLevelItemCount(), 1);
    EXPECT_EQ(related->topLevelItem(0)->text(1), "FT 7 A");
    EXPECT_EQ(related->topLevelItem(0)->data(0, Qt::UserRole).toInt(), invoice);

    // The line deleted, the invoice is no longer related.
    Db().Exec("DELETE FROM faclines WHERE Parent = ?", {nc});
    // The delete went straight to the table, past the editor's own command, and the list still has
    // to follow.
    QCoreApplication::processEvents();
    EXPECT_EQ(related->topLevelItemCount(), 0);
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n').toStdString();
}

// Captions are not cut at the desktop's font: the payments' columns and the new-document title.
TEST_F(FacEditFormTest, CaptionsAreNotCut)
{
    Open(Draft("VD")).show();
    auto *payments = Child<QTableView>("payments");
    QHeaderView *header = payments->horizontalHeader();
    // sectionSizeHint is the width the caption needs in the current font; a narrower section would
    // cut it.
    for (int column = 0; column < header->count(); ++column)
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
            << payments->model()->headerData(column, Qt::Horizontal).toString().toStdString();
    form->close();

    TFACNewDocForm dialog(Db(), nullptr);
    // The title is measured in bold, and the minimum width must exceed it so that the text fits
    // with some room left.
    QFont bold = dialog.font();
    bold.setBold(true);
    EXPECT_GT(dialog.minimumWidth(), QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()));
}

TEST_F(FacEditFormTest, ColumnWidthsAreKeptPerDocumentType)
{
    TKTConfig &store = *Globals().ProgramConfig;
    // Keys end in the document type and the column number, so FT and GT have widths of their own.
    store.WriteInteger("fac\\edit\\colunaFT_0", 140);
    store.WriteInteger("fac\\edit\\colunaFT_1", 0);
    store.WriteInteger("fac\\edit\\colunaGT_0", 55);
    Open(Draft("FT"));
    auto *lines = Child<QTableView>("lines");
    EXPECT_EQ(lines->columnWidth(0), 140);
    EXPECT_EQ(lines->columnWidth(1), 300);  // 0 keeps the designed width

    form->show();
    lines->setColumnWidth(1, 222);
    // Closing writes the widths back: FT's second column goes from 0 to 222, while GT's entry
    // stays at 55.
    form->CloseButton->click();
    EXPECT_EQ(store.ReadInteger("fac\\edit\\colunaFT_1"), 222);
    EXPECT_EQ(store.ReadInteger("fac\\edit\\colunaGT_0"), 55);
}

TEST_F(FacEditFormTest, TheProgramOpensTheEditorForDocuments)
{
    RegisterDocumentWindows(*session);
    std::unique_ptr<TDRecordEditor> editor = td->CreateEditorForm("FAC");
    ASSERT_TRUE(editor);
    auto *adapter = dynamic_cast<ParentEditorAdapter *>(editor.get());
    ASSERT_TRUE(adapter);
    EXPECT_TRUE(dynamic_cast<TFACEditForm *>(&adapter->Editor()));
    editor.reset();

    // TD.EditRecord opens it modally on the document; the user closes it.
    const int ft = Draft("FT");
    // Makes another document current, so EditRecord has to find the draft by its key. Had it kept
    // the current row, the header would show 9, not 0.
    MakeCurrent(PostedInvoice("FT", 9, "0"));
    QString shown;
    // EditRecord blocks until the window closes. The timer fires inside that modal loop, reads the
    // header and clicks close; with no modal editor there, shown stays empty and the check below
    // fails.
    QTimer::singleShot(0, [&] {
        auto *open = qobject_cast<TFACEditForm *>(QApplication::activeModalWidget());
        if (!open)
            return;
        shown = open->findChild<QLabel *>("headerLabel")->text();
        open->CloseButton->click();
    });
    td->EditRecord("FAC", QString::number(ft));
    EXPECT_EQ(shown, td->DocTypeName("FT") + " 0 ");
    EXPECT_TRUE(handled.isEmpty()) << handled.join("|");
}

TEST_F(FacEditFormTest, PictureOfAnInvoiceWithLines)
{
    // The discount goes in through Draft's extra column. The texts below include one long line and
    // one with a line break, so the picture shows how both are laid out.
    const int ft = Draft("FT", "DescontoPerc", {5});
    Line(ft, "120.00", "Cadeira de escritório com apoio de braços e rodas, em tecido cinzento");
    Line(ft, "35.50", "Candeeiro de mesa");
    Line(ft, "8.90", "Resma de papel A4\r\n80 g/m²");
    edit->RecalcTotals();
    Open(ft);
    form->resize(900, 600);
    const QString file = ArtifactPath("faceditform_invoice.png");
    ASSERT_TRUE(form->grab().save(file));
    EXPECT_GT(QFileInfo(file).size(), 0);
    EXPECT_TRUE(handled.isEmpty()) << handled.join("|");
}
