// Posting and cancelling documents on a real company: everything a posting writes in one
// transaction, or nothing at all.
#include "atqrcode.h"
#include "dcco.h"
#include "dstk.h"
#include "fac.h"
#include "facemdivida.h"
#include "facsaldo.h"
#include "facvalid.h"
#include "okfactura.h"
#include "sessionfixture.h"

#include <functional>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// The helpers write rows straight into the tables, past the editor and its checks. A test can
// therefore build a document in any state and leave the judgement to the posting itself.
class PostTest : public PostingSessionTest
{
protected:

    // A draft in euros for the client, dated today unless told otherwise, made current.
    int Draft(const QString &tipo, const QString &total = "123.00", const QString &data = "2025-03-10",
              const QString &tipo2 = "nac")
    {
        // Types without VAT get rate 0 and an empty VAT type. A fixed 23 on a receipt would be
        // data that such a document does not have.
        const bool vat = TD::DocTypeHasVat(tipo);
        // The draft already holds what the checks of the various types ask for: a credit reason, a
        // plate, both addresses and a loading time three hours after the session's noon. A refusal
        // test can thus spoil one field and know which check answered.
        Db().Exec("INSERT INTO FAC (Tipo, Tipo2, Data, Entidade, Moeda, Total, IvaPerc, TIPOIVA, Dias, AFSTOCKS, "
                  "Lancado, Numero, template, ReasonCredit, Matricula, shipFromMorada, shipFromZipcode, "
                  "shipToMorada, shipToZipcode, hr_carga) "
                  "VALUES (?, ?, ?, ?, 'EUR', ?, ?, ?, 30, 1, 0, 0, 0, 'Devolução', '12-AB-34', 'Armazém', "
                  "'4000-002 Porto', 'Cliente', '1000-001 Lisboa', '2025/03/10 15:00')",
                  {tipo, tipo2, data, client, total, vat ? 23 : 0, vat ? "NOR" : ""});
        // Read straight after the insert on the same connection, so it is the key of this row.
        const int serie = Db().SelectValue("SELECT last_insert_rowid()").toInt();
        return serie;
    }

    // The editor opens the document: the shared view stands on it.
    void ShowInEditor(int serie)
    {
        // The rows were inserted behind the table's back, so it has to be refreshed before the new
        // key can be located. A failed ASSERT leaves this helper, not the test that called it.
        td->FACTable().Refresh();
        ASSERT_TRUE(td->FACTable().Locate("Serie", serie));
    }

    // The value goes into both the unit price and the line's value and is not multiplied by the
    // quantity: a line of "100.00" with quantity 2 stores 100 in both. Product 0 means no product,
    // and docLink names the document that a receipt or credit note settles.
    void Line(int doc, const QString &valor, int product = 0, double quant = 1, int docLink = 0)
    {
        Db().Exec("INSERT INTO faclines (Parent, Quant, Prod, Precunit, Valor, PRO, DocLink) VALUES (?, ?, 'P', ?, ?, ?, ?)",
                  {doc, quant, valor, valor, product, docLink});
    }

    void Payment(int doc, const QString &valor)
    {
        Db().Exec("INSERT INTO FACPAY (PARENT, DT, VALOR, METODO) VALUES (?, '2025-03-10', ?, 'NU')", {doc, valor});
    }

    // A receipt of that value settling the invoice in one line, paid and made current.
    int ReceiptFor(int invoice, const QString &valor)
    {
        // Total, line and payment are the same amount, so the receipt settles exactly what it says
        // and its payments cover it.
        const int rc = Draft("RC", valor);
        Line(rc, valor, 0, 1, invoice);
        Payment(rc, valor);
        return rc;
    }

    // The field is pasted into the SQL text, so an expression such as IFNULL(Lancado, 0) works as
    // well as a column name. A NULL comes back as a null QVariant, whose toInt is 0: tests that
    // care about the difference use isNull.
    QVariant Field(int doc, const QString &field)
    {
        return Db().SelectValue("SELECT " + field + " FROM FAC WHERE Serie = ?", {doc});
    }

    // The text is everything that follows FROM, so a bare table name counts the whole table and a
    // WHERE clause can be added to it.
    int Count(const QString &sql, const QVariantList &params = {})
    {
        return Db().SelectValue("SELECT COUNT(*) FROM " + sql, params).toInt();
    }

    // The account movements of the client, in order: description, debit, credit, value date.
    QList<QVariantList> Movements()
    {
        // The account is found by the client's link text, "ENT" and the key. The rows come in the
        // order they were written, so index 1 is the movement added after the first. The fifth
        // column is the link of the document that caused it.
        return Db().Select("SELECT DESCR, DEBITO, CREDITO, DT_VALOR, LINK FROM CCO WHERE PARENT = ? AND TIPO = 'CL' "
                           "ORDER BY _key",
                           {"ENT" + QString::number(client)});
    }

    // Nothing of a posting is stored for the draft.
    void ExpectUntouched(int doc)
    {
        // The last counts cover whole tables, so this holds only while no other document has been
        // posted in the test. The suffix is not among the checks, because numbering may store one
        // on a draft that is later declined.
        EXPECT_EQ(Field(doc, "Numero").toInt(), 0);
        EXPECT_EQ(Field(doc, "IFNULL(Lancado, 0)").toInt(), 0);
        EXPECT_TRUE(Field(doc, "FACSERIE").isNull());
        EXPECT_TRUE(Field(doc, "CLINOME").isNull());
        EXPECT_TRUE(Field(doc, "signature").isNull());
        EXPECT_EQ(Count("FACSERIE"), 0);
        EXPECT_EQ(Count("CCO"), 0);
        EXPECT_EQ(Count("STK"), 0);
        EXPECT_EQ(Count("FACAUDIT WHERE DESCR = 'Documento lançado'"), 0);
        EXPECT_FALSE(Db().InTransaction());
    }

};

} // namespace

