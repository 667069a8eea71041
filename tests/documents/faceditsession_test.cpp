// The document editor's work on a real company without any window: totals stored on the current
// document, the load time, posting from the editor, the line commands, payments and related
// documents.
#include "faceditfixture.h"
#include "ktdates.h"
#include "sqlreads.h"

using namespace tolmar;
using namespace tolmar::test;

using FacEditSessionTest = FacEditTest;

// --- totals ------------------------------------------------------------------------------------------

TEST_F(FacEditSessionTest, TotalsAreComputedFromTheLinesAndStored)
{
    // The second argument lists extra FAC columns and the third their values, here a 10 % discount
    // and an exemption reason that the recalculation has to remove. The draft becomes the current
    // document, the one the editor calls below act on.
    const int ft = Draft("FT", "DescontoPerc, IVAISE", {10, 4});
    Line(ft, "60.00");
    Line(ft, "40.00");
    edit->RecalcTotals();

    // RecalcTotals edits the header itself and must leave it posted; a dataset left in edit would
    // hold the new totals unsaved.
    EXPECT_EQ(td->FACTable().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Money(ft, "Parcial"), C("100.00"));
    EXPECT_EQ(Money(ft, "Desconto"), C("10.00"));
    EXPECT_EQ(Money(ft, "Incidencia"), C("90.00"));
    EXPECT_EQ(Money(ft, "Iva"), C("20.70"));
    EXPECT_EQ(Money(ft, "Total"), C("110.70"));
    // The total is also kept converted to escudos. The check that follows rules out a conversion
    // returning zero, where both sides would match without proving anything.
    EXPECT_EQ(Money(ft, "Escudos"), td->ConvertCurrency("EUR", "PTE", true, C("110.70")));
    EXPECT_FALSE(Money(ft, "Escudos").isZero());
    EXPECT_TRUE(Field(ft, "IVAISE").isNull());  // a rated document has no exemption reason
}

TEST_F(FacEditSessionTest, AVatInclusiveDocumentWorksBackFromItsLines)
{
    // PVPCALC set to 1 makes the line prices include VAT: 123.00 / 1.23 = 100.00, leaving 23.00 of
    // VAT. The 7.00 discount is there to show that it does not lower the total.
    const int ft = Draft("FT", "PVPCALC, Desconto", {1, "7.00"});
    Line(ft, "123.00");
    edit->RecalcTotals();
    EXPECT_EQ(Money(ft, "Incidencia"), C("100.00"));
    EXPECT_EQ(Money(ft, "Iva"), C("23.00"));
    EXPECT_EQ(Money(ft, "Total"), C("123.00"));
}

TEST_F(FacEditSessionTest, AnExemptDocumentKeepsItsReasonAndPaysNoVat)
{
    const int ft = Draft("FT", "IVAISE", {4});
    Db().Exec("UPDATE FAC SET TIPOIVA = 'ISE' WHERE Serie = ?", {ft});
    // The type was changed by SQL behind the dataset, so the row has to be loaded again before the
    // editor recalculates from it.
    MakeCurrent(ft);
    Line(ft, "100.00");
    edit->RecalcTotals();
    EXPECT_EQ(Field(ft, "IvaPerc").toDouble(), 0);
    EXPECT_TRUE(Money(ft, "Iva").isZero());
    EXPECT_EQ(Money(ft, "Total"), C("100.00"));
    // The reason survives here, whereas the first test sees it cleared: the VAT type decides, and
    // an exempt document needs its reason.
    EXPECT_EQ(Field(ft, "IVAISE").toInt(), 4);
}

