// The document editor's decisions without a window or a company: what each type shows, the
// header totals, the header checks, the line columns, settling a document and the payment
// proposal.
#include "faceditlogic.h"

#include "ktdates.h"
#include "ktnumbers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tolmar;

namespace {

// Amounts in the tests are written as decimal text and parsed, so an expected value such as "0.03"
// does not first pass through a floating-point literal.
Currency C(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

// The posting test loops over this list, while the table in the first test spells out the same
// nine codes by hand. A new type needs adding in both places, or its lock after posting goes
// unchecked.
const QStringList kTypes{"FT", "RC", "VD", "NC", "ND", "FP", "GR", "GT", "PL"};

} // namespace

// --- rules -------------------------------------------------------------------------------------------

TEST(FacEditRules, EachTypeShowsAndEnablesItsOwnControls)
{
    // The rows below fill this struct by position. The fifteen flags are adjacent bools, so a
    // swapped column still compiles; keep the field order, the column heading and the rows in
    // step.
    struct Case
    {
        const char *type;
        bool dias, pagamento, places, guiaRem, ispaga, afStocks, rcIgn, reason, transport, payments, discount, vat,
            introduzir, introduzirFactura, copyLines;
    };
    // A draft opened by an administrator, priced without VAT.
    const Case cases[] = {
        //      dias   pag    places guia   ispaga afStk  rcIgn  reason transp paymts disc   vat    intro  intFac copy
        {"FT", true,  true,  true,  true,  true,  true,  false, false, false, false, true,  true,  true,  false, true},
        {"RC", false, false, false, false, false, false, true,  false, false, true,  false, false, true,  true,  false},
        {"VD", false, true,  true,  true,  false, true,  false, false, false, true,  true,  true,  true,  false, true},
        {"NC", false, false, false, false, false, false, false, true,  false, false, true,  true,  false, true,  false},
        {"ND", false, false, false, false, false, false, false, false, false, false, true,  true,  false, true,  false},
        {"FP", true,  true,  true,  true,  false, false, false, false, false, false, true,  true,  true,  false, true},
        {"GR", false, false, true,  false, false, true,  false, false, true,  false, true,  true,  true,  false, true},
        {"GT", false, false, true,  false, false, true,  false, false, true,  false, true,  false, true,  false, true},
        {"PL", false, false, false, false, false, false, false, false, false, false, true,  false, true,  false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // After the type, the flags are administrator, posted, VAT-inclusive prices and authority
        // code present. Only the first is true here; the tests below vary the others.
        const EditorUiRules r = computeUiRules(c.type, true, false, false, false);
        EXPECT_EQ(r.diasEnabled, c.dias);
        EXPECT_EQ(r.pagamentoBancoEnabled, c.pagamento);
        EXPECT_EQ(r.placesEnabled, c.places);
        EXPECT_EQ(r.guiaRemEnabled, c.guiaRem);
        EXPECT_EQ(r.ispagaVisible, c.ispaga);
        EXPECT_EQ(r.afStocksVisible, c.afStocks);
        EXPECT_EQ(r.rcIgnoradoVisible, c.rcIgn);
        EXPECT_EQ(r.reasonCreditVisible, c.reason);
        EXPECT_EQ(r.transportTabVisible, c.transport);
        // The place combos have no column of their own because they are the exact opposite of the
        // transport tab: hidden for GR and GT, shown for the other seven types.
        EXPECT_EQ(r.placeCombosVisible, !c.transport);
        EXPECT_EQ(r.paymentsTabVisible, c.payments);
        EXPECT_EQ(r.discountPanelVisible, c.discount);
        // Shares the discount column with the panel above: on a draft priced without VAT, the
        // percentage field is enabled exactly where the panel is visible.
        EXPECT_EQ(r.descontoPercEnabled, c.discount);
        EXPECT_EQ(r.vatEnabled, c.vat);
        EXPECT_EQ(r.introduzirEnabled, c.introduzir);
        EXPECT_EQ(r.introduzirFacturaEnabled, c.introduzirFactura);
        EXPECT_EQ(r.copyLinesEnabled, c.copyLines);
        // These three have no column because they hold for each of the nine types when an
        // administrator opens a draft.
        EXPECT_TRUE(r.otherParamsEnabled);
        EXPECT_TRUE(r.postEnabled);
        EXPECT_TRUE(r.historyTabVisible);
    }
}

TEST(FacEditRules, PostingLocksTheDocumentWhateverTheTypeAndUser)
{
    // Nine types, two kinds of user and two price modes give 36 combinations, each compared as a
    // draft and as a posted document.
    for (const QString &type : kTypes)
        for (bool admin : {false, true})
            for (bool pvp : {false, true}) {
                // The trace names the combination, for example "GT user pvp", since a failed check
                // inside the loops would not otherwise tell which one it belongs to.
                SCOPED_TRACE((type + (admin ? " admin" : " user") + (pvp ? " pvp" : "")).toStdString());
                const EditorUiRules draft = computeUiRules(type, admin, false, pvp, false);
                const EditorUiRules posted = computeUiRules(type, admin, true, pvp, false);
                // Everything that can change the document must be off at once, whatever the draft
                // allowed. A new editing rule belongs in this list, otherwise nothing checks that
                // posting closes it.
                for (bool enabled : {posted.dataEnabled, posted.diasEnabled, posted.pagamentoBancoEnabled,
                                     posted.placesEnabled, posted.guiaRemEnabled, posted.otherParamsEnabled,
                                     posted.transportEditable, posted.lineToolbarVisible, posted.paymentsToolbarVisible,
                                     posted.copyLinesEnabled, posted.afStocksEnabled, posted.descontoPercEnabled,
                                     posted.descontoEnabled, posted.vatEnabled, posted.encfinEnabled, posted.postEnabled})
                    EXPECT_FALSE(enabled);
                // What stays open after posting, and what is shown, does not move.
                EXPECT_TRUE(posted.transportTimesEnabled);
                // The history depends on the user alone, so posting neither opens nor closes it.
                EXPECT_EQ(posted.historyTabVisible, admin);
                // Visibility is compared with the draft rather than with fixed values, because the
                // expected result differs by type and price mode; the rule is only that posting
                // leaves it unchanged.
                EXPECT_EQ(posted.transportTabVisible, draft.transportTabVisible);
                EXPECT_EQ(posted.paymentsTabVisible, draft.paymentsTabVisible);
                EXPECT_EQ(posted.ispagaVisible, draft.ispagaVisible);
                EXPECT_EQ(posted.rcIgnoradoVisible, draft.rcIgnoradoVisible);
                EXPECT_EQ(posted.reasonCreditVisible, draft.reasonCreditVisible);
                EXPECT_EQ(posted.discountPanelVisible, draft.discountPanelVisible);
                // Restricted users never see the history nor copy lines.
                if (!admin) {
                    EXPECT_FALSE(draft.historyTabVisible);
                    EXPECT_FALSE(draft.copyLinesEnabled);
                }
                // VAT-inclusive prices carry no discount.
                if (pvp) {
                    EXPECT_FALSE(draft.discountPanelVisible);
                    EXPECT_FALSE(draft.descontoEnabled);
                    EXPECT_EQ(draft.subtotalCaption, "SubTotal (IVA incluído)");
                } else {
                    EXPECT_EQ(draft.subtotalCaption, "SubTotal");
                }
            }
}

TEST(FacEditRules, TransportTimesCloseOnceTheAuthorityCodeIsThereAndAnUnknownTypeCannotBePosted)
{
    // The authority code decides this by itself: with it the times are closed on both a posted
    // document and a draft, and without it the draft's times stay open.
    EXPECT_FALSE(computeUiRules("GT", true, true, false, true).transportTimesEnabled);
    EXPECT_FALSE(computeUiRules("GT", true, false, false, true).transportTimesEnabled);
    EXPECT_TRUE(computeUiRules("GT", true, false, false, false).transportTimesEnabled);
    // A code outside the nine types still gets a set of rules back, but one that neither posts nor
    // offers the payments toolbar.
    const EditorUiRules unknown = computeUiRules("XX", true, false, false, false);
    EXPECT_FALSE(unknown.postEnabled);
    EXPECT_FALSE(unknown.paymentsToolbarVisible);
}

// --- totals ------------------------------------------------------------------------------------------

TEST(FacEditTotals, TotalsFromTheLinesInBothPriceModes)
{
    struct Case
    {
        const char *name;
        QList<Currency> lines;
        HeaderIn in;
        HeaderTotals out;
    };
    // The defaults describe a document priced without VAT and with no financial charges, so a row
    // names the price mode or the charges only when it is about them.
    const auto in = [](double descPerc, const char *desc, double iva, const char *tipo, bool pvp = false,
                       double encPerc = 0, const char *enc = "0") {
        HeaderIn h;
        h.descontoPerc = descPerc;
        h.desconto = C(desc);
        h.ivaPerc = iva;
        h.tipoIva = tipo;
        h.pvp = pvp;
        h.encfinPerc = encPerc;
        h.encfin = C(enc);
        return h;
    };
    // Fills HeaderTotals by position, so the arguments must follow its field order: the rate sits
    // between the charges and the VAT amount, and the exemption flag comes last.
    const auto out = [](const char *parcial, const char *desc, const char *incid, const char *enc, double ivaPerc,
                        const char *iva, const char *total, bool clear) {
        return HeaderTotals{C(parcial), C(desc), C(incid), C(enc), ivaPerc, C(iva), C(total), clear};
    };
    // A percentage beats a typed discount: 10 % of 100.00 gives 10.00, not 3.00, then 23 % of
    // 90.00 is 20.70 and the total 110.70. With VAT included the lines are divided instead: 123.00
    // / 1.23 = 100.00, and the 7.00 discount is reported but not subtracted. Charges are added
    // outside the VAT base: 100.00 + 23.00 + 2.00 = 125.00. Half a cent goes up: 23 % of 0.50 is
    // 0.115, stored as 0.12.
    const Case cases[] = {
        {"percentage discount", {C("60.00"), C("40.00")}, in(10, "3.00", 23, "NOR"),
         out("100.00", "10.00", "90.00", "0", 23, "20.70", "110.70", true)},
        {"fixed discount", {C("100.00")}, in(0, "5.00", 23, "NOR"),
         out("100.00", "5.00", "95.00", "0", 23, "21.85", "116.85", true)},
        {"VAT-inclusive", {C("100.00"), C("23.00")}, in(0, "7.00", 23, "NOR", true),
         out("123.00", "7.00", "100.00", "0", 23, "23.00", "123.00", true)},
        {"exempt whatever rate was typed", {C("100.00")}, in(0, "0", 23, "ISE"),
         out("100.00", "0", "100.00", "0", 0, "0", "100.00", false)},
        {"rate 0", {C("80.00")}, in(0, "0", 0, "NOR"), out("80.00", "0", "80.00", "0", 0, "0", "80.00", true)},
        {"VAT half a cent rounds away from zero", {C("0.50")}, in(0, "0", 23, "NOR"),
         out("0.50", "0", "0.50", "0", 23, "0.12", "0.62", true)},
        {"financial charges by percentage", {C("100.00")}, in(0, "0", 23, "NOR", false, 2),
         out("100.00", "0", "100.00", "2.00", 23, "23.00", "125.00", true)},
        {"fixed financial charges", {C("100.00")}, in(0, "0", 0, "NOR", false, 0, "1.50"),
         out("100.00", "0", "100.00", "1.50", 0, "0", "101.50", true)},
        {"credit lines", {C("-10.00"), C("30.00")}, in(0, "0", 23, "NOR"),
         out("20.00", "0", "20.00", "0", 23, "4.60", "24.60", true)},
        {"no lines", {}, in(0, "0", 23, "NOR"), out("0", "0", "0", "0", 23, "0", "0", true)},
    };
    // The rounding is passed in, so the same calculation can serve currencies with different
    // decimals; the next test swaps in whole units.
    const CurrencyRounder round = [](Currency v) { return RoundMoney(v); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderTotals t = recalcTotals(c.in, c.lines, round);
        EXPECT_EQ(t.parcial, c.out.parcial);
        EXPECT_EQ(t.desconto, c.out.desconto);
        EXPECT_EQ(t.incidencia, c.out.incidencia);
        EXPECT_EQ(t.encfin, c.out.encfin);
        // The rate is an output too: the exempt row goes in with 23 and must come out with 0, so
        // that the stored rate agrees with the absent VAT.
        EXPECT_EQ(t.ivaPerc, c.out.ivaPerc);
        EXPECT_EQ(t.iva, c.out.iva);
        EXPECT_EQ(t.total, c.out.total);
        // The flag follows the VAT type, not the amount: it is false for ISE alone, while a NOR
        // document at rate 0 still has its exemption reason cleared.
        EXPECT_EQ(t.clearExemption, c.out.clearExemption);
    }
}

TEST(FacEditTotals, EveryAmountGoesThroughTheCurrencysRounding)
{
    // A currency without decimals: every stored amount is whole.
    const CurrencyRounder whole = [](Currency v) { return Currency(static_cast<long long>(std::llround(v.toDouble()))); };
    HeaderIn in;
    in.descontoPerc = 10;
    in.ivaPerc = 23;
    in.tipoIva = "NOR";
    // Each step works on the rounded result of the one before: 1005 - 101 = 904, 23 % of that
    // becomes 208, and 904 + 208 = 1112. Rounding only at the end would give 1112.535, hence 1113,
    // and the stored parts would no longer add up to the total.
    const HeaderTotals t = recalcTotals(in, {C("1005")}, whole);
    EXPECT_EQ(t.desconto, C("101"));    // 100.5
    EXPECT_EQ(t.incidencia, C("904"));
    EXPECT_EQ(t.iva, C("208"));         // 207.92
    EXPECT_EQ(t.total, C("1112"));
}

// --- checks and texts --------------------------------------------------------------------------------

TEST(FacEditValidation, TheFirstFailingCheckGivesItsMessage)
{
    struct Case
    {
        const char *total;
        double descPerc, ivaPerc;
        const char *iva;
        const char *message;
    };
    // Each failing row but the last also has bad values in the later fields, which proves the
    // order: total, negative discount, discount above 99, rate, VAT amount. The limits themselves
    // pass: a total of 0 and a discount of exactly 99 give the empty message that means valid.
    const Case cases[] = {
        {"10", 0, 23, "2.30", ""},
        {"10", 99, 23, "0", ""},
        {"0", 0, 0, "0", ""},
        {"-0.01", -1, -1, "-1", "Total inválido"},
        {"10", -1, -1, "-1", "Desconto inválido (percentagem negativa)"},
        {"10", 99.01, -1, "-1", "Desconto inválido"},
        {"10", 0, -1, "-1", "Taxa de iva inválida"},
        {"10", 0, 23, "-0.01", "IVA inválido"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validateHeader(C(c.total), c.descPerc, c.ivaPerc, C(c.iva)), QString::fromUtf8(c.message))
            << c.total << " " << c.descPerc;
}

TEST(FacEditTexts, LoadTimeQuestionAndReplaceTexts)
{
    // The 59 seconds show that the text is cut to the minute, not rounded to 09:06; the
    // single-digit month, day, hour and minute show the zero padding.
    const QDateTime now(QDate(2025, 3, 7), QTime(9, 5, 59));
    EXPECT_EQ(loadDateTimeText(now), "2025/03/07 09:05");
    EXPECT_EQ(loadDateTimeQuestion(now), "Deseja definir a data/hora de carga como \"2025/03/07 09:05\"?");
    EXPECT_EQ(replaceQuestion("abc", "def"),
              "Confirma substituir \"abc\" por \"def\" em TODAS as linhas de descrição do documento?");
    EXPECT_EQ(replaceDoneMessage(2), "Foram efectuadas 2 substituições.");
}

// --- lines -------------------------------------------------------------------------------------------

TEST(FacEditLines, ColumnsFollowTheProfileAndTheType)
{
    // Reduces the columns to their numbers, in order, so that one comparison covers both which
    // columns appear and their sequence.
    const auto numbers = [](const QString &profile, const QString &type) {
        QList<int> out;
        for (const LineColumn &c : buildLineColumns(profile, type))
            out << c.number;
        return out;
    };
    // Two independent choices combine: GT stops before the columns 8 to 10 that FT has, and
    // COMERCIAL leaves out 1, 2, 5, 6 and 7, which RORN keeps.
    EXPECT_EQ(numbers("COMERCIAL", "GT"), (QList<int>{3, 4}));
    EXPECT_EQ(numbers("RORN", "GT"), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(numbers("COMERCIAL", "FT"), (QList<int>{3, 4, 8, 9, 10}));
    EXPECT_EQ(numbers("RORN", "FT"), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    const QList<LineColumn> gt = buildLineColumns("COMERCIAL", "GT");
    // Position and number differ: the first column of this list is number 3. With the full RORN
    // list below, position 7 holds number 8.
    EXPECT_EQ(gt.at(0).name, "Quant");
    EXPECT_EQ(gt.at(1).name, "Designação");
    EXPECT_EQ(buildLineColumns("RORN", "FT").at(7).name, "Preço Unit.");
    // The saved width is keyed by type and by the index passed in, so each type keeps widths of
    // its own.
    EXPECT_EQ(lineColumnWidthKey("GT", 0), "fac\\edit\\colunaGT_0");
}

TEST(FacEditLines, SettlingADocumentTakesItsBalanceOrItsBalanceWithoutVat)
{
    PickedDocument invoice{"FT", "7", "A", QDate(2025, 2, 3), C("61.50"), 23};
    // The expected date goes through the same formatter as the description, so the checks do not
    // depend on how a short date is written.
    const QString date = FormatShortDate(invoice.data);

    // The type of the settling document picks the form: a receipt takes the whole balance and
    // prefixes "Liquidação, ".
    const SettledLine receipt = settleLineFor(invoice, "RC");
    EXPECT_EQ(receipt.descricao, "Liquidação, Factura nº 7 A de " + date + ".");
    EXPECT_EQ(receipt.valor, C("61.50"));

    // A credit note takes the balance without VAT, as its own header adds VAT again: 61.50 / 1.23
    // = 50.00.
    const SettledLine credit = settleLineFor(invoice, "NC");
    EXPECT_EQ(credit.descricao, "Factura nº 7 A de " + date + ".");
    EXPECT_EQ(credit.valor, C("50.00"));

    // An empty suffix leaves its separator behind, hence the two spaces in the expected text. A
    // rate of 100 halves the 0.05 to 0.025, an exact half cent that exercises the rounding.
    PickedDocument debit{"ND", "3", "", QDate(2025, 2, 3), C("0.05"), 100};
    const SettledLine fromDebit = settleLineFor(debit, "NC");
    EXPECT_EQ(fromDebit.descricao, "Nota de Débito nº 3  de " + date + ".");
    EXPECT_EQ(fromDebit.valor, C("0.03"));  // 0.025 away from zero

    invoice.ivaPerc = 0;
    // At rate 0 the divisor is 1, so a debit note takes the full balance, just as a receipt does.
    EXPECT_EQ(settleLineFor(invoice, "ND").valor, C("61.50"));
}

TEST(FacEditPayments, TheProposalIsWhatThePaymentsDoNotCoverYet)
{
    // What is left to pay is the total less the payments, held at zero: 120.00 paid against 100.00
    // proposes 0, not -20.00.
    EXPECT_EQ(proposedPayment(C("100.00"), C("60.00")), C("40.00"));
    EXPECT_EQ(proposedPayment(C("100.00"), C("120.00")), Currency());
    EXPECT_EQ(proposedPayment(C("100.00"), C("100.00")), Currency());
    EXPECT_EQ(proposedPayment(C("100.00"), Currency()), C("100.00"));
}