TEST_F(PostTest, AnInvoiceIsPostedWithEverythingItWrites)
{
    const int ft = Draft("FT", "123.00");
    // Two lines, one with product 7 and quantity 2 and one with no product. The single stock row
    // expected below shows that lines without a product are skipped.
    Line(ft, "100.00", 7, 2);
    Line(ft, "0.00");  // no product: no stock movement

    EXPECT_TRUE(fac->PostDocument(ft, false));
    // The confirmation is told the number the document would get, here the first of its series.
    EXPECT_EQ(dialogs->confirmations, QList<int>{1});
    EXPECT_FALSE(dialogs->confirmedCashVat);
    EXPECT_TRUE(questions.isEmpty()) << questions.join("|");
    EXPECT_FALSE(Db().InTransaction());

    EXPECT_EQ(Field(ft, "Numero").toInt(), 1);
    EXPECT_EQ(Field(ft, "Lancado").toInt(), 1);
    EXPECT_EQ(Field(ft, "FACSERIE").toInt(), 1);
    // The year comes from the document's date, as the January test further down shows. The cash
    // VAT flag on the next line is 0 because the company has not joined that regime here.
    EXPECT_EQ(Field(ft, "ANO").toString(), "2025");
    EXPECT_EQ(Field(ft, "RIC").toInt(), 0);
    EXPECT_EQ(Field(ft, "CLINOME").toString(), "Cliente Exemplar Lda");
    EXPECT_EQ(Field(ft, "CLIMORADA").toString(), "Rua das Flores 1\r4000-001 Porto");
    EXPECT_EQ(Field(ft, "CLINIF").toString(), "501964843");
    EXPECT_EQ(Field(ft, "dt_sys").toString(), "2025-03-10 12:00:00");
    EXPECT_EQ(Field(ft, "dt_status").toString(), "2025-03-10 12:00:00");
    EXPECT_EQ(Field(ft, "usr_lanc").toString(), "admin");
    EXPECT_EQ(Field(ft, "usr_status").toString(), "admin");
    // Posting also marks the entity as a client. The role was empty before, which the test of a
    // declined confirmation relies on.
    EXPECT_EQ(Db().SelectValue("SELECT ROLES FROM ENT WHERE Serie = ?", {client}).toString(), "[CL]");
    EXPECT_EQ(Db().SelectValue("SELECT SKEY FROM FACSERIE WHERE DOCTYPE = 'FT'").toString(), "-2025");

    const QString signtext = Field(ft, "signtext").toString();
    // The signed text is the document's date, the system time, type with series and number, and
    // the total. The last field holds the previous signature of the series and is empty here
    // because this is the first document.
    EXPECT_EQ(signtext, "2025-03-10;2025-03-10T12:00:00;FT 1/1;123.00;");
    // The signature is checked by OpenSSL with the public key, independent of the code that
    // signed. The text is turned into Latin-1 bytes, since a signature covers bytes and not
    // characters.
    EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, signtext.toLatin1(), Field(ft, "signature").toString()));

    // A debit of the total, held until 30 days later; the invoice owes its total.
    const QList<QVariantList> cco = Movements();
    ASSERT_EQ(cco.size(), 1);
    EXPECT_EQ(cco[0][0].toString(), QString::fromUtf8("FATURA Nº1 "));
    EXPECT_EQ(cco[0][1].toDouble(), 123.0);
    EXPECT_EQ(cco[0][2].toDouble(), 0.0);
    // The value date is the document's date plus the 30 days of the draft: 2025-03-10 gives
    // 2025-04-09.
    EXPECT_EQ(cco[0][3].toString(), "2025-04-09");
    EXPECT_EQ(cco[0][4].toString(), "FAC" + QString::number(ft));
    EXPECT_EQ(Field(ft, "Saldo").toDouble(), 123.0);

    const QList<QVariantList> stk = Db().Select("SELECT PRO, SAIDA, ENTRADA, DESCR, LINK, PRECO FROM STK");
    ASSERT_EQ(stk.size(), 1);
    EXPECT_EQ(stk[0][0].toInt(), 7);
    EXPECT_EQ(stk[0][1].toDouble(), 2.0);
    EXPECT_EQ(stk[0][2].toDouble(), 0.0);
    EXPECT_EQ(stk[0][3].toString(), "FATURA 1");
    EXPECT_EQ(stk[0][5].toDouble(), 100.0);
    // Two units left a stock that had no earlier movement, so the balance goes below zero to -2.
    // The posting does not refuse that.
    EXPECT_EQ(Db().SelectValue("SELECT SALDO FROM STKSAL WHERE PRO = 7").toDouble(), -2.0);

    EXPECT_EQ(Count("FACAUDIT WHERE FAC = ? AND DESCR = 'Documento lançado' AND \"USER\" = 'admin'", {ft}), 1);
    // CanPost answers for the document the shared view stands on, so the view is moved to the
    // invoice first.
    ShowInEditor(ft);
    EXPECT_FALSE(fac->CanPost());
    EXPECT_TRUE(td->FACTable().FieldByName("Lancado")->AsBoolean());

    // The next invoice follows in number and chains to the first one's signature.
    const int second = Draft("FT", "10.00");
    EXPECT_TRUE(fac->PostDocument(second, false));
    EXPECT_EQ(Field(second, "Numero").toInt(), 2);
    // The tail of the second text is the first invoice's signature, which links the two. "FT 1/2"
    // is series 1, number 2.
    EXPECT_EQ(Field(second, "signtext").toString(),
              "2025-03-10;2025-03-10T12:00:00;FT 1/2;10.00;" + Field(ft, "signature").toString());
}

// The fiscal core works on the document it is given, whatever the editor's view shows: the view
// is never moved nor its edit lost, and it follows what was written through the change notices.
TEST_F(PostTest, PostingOrCancellingADocumentLeavesTheDocumentTheViewShowsAlone)
{
    const int a = Draft("FT", "123.00");
    const int b = Draft("FT", "50.00");
    ShowInEditor(b);
    // The user is typing in B when A is posted from elsewhere.
    td->FACTable().Edit();
    td->FACTable().FieldByName("Matricula")->SetAsString("99-ZZ-99");

    ASSERT_TRUE(fac->PostDocument(a, false));
    EXPECT_EQ(dialogs->validated, QList<int>{a});
    EXPECT_EQ(Field(a, "Numero").toInt(), 1);
    EXPECT_EQ(Field(a, "Lancado").toInt(), 1);
    EXPECT_EQ(Count("CCO WHERE LINK = ?", {"FAC" + QString::number(a)}), 1);
    EXPECT_EQ(Count("FACAUDIT WHERE FAC = ? AND DESCR = 'Documento lançado'", {a}), 1);

    TSqlTable &view = td->FACTable();
    EXPECT_EQ(view.State(), TDataSetState::dsEdit);
    EXPECT_EQ(view.FieldByName("Serie")->AsInteger(), b);
    EXPECT_EQ(view.FieldByName("Matricula")->AsString(), "99-ZZ-99");
    // Saving the pending edit after A was posted must write the plate and nothing of the posting.
    // The checks that follow look for a number, a posted flag or a signature that might have
    // leaked into B.
    view.Post();
    EXPECT_EQ(Field(b, "Matricula").toString(), "99-ZZ-99");
    EXPECT_EQ(Field(b, "Numero").toInt(), 0);
    EXPECT_EQ(Field(b, "IFNULL(Lancado, 0)").toInt(), 0);
    EXPECT_TRUE(Field(b, "signature").isNull());
    // The posting's own write of A left B's row as the user saved it.
    EXPECT_EQ(Field(a, "Matricula").toString(), "12-AB-34");

    // Cancelling A does not move the view either.
    ASSERT_TRUE(fac->CancelDocument(a, "Engano"));
    EXPECT_EQ(Field(a, "ANULADA").toInt(), 1);
    EXPECT_EQ(Field(b, "IFNULL(ANULADA, 0)").toInt(), 0);
    EXPECT_EQ(Count("FACAUDIT WHERE FAC = ? AND DESCR = 'Documento anulado'", {a}), 1);
    EXPECT_EQ(view.FieldByName("Serie")->AsInteger(), b);
    EXPECT_EQ(view.State(), TDataSetState::dsBrowse);

    // The view standing on the document it posts shows it posted, read again from the notices.
    // Meanwhile another document's code is read on a cursor of its own.
    ASSERT_TRUE(fac->CanPost());
    // The callback runs while the confirmation for B is open, that is in the middle of a posting.
    // It builds the code of A to show that reading another document there disturbs neither the
    // posting nor the view.
    QString codeOfA;
    dialogs->whileAsked = [&] { codeOfA = fac->BuildAtQrCode(a)->BuildText(); };
    ASSERT_TRUE(fac->PostDocument(b, false));
    // Cleared at once, because the lambda holds codeOfA by reference and must not be run by a
    // later posting.
    dialogs->whileAsked = nullptr;
    // A was cancelled above and was number 1 of series 1, so its text carries E:A and FT 1/1
    // although B was the one being posted.
    EXPECT_TRUE(codeOfA.contains("*E:A*")) << codeOfA.toStdString();
    EXPECT_TRUE(codeOfA.contains("*G:FT 1/1*")) << codeOfA.toStdString();
    EXPECT_EQ(view.FieldByName("Serie")->AsInteger(), b);
    EXPECT_TRUE(view.FieldByName("Lancado")->AsBoolean());
    // B gets number 2: cancelling A did not free its number.
    EXPECT_EQ(view.FieldByName("Numero")->AsInteger(), 2);
    EXPECT_FALSE(fac->CanPost());
}