// A signed total never changes: the editor does not recompute a posted document.
TEST_F(FacEditSessionTest, APostedDocumentKeepsTheTotalsItWasSignedWith)
{
    const int ft = PostedInvoice("FT", 1, "123.00");
    // Parcial and Iva are filled in to agree with the total of 123.00, so that a change to either
    // the total or Parcial would show.
    Db().Exec("UPDATE FAC SET Parcial = 100, Iva = 23 WHERE Serie = ?", {ft});
    MakeCurrent(ft);
    // A line added after posting would give different totals if anything recalculated, which makes
    // the unchanged amounts below meaningful.
    Line(ft, "50.00");
    edit->RecalcTotals();
    edit->AfterSave();
    EXPECT_EQ(Money(ft, "Total"), C("123.00"));
    EXPECT_EQ(Money(ft, "Parcial"), C("100.00"));
    // Leaving the totals alone does not stop the rest of the work: across both calls the document
    // is still reported to the picker, exactly once.
    EXPECT_EQ(picker->recalculated, QStringList{QString::number(ft)});
}

TEST_F(FacEditSessionTest, AVatTypeTakesTheRateInForceAtTheDocumentDate)
{
    const int ft = Draft("FT");
    Line(ft, "100.00");
    // ApplyVatType works only on a header being edited, so the edit is opened before the type is
    // changed.
    td->FACTable().Edit();
    td->FACTable().FieldByName("TIPOIVA")->SetAsString("RED");
    edit->ApplyVatType();
    EXPECT_EQ(td->FACTable().FieldByName("IvaPerc")->AsFloat(), 6);
    // The total is read from the open edit, before Post: choosing the type recalculates at once,
    // 100.00 + 6 % = 106.00, without waiting for a save.
    EXPECT_EQ(td->FACTable().FieldByName("Total")->AsCurrency(), C("106.00"));
    td->FACTable().Post();

    // Outside an edit the tick does nothing.
    Db().Exec("UPDATE FAC SET TIPOIVA = 'NOR' WHERE Serie = ?", {ft});
    MakeCurrent(ft);
    edit->ApplyVatType();
    // The type now says NOR but the rate is still the 6 left by RED, which shows that the call did
    // nothing while browsing.
    EXPECT_EQ(Field(ft, "IvaPerc").toDouble(), 6);
}

TEST_F(FacEditSessionTest, TheHeaderChecksRaiseTheirMessage)
{
    Draft("FT", "DescontoPerc", {99.01});
    try {
        edit->ValidateHeader();
        // FAIL leaves the test when nothing was thrown; without it a missing exception would pass
        // unnoticed.
        FAIL() << "no exception";
    } catch (const EFACEditError &e) {
        EXPECT_EQ(e.message(), "Desconto inválido");
    }
    // The limit is inclusive: 99 passes where 99.01 was refused.
    Draft("FT", "DescontoPerc", {99});
    EXPECT_NO_THROW(edit->ValidateHeader());
}

// --- load time and posting ---------------------------------------------------------------------------

TEST_F(FacEditSessionTest, TheLoadTimeQuestionIsAskedOnceForDraftsWithoutOne)
{
    const int vd = Draft("VD");
    answerYes = false;
    edit->AskLoadDateTime();
    EXPECT_EQ(questions, QStringList{"Deseja definir a data/hora de carga como \"2025/03/10 12:00\"?"});
    // Declining stores a single space instead of leaving the column null. That marks the question
    // as answered, and is why the second call asks nothing.
    EXPECT_EQ(Field(vd, "hr_carga").toString(), " ");
    edit->AskLoadDateTime();
    EXPECT_EQ(questions.size(), 1);

    const int gr = Draft("GR");
    answerYes = true;
    // Saving a GR asks by itself, without a direct call to AskLoadDateTime, and a yes stores the
    // proposed time.
    edit->AfterSave();
    EXPECT_EQ(Field(gr, "hr_carga").toString(), "2025/03/10 12:00");

    // An invoice is not asked on saving, a posted document never.
    questions.clear();
    const int ft = Draft("FT");
    edit->AfterSave();
    // The posted case uses a VD, a type that is asked as a draft, so it is the posting that keeps
    // the question away.
    MakeCurrent(PostedInvoice("VD", 1, "0"));
    edit->AskLoadDateTime();
    EXPECT_TRUE(questions.isEmpty()) << questions.join("|");
    // Null, not a space: the question was not put at all, so it can still be asked when the
    // invoice is posted.
    EXPECT_TRUE(Field(ft, "hr_carga").isNull());
}