// A summary someone reads shows the client's snapshot as stored, before the number; when the
// confirmation shows none, the number is written with the snapshot. Either way the posted rows
// are the same, and declining leaves nothing.
TEST_F(PostTest, TheSnapshotIsStoredBeforeASummaryAndWithTheNumberWithoutOne)
{
    // Both rounds run in the same company, so the second finds the document posted by the first.
    // That is why the expected number is 1 with a summary and 2 without.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "summary shown" : "no summary");
        dialogs->showsSummary = shown;
        const int declined = Draft("FT", "20.00");
        dialogs->confirm = false;
        EXPECT_FALSE(fac->PostDocument(declined, false));
        EXPECT_EQ(Field(declined, "Numero").toInt(), 0);
        EXPECT_TRUE(Field(declined, "CLINOME").isNull());
        // The declined draft is removed so that the posting below has no other open document of
        // the round beside it.
        Db().Exec("DELETE FROM FAC WHERE Serie = ?", {declined});

        dialogs->confirm = true;
        const int ft = Draft("FT", "20.00");
        Line(ft, "20.00", 3, 1);
        ASSERT_TRUE(fac->PostDocument(ft, false));
        const int number = shown ? 1 : 2;
        // Two values are noted at the confirmation: the client name and the number as stored at
        // that moment. The size stays 2 after several confirmations, so each one replaces the
        // values of the one before.
        ASSERT_EQ(dialogs->storedAtConfirmation.size(), 2);
        EXPECT_EQ(dialogs->storedAtConfirmation[0].toString(), "Cliente Exemplar Lda");
        // With a summary the number must still be 0 in the table while the user decides, although
        // the name is already there. The other round makes no claim about the stored number.
        if (shown)
            EXPECT_EQ(dialogs->storedAtConfirmation[1].toInt(), 0);
        EXPECT_EQ(dialogs->confirmations.last(), number);
        EXPECT_EQ(Field(ft, "Numero").toInt(), number);
        EXPECT_EQ(Field(ft, "RIC").toInt(), 0);
        EXPECT_EQ(Field(ft, "CLINIF").toString(), "501964843");
        EXPECT_EQ(Field(ft, "Saldo").toDouble(), 20.0);
        // One unit of product 3 leaves in each round, so the balance is -1 after the first and -2
        // after the second, the same figure as the number with its sign turned.
        EXPECT_EQ(Db().SelectValue("SELECT SALDO FROM STKSAL WHERE PRO = 3").toDouble(), -number);
        const QString signtext = Field(ft, "signtext").toString();
        // Compared by its beginning only, since in the second round the text goes on with the
        // signature of the first document.
        EXPECT_TRUE(signtext.startsWith("2025-03-10;2025-03-10T12:00:00;FT 1/" + QString::number(number) + ";20.00;"));
        EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, signtext.toLatin1(), Field(ft, "signature").toString()));
        EXPECT_EQ(td->FACTable().State(), TDataSetState::dsBrowse);
    }
}

TEST_F(PostTest, AForeignClientsAddressNamesTheCountryAndAnExportNeedsNoTaxNumber)
{
    // The country code makes the address gain a last line with the country's name. The tax number
    // is emptied too: a national client without one is refused in the table of refusals below, and
    // origin "exp" is what lifts that demand.
    Db().Exec("UPDATE ENT SET CodPais = '010100', Contrib = '' WHERE Serie = ?", {client});
    const int ft = Draft("FT", "50.00", "2025-03-10", "exp");
    {
        // The unattended state lasts for the inner block, so it is over again before the results
        // are read.
        TDUnattendedScope unattended(*td);  // no confirmation asked
        EXPECT_TRUE(fac->PostDocument(ft, true));
    }
    EXPECT_TRUE(dialogs->confirmations.isEmpty());
    EXPECT_EQ(Field(ft, "CLIMORADA").toString(), "Rua das Flores 1\r4000-001 Porto\rANGOLA");
    EXPECT_EQ(Field(ft, "CLINIF").toString(), "");
    EXPECT_EQ(Field(ft, "Numero").toInt(), 1);
}

TEST_F(PostTest, ASaleForCashIsPaidByItsPaymentsAndMovesNoAccount)
{
    const int vd = Draft("VD", "61.50");
    Line(vd, "50.00", 3, 5);
    // The payment is 1.50 short of the total of 61.50. The second payment brings the sum to
    // exactly 61.50, which is enough.
    Payment(vd, "60.00");

    // Payments short of the total: the validation stops the posting.
    EXPECT_FALSE(fac->PostDocument(vd, false));
    // This check does not throw: the posting returns false and the reason goes to the dialogs as a
    // failure. Refusals that raise an exception are tested further down.
    ASSERT_EQ(dialogs->failures.size(), 1);
    EXPECT_TRUE(dialogs->failures[0].contains("totalizam um valor inferior")) << dialogs->failures[0];
    ExpectUntouched(vd);

    Payment(vd, "1.50");
    EXPECT_TRUE(fac->PostDocument(vd, false));
    EXPECT_EQ(Field(vd, "Numero").toInt(), 1);
    // Unlike an invoice, a VD is settled by its own payments, so there is no debt to put on the
    // account. The stock moves as for an invoice.
    EXPECT_EQ(Count("CCO"), 0);
    EXPECT_EQ(Db().SelectValue("SELECT SAIDA FROM STK WHERE PRO = 3").toDouble(), 5.0);
    EXPECT_EQ(Db().SelectValue("SELECT DESCR FROM STK WHERE PRO = 3").toString(), "FATURA/RECIBO 1");
}

TEST_F(PostTest, AReceiptCreditsTheAccountAndSettlesTheInvoicesItNames)
{
    const int ft = Draft("FT", "100.00");
    ASSERT_TRUE(fac->PostDocument(ft, false));
    const int rc = ReceiptFor(ft, "100.00");

    EXPECT_TRUE(fac->PostDocument(rc, false));
    const QList<QVariantList> cco = Movements();
    ASSERT_EQ(cco.size(), 2);
    EXPECT_EQ(cco[1][0].toString(), QString::fromUtf8("RECIBO Nº1 "));
    EXPECT_EQ(cco[1][2].toDouble(), 100.0);
    // The receipt's line names the invoice, and its 100.00 brings the open 100.00 to zero. The
    // client's account reaches the same zero by another path, a debit of 100 and a credit of 100.
    EXPECT_EQ(Field(ft, "Saldo").toDouble(), 0.0);
    EXPECT_EQ(Db().SelectValue("SELECT SALDO FROM CCOSAL WHERE PARENT = ?", {"ENT" + QString::number(client)}).toDouble(),
              0.0);

    // A posted receipt names the invoice: the invoice cannot be cancelled.
    EXPECT_FALSE(fac->CancelDocument(ft, "Engano"));
    ASSERT_EQ(dialogs->failures.size(), 1);
    EXPECT_TRUE(dialogs->failures[0].startsWith(QString::fromUtf8("Este documento não pode ser anulado")));
    EXPECT_EQ(Field(ft, "IFNULL(ANULADA, 0)").toInt(), 0);
}

TEST_F(PostTest, OnlyAPostedStandingReceiptOrCreditNoteSettlesAndCancellingOneReopensWhatItSettled)
{
    const int ft = Draft("FT", "123.00");
    ASSERT_TRUE(fac->PostDocument(ft, false));
    // Read as currency and not as a double, so that 98.40 can be compared exactly.
    const auto owed = [&] { return CurrencyFromSql(Field(ft, "Saldo")); };
    // The keys offered by the list of unpaid invoices. Checking them beside the balance shows that
    // an invoice leaves and re-enters that list together with its amount.
    const auto due = [&] {
        QList<int> keys;
        for (const UnpaidInvoice &row : UnpaidInvoices(*td, client))
            keys << row.serie;
        return keys;
    };

    // A receipt typed but not posted settles nothing, whatever recalculates the invoice.
    const int draft = Draft("RC", "123.00");
    Line(draft, "123.00", 0, 1, ft);
    // The recalculation is forced here because nothing else would touch the invoice yet. The
    // balance has to stay at 123.00 in spite of the draft's line that names it.
    td->RecalcDocBalances(QString::number(ft));
    EXPECT_EQ(owed(), Currency::fromString("123.00"));

    // Posting a credit note that names the invoice recalculates it: the draft receipt still counts
    // for nothing.
    const int nc = Draft("NC", "24.60");
    // The credit note's line is net and the balance is gross: 20.00 with 23% VAT takes off 24.60,
    // and 123.00 - 24.60 leaves 98.40. The receipt's line below counts as it stands, without VAT
    // added.
    Line(nc, "20.00", 0, 1, ft);
    ASSERT_TRUE(fac->PostDocument(nc, false));
    EXPECT_EQ(owed(), Currency::fromString("98.40"));
    EXPECT_EQ(due(), QList<int>{ft});

    const int rc = ReceiptFor(ft, "98.40");
    ASSERT_TRUE(fac->PostDocument(rc, false));
    EXPECT_EQ(owed(), Currency());
    EXPECT_TRUE(due().isEmpty());

    // Cancelling the receipt reopens the invoice at once, the credit note still standing.
    ASSERT_TRUE(fac->CancelDocument(rc, "Cheque devolvido"));
    EXPECT_EQ(owed(), Currency::fromString("98.40"));
    EXPECT_EQ(due(), QList<int>{ft});
    EXPECT_EQ(td->FACTable().State(), TDataSetState::dsBrowse);

    ASSERT_TRUE(fac->CancelDocument(nc, "Engano"));
    EXPECT_EQ(owed(), Currency::fromString("123.00"));
}

TEST_F(PostTest, TheReopenedBalanceBelongsToTheCancellationsTransaction)
{
    const int ft = Draft("FT", "100.00");
    ASSERT_TRUE(fac->PostDocument(ft, false));
    const int rc = ReceiptFor(ft, "100.00");
    ASSERT_TRUE(fac->PostDocument(rc, false));
    ASSERT_EQ(Field(ft, "Saldo").toDouble(), 0.0);

    // The cancellation fails at its last write: the invoice stays settled with the receipt.
    Db().Exec("CREATE TRIGGER test_refuse BEFORE INSERT ON FACAUDIT WHEN NEW.DESCR = 'Documento anulado' "
              "BEGIN SELECT RAISE(ABORT, 'auditoria recusada'); END");
    // The trigger aborts the audit insert, which comes after the other changes of the
    // cancellation. Neither the cancelled mark nor the reopened balance may survive, so both have
    // to be written in the transaction that is rolled back.
    EXPECT_THROW(fac->CancelDocument(rc, "Cheque devolvido"), std::exception);
    EXPECT_EQ(Field(rc, "IFNULL(ANULADA, 0)").toInt(), 0);
    EXPECT_EQ(Field(ft, "Saldo").toDouble(), 0.0);

    Db().Exec("DROP TRIGGER test_refuse");
    // With the trigger gone the same call succeeds, which shows that the failed attempt left the
    // receipt in a state that can still be cancelled.
    ASSERT_TRUE(fac->CancelDocument(rc, "Cheque devolvido"));
    EXPECT_EQ(Field(ft, "Saldo").toDouble(), 100.0);
}

TEST_F(PostTest, ADeclinedConfirmationLeavesNothingAndBurnsNoNumber)
{
    // A suffix for national clients, the origin that Draft uses by default. It gives the numbering
    // something to store on the draft even though the user then declines.
    Config().WriteString("fac\\sufix\\nac", "A");
    const int ft = Draft("FT");
    Line(ft, "100.00", 7, 2);
    dialogs->confirm = false;

    EXPECT_FALSE(fac->PostDocument(ft, false));
    EXPECT_EQ(dialogs->confirmations, QList<int>{1});
    ExpectUntouched(ft);
    // The client role is part of the posting too, so the entity must still be without it.
    EXPECT_EQ(Db().SelectValue("SELECT ROLES FROM ENT WHERE Serie = ?", {client}).toString(), "");
    // The suffix the numbering found is stored at once and stays.
    EXPECT_EQ(Field(ft, "SUFIXO").toString(), "A");
    EXPECT_EQ(td->FACTable().State(), TDataSetState::dsBrowse);

    dialogs->confirm = true;
    EXPECT_TRUE(fac->PostDocument(ft, false));
    // The same number 1 is offered the second time. If the declined attempt had used it up, the
    // series would have a gap.
    EXPECT_EQ(dialogs->confirmations, (QList<int>{1, 1}));
    EXPECT_EQ(Field(ft, "Numero").toInt(), 1);
    EXPECT_EQ(Field(ft, "FACSERIE").toInt(), 1);
    EXPECT_EQ(Count("FACSERIE"), 1);
    // The movement's text ends with the suffix. Without one it ends in a space, which is why other
    // tests expect "FATURA Nº1 " with a blank at the end.
    EXPECT_EQ(Movements().value(0).value(0).toString(), QString::fromUtf8("FATURA Nº1 A"));
}