// "Lançar" writes the document in one transaction, the load time answered on the way included, as
// the unattended path does; a posting that stops still keeps the answer.
TEST_F(FacEditSessionTest, PostingFromTheEditorIsOneTransaction)
{
    const int ft = Draft("FT");
    Line(ft, "100.00");
    // Needed before posting, because a document whose stored total is zero is refused.
    edit->RecalcTotals();
    answerYes = true;
    {
        // The counter lives only in this block, so the transactions of the setup above and of the
        // checks below do not enter the count.
        SqlReads reads(Db());
        ASSERT_TRUE(edit->Post()) << dialogs->failures.join("|").toStdString();
        EXPECT_EQ(reads.Transactions(), 1) << reads.Report().toStdString();
    }
    EXPECT_EQ(Field(ft, "Numero").toInt(), 1);
    EXPECT_EQ(Field(ft, "hr_carga").toString(), "2025/03/10 12:00");

    const int declined = Draft("FT");
    Line(declined, "50.00");
    edit->RecalcTotals();
    // The posting is now stopped at its own confirmation, which comes after the load time
    // question; answerYes is still true, so the time has been accepted by then.
    dialogs->confirm = false;
    EXPECT_FALSE(edit->Post());
    // Number 0 means still a draft. The load time is nevertheless kept, and the header is not left
    // in edit.
    EXPECT_EQ(Field(declined, "Numero").toInt(), 0);
    EXPECT_EQ(Field(declined, "hr_carga").toString(), "2025/03/10 12:00");
    EXPECT_FALSE(edit->IsEditing());
}

// What the editor holds unsaved when "Lançar" is pressed is posted with the document, which is
// named by its key and written on a cursor of the posting's own, in the same one transaction.
TEST_F(FacEditSessionTest, UnsavedChangesInTheEditorArePostedWithTheDocument)
{
    const int ft = Draft("FT");
    Line(ft, "100.00");
    edit->RecalcTotals();
    answerYes = false; // no load time
    // The edit is deliberately left open: Post itself has to save the plate, and do so inside the
    // single transaction counted below.
    td->FACTable().Edit();
    td->FACTable().FieldByName("Matricula")->SetAsString("77-XY-11");
    {
        SqlReads reads(Db());
        ASSERT_TRUE(edit->Post()) << dialogs->failures.join("|").toStdString();
        EXPECT_EQ(reads.Transactions(), 1) << reads.Report().toStdString();
    }
    EXPECT_EQ(Field(ft, "Matricula").toString(), "77-XY-11");
    EXPECT_EQ(Field(ft, "Numero").toInt(), 1);
    // The editor must be back to browsing and see the document as posted, although the posting
    // wrote it through another cursor.
    EXPECT_FALSE(edit->IsEditing());
    EXPECT_TRUE(edit->IsPosted());
}

TEST_F(FacEditSessionTest, PostingFromTheEditor)
{
    // No lines means a total of zero. The refusal comes before the load time question, so the user
    // is not asked about a document that cannot be posted.
    Draft("FT");
    EXPECT_FALSE(edit->Post());
    EXPECT_EQ(messages, QStringList{"Não pode lançar documentos de valor Zero."});
    EXPECT_TRUE(questions.isEmpty());

    const int ft = Draft("FT");
    Line(ft, "100.00");
    edit->RecalcTotals();
    answerYes = false;
    EXPECT_TRUE(edit->Post()) << dialogs->failures.join("|").toStdString();
    EXPECT_TRUE(edit->IsPosted());
    EXPECT_EQ(Field(ft, "Numero").toInt(), 1);
    // Declining the load time does not stop the posting; it only leaves the space that marks the
    // question as answered.
    EXPECT_EQ(Field(ft, "hr_carga").toString(), " ");
    EXPECT_EQ(questions.value(0), "Deseja definir a data/hora de carga como \"2025/03/10 12:00\"?");
}