TEST_F(PostTest, AFailureInsideTheTransactionRollsEverythingBack)
{
    // The key file does not exist, so signing fails, and by then the number, the series and the
    // client's data have been worked out. That makes it a good place to see whether all of it is
    // taken back.
    InstallSigningKey(SandboxDir() + "/missing.pem", "x");
    const int ft = Draft("FT");
    Line(ft, "100.00", 7, 2);

    EXPECT_THROW(fac->PostDocument(ft, false), Exception);
    ExpectUntouched(ft);
    // The rollback removes the series row from the table but cannot reach the copy kept in memory.
    // If the cache kept it, the next posting would use a series that does not exist in the
    // database.
    EXPECT_TRUE(td->SeriesCache().isEmpty());
    EXPECT_EQ(td->FACTable().State(), TDataSetState::dsBrowse);

    // With the key back, the same number and series are given.
    InstallSigningKey(key.pemFile, key.password);
    EXPECT_TRUE(fac->PostDocument(ft, false));
    EXPECT_EQ(Field(ft, "Numero").toInt(), 1);
    EXPECT_EQ(Field(ft, "FACSERIE").toInt(), 1);
    EXPECT_EQ(Count("CCO"), 1);
    EXPECT_EQ(Count("STK"), 1);
}

namespace {

// Refused: a refusal raised (EKTRefusal); Fault: any other exception, which keeps its error report.
enum class Outcome { Refused, Fault, Message, Question };

// The change is the inside of an UPDATE and may set several columns. The text is compared in full
// with the exception's message, the message shown or the first question, whichever the outcome
// names.
struct RefusalCase
{
    const char *name;
    const char *tipo;
    const char *data;
    const char *change;  // an UPDATE of the draft (FAC WHERE Serie = ?), or empty
    Outcome outcome;
    const char *text;
};

} // namespace

TEST_F(PostTest, RefusalsAndQuestionsStopBeforeAnythingIsWritten)
{
    // Zero prints as an empty amount, hence the "()" in the first row, while -1234.5 prints as
    // -1.234,50. A postcode of one blank counts as not filled in, and month 13 makes the loading
    // time invalid. The client that does not exist is the one Fault: it is an error in the data
    // and not a refusal to the user.
    const RefusalCase cases[] = {
        {"zero total", "FT", "2025-03-10", "Total = 0", Outcome::Refused, "Total de fatura inválido ()"},
        {"negative total", "PL", "2025-03-10", "Total = -1234.5", Outcome::Refused,
         "Total de fatura inválido (-1.234,50)"},
        {"zero rate", "FT", "2025-03-10", "IvaPerc = 0", Outcome::Refused,
         "A taxa de IVA não pode ser Zero - seleccione o IVA como \"Isento\" e especifique o motivo da isenção. Pode "
         "adicionar mais motivos de isenção de IVA no menu principal \"Tabelas\", opção \"Isenções (IVA)\""},
        {"exempt without reason", "FT", "2025-03-10", "TIPOIVA = 'ISE', IvaPerc = 0, IVAISE = 0", Outcome::Refused,
         "O campo \"Motivo da isenção\" (IVA) é obrigatório"},
        {"negative rate", "FT", "2025-03-10", "IvaPerc = -1", Outcome::Refused, "Taxa de IVA inválida"},
        {"rate not in force", "ND", "2025-03-10", "IvaPerc = 21", Outcome::Question,
         "ATENÇÃO: A taxa de IVA introduzida (21,00%) é diferente da taxa de IVA em vigor (23,00%).\r\rContinua?"},
        {"credit note without reason", "NC", "2025-03-10", "ReasonCredit = ''", Outcome::Message,
         "Tem de preencher o campo \"Motivo do crédito\" nas notas de crédito"},
        {"two years back", "FT", "2023-12-31", "", Outcome::Message, "Ano de documento inválido"},
        {"next year", "FT", "2026-01-02", "", Outcome::Message, "Ano de documento inválido"},
        {"past date", "FT", "2025-03-09", "", Outcome::Question,
         "ATENÇÃO: a data do documento (2025/03/09) é anterior ao dia de hoje.\r\r\rConfirma lançar?"},
        {"future date", "FT", "2025-03-11", "", Outcome::Message, "Não pode lançar documentos no futuro."},
        {"guide without plate", "GR", "2025-03-10", "Matricula = ''", Outcome::Question,
         "O campo \"Matrícula\" no separador \"Transporte\" não está preenchido.\r\rConfirma lançar?"},
        {"guide without loading address", "GT", "2025-03-10", "shipFromMorada = ''", Outcome::Refused,
         "Preencha a morada de carga no separador \"Transporte\"."},
        {"guide without unloading postcode", "GR", "2025-03-10", "shipToZipcode = ' '", Outcome::Refused,
         "Preencha a morada de descarga no separador \"Transporte\"."},
        {"guide with a bad loading time", "GR", "2025-03-10", "hr_carga = '2025/13/10 10:00'", Outcome::Refused,
         "Data inválida no campo \"Hora de Carga\" (2025/13/10 10:00). O formato é: \"AAAA/MM/DD HH:MM\""},
        {"missing client", "FT", "2025-03-10", "Entidade = 999", Outcome::Fault, "Entidade 999 não encontrada!"},
        {"client without tax number", "FT", "2025-03-10", "Entidade = -1", Outcome::Refused,
         "O cliente não tem número de contribuinte especificado."},
    };
    // Questions are answered with no, so a case whose outcome is a question also ends without a
    // posting.
    answerYes = false;
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        questions.clear();
        const int doc = Draft(QString::fromLatin1(c.tipo), "123.00", QString::fromLatin1(c.data));
        QString change = QString::fromUtf8(c.change);
        // The key of a client without tax number is not known when the table is written. -1 marks
        // the case, and the real key is put in its place here.
        if (change == "Entidade = -1") {
            const int bare = AddEntity("Sem Contribuinte");
            change = "Entidade = " + QString::number(bare);
        }
        if (!change.isEmpty())
            Db().Exec("UPDATE FAC SET " + change + " WHERE Serie = ?", {doc});
        const QString text = QString::fromUtf8(c.text);
        try {
            EXPECT_FALSE(fac->PostDocument(doc, false));
            // Reaching this line means that the call returned false. That is right for a message
            // or a question and wrong for the cases that must raise an exception.
            EXPECT_TRUE(c.outcome != Outcome::Refused && c.outcome != Outcome::Fault) << "not refused";
            if (c.outcome == Outcome::Message) {
                EXPECT_EQ(messages, QStringList{text});
            } else if (c.outcome == Outcome::Question) {
                EXPECT_EQ(questions.value(0), text);
            }
        } catch (const Exception &e) {
            // Both kinds are caught as Exception by reference, which keeps the real type, and the
            // cast tells them apart. A refusal raised as a plain exception would therefore fail
            // here even with the right text.
            const bool refusal = dynamic_cast<const EKTRefusal *>(&e) != nullptr;
            EXPECT_EQ(c.outcome, refusal ? Outcome::Refused : Outcome::Fault) << e.message();
            EXPECT_EQ(e.message(), text);
        }
        // Checked after each case, whichever way it ended. The draft is deleted afterwards, so the
        // next case starts without a leftover document.
        EXPECT_EQ(Field(doc, "Numero").toInt(), 0);
        EXPECT_TRUE(Field(doc, "CLINOME").isNull());
        EXPECT_EQ(Count("CCO"), 0);
        EXPECT_FALSE(Db().InTransaction());
        Db().Exec("DELETE FROM FAC WHERE Serie = ?", {doc});
    }
    // No case got as far as the confirmation, so the checks come before the user is asked to
    // confirm a number.
    EXPECT_TRUE(dialogs->confirmations.isEmpty());
}