// --- lines -------------------------------------------------------------------------------------------

TEST_F(FacEditSessionTest, DeletingALineAsksAndTheTotalsFollow)
{
    const int ft = Draft("FT");
    const int first = Line(ft, "60.00");
    Line(ft, "40.00");
    edit->RecalcTotals();

    answerYes = false;
    // A refused confirmation returns false and keeps the line; the count of 1 further down comes
    // from the accepted call alone.
    EXPECT_FALSE(edit->DeleteLine(QString::number(first)));
    EXPECT_EQ(questions, QStringList{"Confirma apagar linha de descrição?"});
    answerYes = true;
    EXPECT_TRUE(edit->DeleteLine(QString::number(first)));
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM faclines WHERE Parent = ?", {ft}).toInt(), 1);
    // The totals are recalculated by the deletion itself: the remaining 40.00 plus 23 % makes
    // 49.20.
    EXPECT_EQ(Money(ft, "Total"), C("49.20"));
    // A line of another document is not found through this one.
    const int other = Line(PostedInvoice("FT", 1, "0"), "1.00");
    EXPECT_FALSE(edit->DeleteLine(QString::number(other)));
    // Two questions from three calls: the line of the other document is turned down before
    // anything is asked.
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(FacEditSessionTest, NewLinesOnCreditAndDebitNotesOnlyThroughAnInvoice)
{
    // A credit note refuses a free line by throwing, so the caller must be ready for EFACEditError
    // and not just a false result.
    Draft("NC");
    try {
        edit->NewLine("Nota de Crédito");
        FAIL() << "no exception";
    } catch (const EFACEditError &e) {
        EXPECT_EQ(e.message(), "Só pode inserir novas linhas quando relacionadas com faturas.");
    }
    // A receipt's "Introduzir" settles an invoice.
    const int invoice = PostedInvoice("FT", 7, "61.50");
    const int rc = Draft("RC");
    // The picker stands in for the selection window: pick is the Serie it hands back as the chosen
    // document.
    picker->pick = invoice;
    edit->NewLine("Recibo");
    // DocLink ties the new line to the invoice, which shows that NewLine took the settling path on
    // a receipt rather than adding an empty line.
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM faclines WHERE Parent = ? AND DocLink = ?", {rc, invoice}).toInt(), 1);
}

TEST_F(FacEditSessionTest, SettlingAnInvoiceOnAReceiptAndOnACreditNote)
{
    const int invoice = PostedInvoice("FT", 7, "61.50");
    const int rc = Draft("RC");
    picker->pick = invoice;
    ASSERT_TRUE(edit->InsertInvoiceLine("Recibo"));
    // The picker is asked once, and for the client of the current document only, so invoices of
    // other entities are not offered.
    EXPECT_EQ(picker->entities, QList<int>{client});
    const QList<QVariantList> lines =
        Db().Select("SELECT Descricao, Valor, UN, Precunit, Quant, DocLink FROM faclines WHERE Parent = ?", {rc});
    ASSERT_EQ(lines.size(), 1);
    const QString description = lines[0][0].toString();
    EXPECT_TRUE(description.startsWith("Liquidação, Factura nº 7 A de ")) << description;
    EXPECT_TRUE(description.endsWith(FormatShortDate(QDate(2025, 2, 3)) + ".")) << description;
    // The amount goes into both the value and the unit price with a quantity of 1, so that price
    // times quantity still equals the line's value.
    EXPECT_EQ(CurrencyFromSql(lines[0][1]), C("61.50"));
    EXPECT_EQ(lines[0][2].toString(), "UN");
    EXPECT_EQ(CurrencyFromSql(lines[0][3]), C("61.50"));
    EXPECT_EQ(lines[0][4].toDouble(), 1);
    // The receipt's total is updated by the insertion and equals the settled balance, with no VAT
    // added on top.
    EXPECT_EQ(Money(rc, "Total"), C("61.50"));

    // The same invoice twice.
    EXPECT_FALSE(edit->InsertInvoiceLine("Recibo"));
    EXPECT_EQ(messages, QStringList{"Erro: Esse documento já está ligado a Recibo"});

    const int nc = Draft("NC");
    // The link on the receipt does not block a credit note for the same invoice. The line takes
    // the balance without VAT, 61.50 / 1.23 = 50.00.
    ASSERT_TRUE(edit->InsertInvoiceLine("Nota de Crédito"));
    EXPECT_EQ(CurrencyFromSql(Db().SelectValue("SELECT Valor FROM faclines WHERE Parent = ?", {nc})), C("50.00"));

    // Nothing picked: nothing added.
    picker->pick = -1;
    EXPECT_FALSE(edit->InsertInvoiceLine("Nota de Crédito"));
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM faclines WHERE Parent = ?", {nc}).toInt(), 1);
}

TEST_F(FacEditSessionTest, ReplacingCountsTheLinesChanged)
{
    const int ft = Draft("FT");
    const int twice = Line(ft, "1.00", "abc e abc");
    const int once = Line(ft, "1.00", "Abc abc");
    Line(ft, "1.00", "xyz");
    // Both texts are trimmed before use. The result counts lines, not occurrences: "abc e abc" has
    // two matches but counts once, and "Abc abc" counts once with its capitalised word untouched,
    // as the search is case-sensitive.
    EXPECT_EQ(edit->ReplaceInLines("  abc ", " def"), 2);
    EXPECT_EQ(questions, QStringList{"Confirma substituir \"abc\" por \"def\" em TODAS as linhas de descrição do documento?"});
    EXPECT_EQ(messages, QStringList{"Foram efectuadas 2 substituições."});
    EXPECT_EQ(Db().SelectValue("SELECT Descricao FROM faclines WHERE Serie = ?", {twice}).toString(), "def e def");
    EXPECT_EQ(Db().SelectValue("SELECT Descricao FROM faclines WHERE Serie = ?", {once}).toString(), "Abc def");

    // Texts that do not qualify only beep.
    for (const auto &[find, replace] : {std::pair{"", "x"}, {"x", " "}, {"def", "def"}})
        EXPECT_EQ(edit->ReplaceInLines(find, replace), -1);
    // One beep for each refused pair: an empty search text, a replacement that is blank once
    // trimmed, and two equal texts. The result of -1 sets these apart from a count of changed
    // lines.
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(questions.size(), 1);
    Draft("FT");
    // A document without lines is refused in the same way, even though the two texts are valid.
    EXPECT_EQ(edit->ReplaceInLines("a", "b"), -1);
    EXPECT_EQ(beeps, 4);
}

TEST_F(FacEditSessionTest, CopyingLinesIsRefusedOncePostedAndSavesAnEditFirst)
{
    const int ft = Draft("FT");
    td->FACTable().Edit();
    td->FACTable().FieldByName("Resumo")->SetAsString("antes de copiar");
    edit->PrepareCopyLines();
    // The pending edit is saved first, so what was typed in the header is in the database before
    // any lines are copied.
    EXPECT_EQ(td->FACTable().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Field(ft, "Resumo").toString(), "antes de copiar");

    MakeCurrent(PostedInvoice("FT", 1, "0"));
    // Once posted, the refusal is an exception rather than a return value, so a caller cannot go
    // on to copy by overlooking it.
    EXPECT_THROW(edit->PrepareCopyLines(), EFACEditError);
}

// --- payments ----------------------------------------------------------------------------------------

TEST_F(FacEditSessionTest, PaymentsAreProposedAddedChangedAndDeleted)
{
    const int vd = Draft("VD");
    Db().Exec("UPDATE FAC SET Total = 100 WHERE Serie = ?", {vd});
    Db().Exec("INSERT INTO FACPAY (PARENT, DT, VALOR, METODO) VALUES (?, '2025-03-10', 60, 'NU')", {vd});
    MakeCurrent(vd);
    // The payment was inserted by SQL, so the dataset has to be read again; otherwise the proposal
    // would miss the 60 already paid.
    td->FACPAY().Refresh();

    PaymentEntry proposed;
    // The callback plays the dialog: it receives the proposal by reference, may change it, and
    // returns true to accept. The copy is taken before the method is changed, so it holds what the
    // editor proposed.
    ASSERT_TRUE(edit->AddPayment([&](PaymentEntry &e) {
        proposed = e;
        e.method = "CC";
        return true;
    }));
    // 100 less the 60 already paid leaves 40.00.
    EXPECT_EQ(proposed.amount, C("40.00"));
    EXPECT_EQ(proposed.date, QDate(2025, 3, 10));
    // Queries the table afresh at each call, in order of insertion, so index 1 is the payment
    // added through the editor.
    const auto rows = [&] {
        return Db().Select("SELECT METODO, DT, VALOR FROM FACPAY WHERE PARENT = ? ORDER BY SERIE", {vd});
    };
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows()[1][0].toString(), "CC");
    EXPECT_EQ(CurrencyFromSql(rows()[1][2]), C("40.00"));

    // A cancelled dialog writes nothing; a full document proposes 0.
    EXPECT_FALSE(edit->AddPayment([&](PaymentEntry &e) {
        // The payments now add up to 60 + 40 = 100, so nothing is left to propose. The dialog is
        // still shown, and returning false discards the entry.
        proposed = e;
        return false;
    }));
    EXPECT_TRUE(proposed.amount.isZero());
    ASSERT_EQ(rows().size(), 2);

    // Editing and deleting act on the row the payments cursor stands on, so it is first moved to
    // the payment added above.
    ASSERT_TRUE(td->FACPAY().Locate("METODO", "CC"));
    ASSERT_TRUE(edit->EditPayment([&](PaymentEntry &e) {
        EXPECT_EQ(e.method, "CC");
        EXPECT_EQ(e.amount, C("40.00"));
        e.amount = C("35.00");
        e.date = QDate(2025, 3, 9);
        return true;
    }));
    EXPECT_EQ(rows()[1][1].toString(), "2025-03-09");
    EXPECT_EQ(CurrencyFromSql(rows()[1][2]), C("35.00"));
    // Deletes the current payment without a confirmation, unlike lines and links; the empty
    // question list below checks that.
    EXPECT_TRUE(edit->DeletePayment());
    EXPECT_EQ(rows().size(), 1);
    EXPECT_TRUE(questions.isEmpty());

    // A posted document's payments stay as they are.
    const int posted = PostedInvoice("VD", 1, "0");
    Db().Exec("INSERT INTO FACPAY (PARENT, DT, VALOR, METODO) VALUES (?, '2025-03-10', 60, 'NU')", {posted});
    MakeCurrent(posted);
    td->FACPAY().Refresh();
    // Fails the test if it is ever called: on a posted document the refusal must come before the
    // dialog. It returns true so that a missing check would go on to write.
    const PaymentDialog never = [](PaymentEntry &) {
        ADD_FAILURE() << "dialog shown on a posted document";
        return true;
    };
    EXPECT_FALSE(edit->AddPayment(never));
    EXPECT_FALSE(edit->EditPayment(never));
    EXPECT_FALSE(edit->DeletePayment());
}