TEST_F(PostTest, APastDateIsAskedInTheEditorOnlyAndAGuideOfNoValuePosts)
{
    const int ft = Draft("FT", "10.00", "2025-03-09");
    // With true as the second argument the past date raises no question. The guide below is posted
    // with false and is asked about once, for the same date. Its total of 0, which would be
    // refused on an invoice, is accepted.
    EXPECT_TRUE(fac->PostDocument(ft, true));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(Field(ft, "Numero").toInt(), 1);

    const int gr = Draft("GR", "0", "2025-03-09");
    EXPECT_TRUE(fac->PostDocument(gr, false));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(Field(gr, "Numero").toInt(), 1);
    EXPECT_EQ(Count("CCO"), 1);  // a guide moves no account
}

TEST_F(PostTest, LastYearsLastDayStillPostsInJanuary)
{
    // The clock is moved before the draft is made. The document's year is the one just ended and
    // is accepted five days into the new one, while the table above refuses a date two years back.
    now = QDateTime(QDate(2025, 1, 5), QTime(9, 0));
    const int ft = Draft("FT", "10.00", "2024-12-31");
    EXPECT_TRUE(fac->PostDocument(ft, true));
    EXPECT_EQ(Field(ft, "Numero").toInt(), 1);
    EXPECT_EQ(Field(ft, "ANO").toString(), "2024");
    EXPECT_EQ(Db().SelectValue("SELECT SKEY FROM FACSERIE WHERE SERIE = ?", {Field(ft, "FACSERIE")}).toString(),
              "-2024");
    // The system time is the real moment of posting and is not moved back to the document's year,
    // unlike ANO and the series key.
    EXPECT_EQ(Field(ft, "dt_sys").toString(), "2025-01-05 09:00:00");
}

TEST_F(PostTest, AnInvoiceDatedBeforeTheSeriesLastIsRefused)
{
    const int first = Draft("FT", "10.00");
    ASSERT_TRUE(fac->PostDocument(first, false));
    ASSERT_EQ(Field(first, "Numero").toInt(), 1);
    // One day older than the invoice just posted. True is passed so that the past-date question
    // does not come first, and the order of the series is what stops it.
    const int older = Draft("FT", "10.00", "2025-03-09");
    try {
        fac->PostDocument(older, true);
        // FAIL leaves the test by returning, not by throwing, so the catch below cannot swallow
        // it.
        FAIL() << "posted out of date order";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Ocorreu um erro ao obter o novo número de documento"));
    }
    // The numbering tells the user the reason in a message, and the exception carries a more
    // general text. Both have to be checked to know that the date was the cause.
    EXPECT_EQ(messages.value(0), QString::fromUtf8("Erro de sequência de data - documento anterior: 2025/03/10\r"
                                                   "Verifique a data do computador."));
    EXPECT_EQ(Field(older, "Numero").toInt(), 0);

    // A document that comes with its number is not numbered again; the series' order is still
    // checked, inside the transaction, against the highest number of its type, origin and suffix.
    const int later = Draft("FT", "10.00", "2025-03-10");
    // Marked as posted by hand with number 3, so it is the highest of the series. The older draft
    // is given number 2, which skips the numbering and leaves the later check to find the date out
    // of order.
    Db().Exec("UPDATE FAC SET Numero = 3, Lancado = 1, SUFIXO = '' WHERE Serie = ?", {later});
    Db().Exec("UPDATE FAC SET Numero = 2 WHERE Serie = ?", {older});
    const int seriesRows = Count("FACSERIE");
    try {
        fac->PostDocument(older, true);
        FAIL() << "posted out of date order";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("A data do documento actual (2025/03/09) tem de ser igual ou mais "
                                                 "recente do que a definida no documento anterior (2025/03/10)"));
    }
    EXPECT_EQ(Field(older, "IFNULL(Lancado, 0)").toInt(), 0);
    EXPECT_TRUE(Field(older, "CLINOME").isNull());
    // The count is compared with the one taken just before the attempt, since the first posting
    // already made a series row. The single account movement is also that of the first invoice.
    EXPECT_EQ(Count("FACSERIE"), seriesRows);
    EXPECT_EQ(Count("CCO"), 1);
    EXPECT_FALSE(Db().InTransaction());
}

TEST_F(PostTest, ALaterDatedDraftHoldsBackNoPosting)
{
    // Drafts dated two days ahead, one of them carrying a number it was given from outside.
    Draft("FT", "10.00", "2025-03-12");
    const int numbered = Draft("FT", "10.00", "2025-03-12");
    Db().Exec("UPDATE FAC SET Numero = 5, SUFIXO = '' WHERE Serie = ?", {numbered});
    const int today = Draft("FT", "10.00");
    EXPECT_TRUE(fac->PostDocument(today, false));
    // Neither the later date nor the number 5 of the unposted draft counts: the document gets 1,
    // not 6. The series is made of posted documents.
    EXPECT_EQ(Field(today, "Numero").toInt(), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(beeps, 0);
}

TEST_F(PostTest, AVatRateAppliesFromItsFirstDay)
{
    // The new rate starts on the very day of the documents, which tests the boundary: the first
    // day belongs to the new rate.
    Db().Exec("INSERT INTO IVAVAL (PARENT, SINCE, VALOR) VALUES ('NOR', '2025-03-10', 24)");
    const int atNewRate = Draft("FT", "124.00");
    Db().Exec("UPDATE FAC SET IvaPerc = 24 WHERE Serie = ?", {atNewRate});
    EXPECT_TRUE(fac->PostDocument(atNewRate, false));
    EXPECT_TRUE(questions.isEmpty()) << questions.join('|').toStdString();

    // The rate before it no longer holds that day.
    const int atOldRate = Draft("FT", "123.00");
    answerYes = false;
    EXPECT_FALSE(fac->PostDocument(atOldRate, false));
    // The list holds this one question, so the posting at 24% before it asked nothing. The same
    // 23% that passes in the other tests now differs from the rate in force.
    EXPECT_EQ(questions, QStringList{QString::fromUtf8("ATENÇÃO: A taxa de IVA introduzida (23,00%) é diferente da taxa "
                                                       "de IVA em vigor (24,00%).\r\rContinua?")});
}

TEST_F(PostTest, ACashVatCreditNoteTakesTheRegimeOfTheInvoicesItNames)
{
    // The company joins the cash VAT regime for the year of the documents. Invoices posted from
    // here on carry RIC = 1, and the confirmation is told so.
    Db().Exec("UPDATE RIC SET ADESAO = 1 WHERE ANO = 2025");
    const int underRegime = Draft("FT", "50.00");
    ASSERT_TRUE(fac->PostDocument(underRegime, false));
    EXPECT_TRUE(dialogs->confirmedCashVat);
    EXPECT_EQ(Field(underRegime, "RIC").toInt(), 1);
    const int outside = Draft("FT", "50.00");
    // An invoice outside the regime cannot be posted normally now, so it is marked as posted by
    // hand, with RIC = 0.
    Db().Exec("UPDATE FAC SET Numero = 9, Lancado = 1, RIC = 0 WHERE Serie = ?", {outside});

    const int nc = Draft("NC", "10.00");
    Line(nc, "5.00", 0, 1, underRegime);
    Line(nc, "5.00", 0, 1, outside);
    try {
        fac->PostDocument(nc, false);
        FAIL() << "mixed regimes accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Não utilizar faturas emitidas com regime de IVA de caixa e sem "
                                                 "regime de IVA de caixa no mesmo documento"));
    }

    // With the line of the other invoice gone, the remaining one decides: the credit note takes
    // RIC = 1 from it.
    Db().Exec("DELETE FROM faclines WHERE Parent = ? AND DocLink = ?", {nc, outside});
    EXPECT_TRUE(fac->PostDocument(nc, false));
    EXPECT_EQ(Field(nc, "RIC").toInt(), 1);
    EXPECT_EQ(Movements().last().value(2).toDouble(), 10.0);
    // The balance follows the credit note's line and not its total: 5.00 net is 6.15 with 23% VAT,
    // and 50.00 - 6.15 leaves 43.85. The account movement above it uses the total of 10.00.
    EXPECT_DOUBLE_EQ(Field(underRegime, "Saldo").toDouble(), 43.85);
}