// --- related documents -------------------------------------------------------------------------------

TEST_F(FacEditSessionTest, RelatedDocumentsComeFromTheFourSources)
{
    const int order = PostedInvoice("FT", 3, "10.00");
    const int invoice = PostedInvoice("FT", 7, "61.50");
    // Gives the invoice a link of its own to the earlier document, which is the first of the four
    // sources.
    Db().Exec("UPDATE FAC SET DocLink = ?, Total = 61.5 WHERE Serie = ?", {order, invoice});
    // A delivery note and a proforma referencing the invoice.
    const int gr = PostedInvoice("GR", 5, "0");
    const int fp = PostedInvoice("FP", 2, "0");
    // Both documents point back at the invoice. The suffix X sets them apart from the A of the
    // others in the expected list.
    Db().Exec("UPDATE FAC SET DocLink = ?, SUFIXO = 'X', Total = 0 WHERE Serie IN (?, ?)", {invoice, gr, fp});
    // A receipt settling part of it.
    const int rc = PostedInvoice("RC", 4, "0");
    // The last argument is the line's DocLink: a receipt is related through its lines, not through
    // its header.
    Line(rc, "20.00", "Liquidação", invoice);

    MakeCurrent(invoice);
    QString notes;
    const QList<RelatedDocument> related = edit->RelatedDocuments(&notes);
    QStringList seen;
    // Flattens each result to one string, so a single comparison covers identity, amount and
    // order.
    for (const RelatedDocument &d : related)
        seen << QString::number(d.serie) + ":" + d.tipo + " " + d.numero + " " + d.sufixo + "=" + d.amount.toString();
    // The order is fixed: the document this one links to, then the delivery note, the proforma and
    // the receipt. The receipt shows the 20.00 its line settles, not its own total.
    EXPECT_EQ(seen, (QStringList{QString::number(order) + ":FT 3 A=" + C("10").toString(),
                                 QString::number(gr) + ":GR 5 X=" + Currency().toString(),
                                 QString::number(fp) + ":FP 2 X=" + Currency().toString(),
                                 QString::number(rc) + ":RC 4 A=" + C("20").toString()}));
    // The output text collects only delivery notes, as number and suffix; the proforma is in the
    // list but not here.
    EXPECT_EQ(notes, "5 X");
    EXPECT_EQ(related.at(0).data, QDate(2025, 2, 3));
    EXPECT_EQ(related.at(0).moeda, "EUR");

    // A receipt lists the documents its own lines settle.
    MakeCurrent(rc);
    // The text argument may be left out. Seen from the receipt, the relation runs the other way,
    // and the amount is again the 20.00 of the line rather than the invoice's 61.50.
    const QList<RelatedDocument> fromReceipt = edit->RelatedDocuments();
    ASSERT_EQ(fromReceipt.size(), 1);
    EXPECT_EQ(fromReceipt.at(0).serie, invoice);
    EXPECT_EQ(fromReceipt.at(0).amount, C("20.00"));
}

TEST_F(FacEditSessionTest, ALinkIsDeletedAfterConfirmationAndRelatedDocumentsWaitForASave)
{
    const int other = PostedInvoice("FT", 3, "0");
    const int ft = Draft("FT", "DocLink", {other});
    answerYes = false;
    // Declining must leave the stored link as it was; only the second, confirmed call sets the
    // column to null.
    EXPECT_FALSE(edit->DeleteLink());
    EXPECT_EQ(Field(ft, "DocLink").toInt(), other);
    answerYes = true;
    EXPECT_TRUE(edit->DeleteLink());
    EXPECT_TRUE(Field(ft, "DocLink").isNull());
    EXPECT_EQ(questions.value(0), "Tem a certeza que quer apagar esta ligação?");

    EXPECT_TRUE(edit->CanOpenRelated());
    td->FACTable().Edit();
    // The answer depends on the header's state: an open edit blocks the way and shows the message,
    // while the call made when browsing adds none.
    EXPECT_FALSE(edit->CanOpenRelated());
    EXPECT_EQ(messages, QStringList{"Tem de gravar as alterações antes de ver qualquer documento relacionado."});
    // Drops the edit opened only for this check, so the test does not end with a pending change.
    td->FACTable().Cancel();
}