TEST_F(PostTest, CancellingAnInvoiceReversesItsMovements)
{
    const int ft = Draft("FT", "123.00");
    Line(ft, "100.00", 7, 2);
    ASSERT_TRUE(fac->PostDocument(ft, false));

    // Refusals before any change.
    const QString tooLong(51, QLatin1Char('x'));
    const std::pair<QString, QString> refusals[] = {
        {"   ", "Preencha o motivo da anulação do documento"},
        {tooLong, "O motivo não pode ter mais do que 50 caracteres"},
    };
    for (const auto &[reason, text] : refusals) {
        try {
            fac->CancelDocument(ft, reason);
            ADD_FAILURE() << "cancelled with " << reason;
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), text);
        }
    }
    EXPECT_EQ(Field(ft, "IFNULL(ANULADA, 0)").toInt(), 0);
    EXPECT_EQ(Count("CCO"), 1);

    // An hour later, so that dt_status can be seen to change to 13:00 and not just to repeat the
    // time of posting.
    now = now.addSecs(3600);
    EXPECT_TRUE(fac->CancelDocument(ft, "  Preço errado  "));
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_EQ(Field(ft, "ANULADA").toInt(), 1);
    EXPECT_EQ(Field(ft, "ReasonAnul").toString(), QString::fromUtf8("Preço errado"));
    EXPECT_EQ(Field(ft, "dt_status").toString(), "2025-03-10 13:00:00");
    EXPECT_EQ(Field(ft, "usr_status").toString(), "admin");
    EXPECT_EQ(Field(ft, "Saldo").toDouble(), 0.0);

    const QList<QVariantList> cco = Movements();
    ASSERT_EQ(cco.size(), 2);
    // The reversal is a second movement with the sides exchanged and the same value date. The
    // first one is left as it was, and the account comes to 123 - 123 = 0.
    EXPECT_EQ(cco[1][0].toString(), QString::fromUtf8("Anulado:FATURA Nº1 "));
    EXPECT_EQ(cco[1][1].toDouble(), 0.0);
    EXPECT_EQ(cco[1][2].toDouble(), 123.0);
    EXPECT_EQ(cco[1][3].toString(), "2025-04-09");
    EXPECT_EQ(Db().SelectValue("SELECT SALDO FROM CCOSAL WHERE PARENT = ?", {"ENT" + QString::number(client)}).toDouble(),
              0.0);

    const QList<QVariantList> stk = Db().Select("SELECT ENTRADA, DESCR FROM STK ORDER BY rowid");
    ASSERT_EQ(stk.size(), 2);
    // The two units come back as an entry, so the stock balance goes from -2 to 0.
    EXPECT_EQ(stk[1][0].toDouble(), 2.0);
    EXPECT_EQ(stk[1][1].toString(), "Anulado, FATURA 1");
    EXPECT_EQ(Db().SelectValue("SELECT SALDO FROM STKSAL WHERE PRO = 7").toDouble(), 0.0);
    EXPECT_EQ(Count("FACAUDIT WHERE FAC = ? AND DESCR = 'Documento anulado'", {ft}), 1);
}

TEST_F(PostTest, CancellingAReceiptDebitsTheAccountAgain)
{
    const int rc = Draft("RC", "50.00");
    // The receipt names no invoice here, so the account movement can be looked at alone: the
    // credit of 50 from the posting is answered by a debit of 50.
    Payment(rc, "50.00");
    ASSERT_TRUE(fac->PostDocument(rc, false));
    EXPECT_TRUE(fac->CancelDocument(rc, "Cheque devolvido"));
    const QList<QVariantList> cco = Movements();
    ASSERT_EQ(cco.size(), 2);
    EXPECT_EQ(cco[1][0].toString(), QString::fromUtf8("Anulado:RECIBO Nº1 "));
    EXPECT_EQ(cco[1][1].toDouble(), 50.0);
}

TEST_F(PostTest, AFailedCancelLeavesThePostedDocumentAsItWas)
{
    const int ft = Draft("FT", "123.00");
    ASSERT_TRUE(fac->PostDocument(ft, false));
    // Without ledgers the movement cannot be written and the cancellation throws part way. The
    // mark, the reason and the audit entry must all be absent afterwards, and the one movement
    // left is that of the posting.
    fac->SetLedgers(nullptr, nullptr);  // the account movement fails
    EXPECT_THROW(fac->CancelDocument(ft, "Erro"), Exception);
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_EQ(Field(ft, "IFNULL(ANULADA, 0)").toInt(), 0);
    EXPECT_TRUE(Field(ft, "ReasonAnul").isNull());
    EXPECT_EQ(Count("FACAUDIT WHERE DESCR = 'Documento anulado'"), 0);
    EXPECT_EQ(Count("CCO"), 1);
}

TEST_F(PostTest, EveryOtherTypePostsWithItsOwnSeriesSignatureAndMovement)
{
    struct Case
    {
        const char *tipo;
        int movements; // account movements of the client after posting
        double debit;
    };
    const Case cases[] = {{"ND", 1, 50.0}, {"GT", 0, 0.0}, {"FP", 0, 0.0}, {"PL", 0, 0.0}};
    for (const Case &c : cases) {
        // The movements are counted before and after each document, because the client's account
        // keeps those of earlier rows. Of the four types only ND adds one, a debit of its total.
        const int before = Movements().size();
        const int doc = Draft(c.tipo, "50.00");
        Line(doc, "50.00");
        EXPECT_TRUE(fac->PostDocument(doc, true)) << c.tipo;
        // Number 1 for each type, although other documents have been posted in the loop before it.
        EXPECT_EQ(Field(doc, "Numero").toInt(), 1) << c.tipo;
        EXPECT_EQ(Field(doc, "Lancado").toInt(), 1) << c.tipo;
        const QString signtext = Field(doc, "signtext").toString();
        EXPECT_TRUE(signtext.contains(QString(c.tipo) + " ")) << signtext;
        EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, signtext.toLatin1(), Field(doc, "signature").toString())) << c.tipo;
        EXPECT_EQ(Count("FACAUDIT WHERE FAC = ? AND DESCR = 'Documento lançado'", {doc}), 1) << c.tipo;
        const QList<QVariantList> cco = Movements();
        EXPECT_EQ(cco.size() - before, c.movements) << c.tipo;
        if (c.movements > 0) {
            EXPECT_EQ(cco.last()[1].toDouble(), c.debit) << c.tipo;
        }
    }
    // Each type counts its own series.
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(DISTINCT DOCTYPE) FROM FACSERIE").toInt(), 4);
}

// --- A document's fiscal life goes one way, and a number is signed once in its series -------------

namespace {

// Row counts that a refused call must leave as they were. The defaulted comparison covers all four
// members, so a field added later is compared without further change.
struct Snapshot
{
    int movements, stock, audits, signatures;
    bool operator==(const Snapshot &) const = default;
};

} // namespace

class PostGuardTest : public PostTest
{
protected:
    Snapshot Take()
    {
        return {Count("CCO"), Count("STK"), Count("FACAUDIT"), Count("FAC WHERE signature IS NOT NULL")};
    }

    // Every posted document's signature verifies over its signed text.
    void ExpectChainVerifies()
    {
        // Looks at documents marked as posted, and an empty signature would not verify. Tests that
        // use this must not set Lancado by hand; a draft given just a number is left out of the
        // query.
        for (const QVariantList &row : Db().Select("SELECT signtext, signature FROM FAC WHERE IFNULL(Lancado, 0) <> 0"))
            EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, row[0].toString().toLatin1(), row[1].toString()))
                << row[0].toString();
    }

    // Still a draft: no number, no series, no signature.
    void ExpectDraft(int doc)
    {
        // Needs a draft whose number was not set by the test. Where one was, the posted flag and
        // the signature are checked directly instead.
        EXPECT_EQ(Field(doc, "Numero").toInt(), 0);
        EXPECT_EQ(Field(doc, "IFNULL(Lancado, 0)").toInt(), 0);
        EXPECT_TRUE(Field(doc, "FACSERIE").isNull());
        EXPECT_TRUE(Field(doc, "signature").isNull());
    }

    // The call raises the posting error with that text and writes nothing.
    void ExpectRefused(const std::function<void()> &call, const QString &text)
    {
        // Counts are taken just before the call, so documents posted earlier in the test do not
        // matter. Only EFACPostError is caught: another exception leaves the helper and fails the
        // test, so the kind of error is checked along with its text.
        const Snapshot before = Take();
        try {
            call();
            // This failure does not leave the helper, so the counts after it are still compared
            // and show what a wrongly accepted call has written.
            ADD_FAILURE() << "not refused: " << text;
        } catch (const EFACPostError &e) {
            EXPECT_EQ(e.message(), text);
        }
        EXPECT_EQ(Take(), before);
        EXPECT_FALSE(Db().InTransaction());
        ExpectChainVerifies();
    }
};

TEST_F(PostGuardTest, APostedDocumentIsNeverPostedAgainNorACancelledOneCancelledAgain)
{
    const int ft = Draft("FT", "123.00");
    Line(ft, "100.00", 7, 1);
    ASSERT_TRUE(fac->PostDocument(ft, true));
    ExpectRefused([&] { fac->PostDocument(ft, true); }, QString::fromUtf8("O documento FT 1 já está lançado."));
    EXPECT_EQ(Field(ft, "Numero").toInt(), 1);

    ASSERT_TRUE(fac->CancelDocument(ft, "Erro de preço"));
    ExpectRefused([&] { fac->CancelDocument(ft, "Outra vez"); }, QString::fromUtf8("O documento FT 1 já está anulado."));
    // After the cancellation the answer changes from "já está lançado" to the text about a
    // cancelled document, so that state is tested ahead of the posted one.
    ExpectRefused([&] { fac->PostDocument(ft, true); },
                  QString::fromUtf8("O documento FT 1 está anulado e não pode ser lançado."));
    // The refused second cancellation brought another reason, which must not replace the first.
    EXPECT_EQ(Field(ft, "ReasonAnul").toString(), QString::fromUtf8("Erro de preço"));

    const int draft = Draft("FT", "10.00");
    ExpectRefused([&] { fac->CancelDocument(draft, "Rascunho"); },
                  QString::fromUtf8("O documento não está lançado: só um documento lançado pode ser anulado."));
    ExpectDraft(draft);
}

TEST_F(PostGuardTest, ANumberAlreadyPostedInTheSeriesIsRefused)
{
    const int first = Draft("FT", "10.00");
    ASSERT_TRUE(fac->PostDocument(first, true));
    ASSERT_EQ(Field(first, "Numero").toInt(), 1);

    // A draft that carries its own number.
    const int preset = Draft("FT", "20.00");
    Db().Exec("UPDATE FAC SET Numero = 1 WHERE Serie = ?", {preset});
    ExpectRefused([&] { fac->PostDocument(preset, true); }, QString::fromUtf8("Já existe um documento FT 1/1."));
    // ExpectDraft does not fit here, because the number 1 was put there by the test and stays.
    EXPECT_EQ(Field(preset, "IFNULL(Lancado, 0)").toInt(), 0);
    EXPECT_TRUE(Field(preset, "signature").isNull());

    // Numbering per origin with equal (empty) suffixes: both origins would get FT 1/1.
    Config().WriteBool("fac\\sufix\\numeracoes", true);
    // "0" stands for no suffix: both origins end up with FT 1/1 although they are numbered apart,
    // and the refusal adds advice on how to set the suffixes.
    Config().WriteString("fac\\sufix\\nac", "0");
    Config().WriteString("fac\\sufix\\com", "0");
    const int foreign = Draft("FT", "30.00", "2025-03-10", "com");
    ExpectRefused([&] { fac->PostDocument(foreign, true); },
                  QString::fromUtf8("Já existe um documento FT 1/1.\rA numeração é separada por origem do cliente com "
                                    "sufixos iguais: atribua a cada origem (nacional, comunitária, exportação) o seu "
                                    "próprio sufixo."));
    // The number here came from the numbering and not from the test, so after the refusal it must
    // be back to 0, along with the series.
    ExpectDraft(foreign);

    // Its own suffix gives the origin its own series.
    Config().WriteString("fac\\sufix\\com", "C");
    EXPECT_TRUE(fac->PostDocument(foreign, true));
    EXPECT_EQ(Field(foreign, "Numero").toInt(), 1);
    // The suffix C opens a second series that starts again at 1. It is series 2 and not 3, because
    // the refused attempt left no series row behind.
    EXPECT_EQ(Field(foreign, "FACSERIE").toInt(), 2);
    ExpectChainVerifies();
}
