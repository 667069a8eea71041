// The main data module: opening, lookups, money texts and conversions, VAT, load times, accounts.

#include "ktnumbers.h"
#include "tdfixture.h"

namespace tolmar::test {
namespace {

// Runs f and returns the text of the Exception it throws. The fixed "(no error)" makes a
// comparison fail when nothing is thrown; exceptions of other types pass through and fail the
// test.
QString ErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return "(no error)";
}

// Amounts are written as text in the tests, so no double literal such as 2.675, which binary
// cannot hold exactly, gets in on the test's side.
Currency Money(const char *text)
{
    return Currency::fromString(text);
}

using TDCore = TDTest;

TEST_F(TDCore, OpenCompanyPreparesTheCompany)
{
    EXPECT_EQ(Config().ReadString("MEDIDAS"), "T");
    // The euro has no symbol in the seed, which is why its money texts further down start with the
    // digits while USD and GBP start with a sign.
    EXPECT_EQ(Db().SelectValue("SELECT Simbolo FROM MOE WHERE Serie='EUR'").toString(), "");
    // The joined text fixes the order of the list as well as its content, so adding or moving a
    // document type breaks this.
    EXPECT_EQ(td->DocumentTypeList().join('|'),
              "FT=FATURA|RC=RECIBO|VD=FATURA/RECIBO|NC=NOTA DE CRÉDITO|ND=NOTA DE DÉBITO|FP=FATURA PROFORMA|"
              "GT=GUIA DE TRANSPORTE|GR=GUIA DE REMESSA|PL=PACKING LIST");
    EXPECT_TRUE(td->FACTable().Active());
    EXPECT_TRUE(td->PhonesTable().Active());
    // Countries come by name.
    td->PaiTable().First();
    EXPECT_EQ(td->PaiTable().FieldByName("Nome")->AsString(), "Afghanistan");
    EXPECT_EQ(ErrorOf([&] { td->OpenCompany("OUTRA"); }), "A empresa OUTRA não está aberta");
}

TEST_F(TDCore, LookupFieldAnswersTextsOfAnyType)
{
    const int ana = AddEntity("Ana Lda");
    const int rui = AddEntity("Rui SA");
    const QString anaId = "ENT" + QString::number(ana);
    const QString ruiId = "ENT" + QString::number(rui);
    // An id is a three-letter class followed by the record's key: "MOEUSD" is key USD of MOE. The
    // answer "?" means the id itself cannot be used, while an empty text means a null field or a
    // missing record. Booleans come as T or F, dates as yyyy/MM/dd and decimals with a comma.
    struct Case
    {
        QString id, field, expected;
    } cases[] = {
        {"ENT", "Nome", "?"},              // no key
        {"XYZ12", "Nome", "?"},            // a class it does not know
        {anaId, "Nome", "Ana Lda"},
        {ruiId, "Nome", "Rui SA"},
        {anaId, "Obs", ""},                // null
        {"ENT999", "Nome", ""},            // no such record
        {anaId, "Serie", QString::number(ana)},
        {"MOEUSD", "Cambio", "0,883275184383695"},
        {"MOEUSD", "UEM", ""},             // null in the seed
        {"MOEEUR", "UEM", "F"},
        {"MOEPTE", "UEM", "T"},
        {"MOEUSD", "Data", "2001/12/28"},
        {"MOEEUR", "Decimais", "2"},
        {"PAI054400", "Nome", "Portugal"},
        {"PAI054400", "CEE", "T"},
    };
    // Parks the table on Ana before the loop. The cases then read Rui and a missing key from the
    // same table, so a lookup that moved this cursor would show in the last check.
    td->EntTable().Locate("Serie", ana);
    for (const Case &c : cases)
        EXPECT_EQ(td->LookupField(c.id, c.field), c.expected) << c.id << " " << c.field;
    // The shared cursor stays where it was.
    EXPECT_EQ(td->EntTable().FieldByName("Serie")->AsInteger(), ana);
}

TEST_F(TDCore, NamesOfTypedIdsAndDocumentTypes)
{
    const int ana = AddEntity("Ana Lda");
    const int doc = AddDoc({.tipo = "FT", .numero = 7, .sufixo = "A"});
    EXPECT_EQ(td->DObjName("ENT"), "");
    EXPECT_EQ(td->DObjName("ENT" + QString::number(ana)), "Ana Lda");
    // A document is named by its type's name, its number and its suffix, where an entity or a
    // currency gives its own name.
    EXPECT_EQ(td->DObjName("FAC" + QString::number(doc)), "FATURA 7 A");
    EXPECT_EQ(td->DObjName("MOEGBP"), "Libra Inglesa");

    EXPECT_EQ(td->DocTypeName("NC"), "NOTA DE CRÉDITO");
    EXPECT_EQ(td->DocTypeName("XX"), "");
    EXPECT_EQ(td->DocTypeName(""), "");
    EXPECT_EQ(TD::DocTypeColor("VD"), QColor(255, 220, 220));
    EXPECT_EQ(TD::DocTypeColor("RC"), QColor(220, 255, 220));
    EXPECT_EQ(TD::DocTypeColor("FP"), QColor(220, 220, 220));
    EXPECT_EQ(TD::DocTypeColor("GT"), QColor(255, 255, 220));
    QStringList transport, vat, cashVat;
    // Each type passes through the three predicates in list order, so the joined texts show both
    // membership and gaps. The groups overlap: GR is a transport document that carries VAT and GT
    // is one that does not, while RC has no VAT and is still eligible for cash VAT.
    for (const char *t : {"FT", "RC", "VD", "NC", "ND", "FP", "GT", "GR", "PL"}) {
        if (TD::IsTransportDoc(t))
            transport << t;
        if (TD::DocTypeHasVat(t))
            vat << t;
        if (TD::DocTypeCashVatEligible(t))
            cashVat << t;
    }
    EXPECT_EQ(transport.join(','), "GT,GR");
    EXPECT_EQ(vat.join(','), "FT,VD,NC,ND,FP,GR");
    EXPECT_EQ(cashVat.join(','), "FT,RC,VD,NC");
}

TEST_F(TDCore, MoneyTextsWithTheSeedCurrencies)
{
    // Decimals of -1 take the currency's own count and any other value overrides it. The three
    // negative amounts check the grouping: -123 must not get a space after its sign, and -123456
    // becomes "-123 456,00". Zero gives an empty text, 0.005 rounds up to 0,01, and PTE puts "$"
    // where the others have the comma.
    struct Case
    {
        QString currency;
        int decimals;
        const char *amount;
        QString expected;
    } cases[] = {
        {"EUR", -1, "1234.5", "1 234,50"},
        {"EUR", -1, "-1234", "-1 234,00"},
        {"EUR", -1, "-123", "-123,00"},
        {"EUR", -1, "-123456", "-123 456,00"},
        {"EUR", -1, "0", ""},
        {"EUR", 3, "1234567.891", "1 234 567,891"},
        {"EUR", -1, "0.005", "0,01"},
        {"GBP", -1, "1234.5", "£ 1 234,50"},
        {"USD", -1, "5", "$ 5,00"},
        {"PTE", -1, "1234", "1 234$0"},
        {"ESP", -1, "1000", "1 000,0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(td->FormatAmount(c.currency, c.decimals, Money(c.amount)), c.expected) << c.currency << " " << c.amount;
    // A zero amount stays empty here too, so the code never stands alone.
    EXPECT_EQ(td->FormatAmountWithCode("EUR", Currency()), "");
    EXPECT_EQ(td->FormatAmountWithCode("USD", Currency(5)), "$ 5,00 USD");
    EXPECT_EQ(td->FormatAmountWithCode("EUR", Money("1234.5")), "1 234,50 EUR");
}

TEST_F(TDCore, CurrencyConversionGoesThroughTheEuroAndRoundsOnce)
{
    // Rates are units per euro, so an amount is divided by the rate of its currency and multiplied
    // by the rate of the target. 10 USD / 0.883275 is 11.3215 euros, times 0.609923 is 6.905,
    // which rounds to 6.91; starting from 11.32 euros it would be 6.904 and round to 6.90. Without
    // rounding the result keeps four decimals, as in 88.3275.
    struct Case
    {
        QString from, to;
        bool round;
        const char *amount, *expected;
    } cases[] = {
        {"USD", "EUR", true, "100", "113.22"},   // 113.2149999... in binary
        {"EUR", "USD", true, "100", "88.33"},
        {"EUR", "USD", false, "100", "88.3275"},
        {"USD", "GBP", true, "10", "6.91"},      // rounding the euros first would give 6.90
        {"USD", "USD", true, "1.2345", "1.2345"}, // same currency: as it is
        {"EUR", "JPY", true, "1", "129.6"},      // one decimal
        {"PTE", "EUR", true, "200482", "1000"},
        {"XXX", "EUR", true, "100", "0"},        // unknown currency
        {"EUR", "XXX", false, "100", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(td->ConvertCurrency(c.from, c.to, c.round, Money(c.amount)), Money(c.expected))
            << c.from << "->" << c.to << " " << c.amount;
    // ToEuro has no rounding flag and gives the same 113.22 as the rounded conversion above.
    EXPECT_EQ(td->ToEuro("USD", Currency(100)), Money("113.22"));
    EXPECT_EQ(td->RoundToCurrency("EUR", Money("2.675")), Money("2.68"));
    // PTE rounds to whole units here, although its money texts show one decimal. Rounding and
    // display therefore do not use the same number of decimals for it.
    EXPECT_EQ(td->RoundToCurrency("PTE", Money("1234.5")), Money("1235"));
    EXPECT_EQ(td->ExchangeRate("GBP"), 0.609923454606447);
    // An unknown currency has rate 0 and raises no error, so callers that divide by the rate must
    // check it first.
    EXPECT_EQ(td->ExchangeRate("XXX"), 0.0);
    EXPECT_TRUE(td->IsEmuCurrency("DEM"));
    EXPECT_FALSE(td->IsEmuCurrency("GBP"));
    EXPECT_FALSE(td->IsEmuCurrency("XXX"));
}

TEST_F(TDCore, MeasuresInCentimetresOrMetres)
{
    // Three zeros give an empty text, but a single zero keeps its separator and leaves only its
    // own place blank.
    EXPECT_EQ(td->FormatMeasures(0, 0, 0), "");
    EXPECT_EQ(td->FormatMeasures(100, 50.5, 0), "100,0 x 050,5 x ");
    // Centimetres are padded to three digits before the comma and rounded to one decimal: 12.96
    // becomes 013,0. A fourth digit is kept, as in 1234,0.
    EXPECT_EQ(td->FormatMeasures(12.96, 5, 1234), "013,0 x 005,0 x 1234,0");
    // From here on the same centimetre values are divided by 100 and shown with two decimals and
    // no padding: 199.6 becomes 2,00 and 12.96 becomes 0,13.
    td->SetPrintInMetres(true);
    EXPECT_EQ(td->FormatMeasures(199.6, 50, 0), "2,00 x 0,50 x ");
    EXPECT_EQ(td->FormatMeasures(12.96, 1000, 5), "0,13 x 10,00 x 0,05");
}

TEST_F(TDCore, VatRateOfADateIsTheLastRateInForceOnIt)
{
    // A rate of the company's own, in force since the day the test runs.
    Db().Exec("INSERT INTO IVAVAL (PARENT, SINCE, VALOR) VALUES ('NOR', '2025-03-10', 24)");
    // The rate comes from the row with the latest SINCE that is not after the date. For NOR, 31
    // December 2010 still falls under the row of 1 July 2010 and gives 21, and the next day gives
    // 23. A date before the first row and an unknown code both give 0.
    struct Case
    {
        QString code;
        QDate date;
        double rate;
    } cases[] = {
        {"NOR", QDate(2010, 6, 30), 20},
        {"NOR", QDate(2010, 7, 1), 21}, // a rate applies from its first day
        {"NOR", QDate(2010, 12, 31), 21},
        {"NOR", QDate(2011, 1, 1), 23},
        {"NOR", QDate(2025, 3, 9), 23},
        {"NOR", QDate(2025, 3, 10), 24},
        {"NOR", QDate(2005, 6, 30), 0},
        {"NOR", QDate(2005, 7, 1), 21},
        {"RED", QDate(2011, 1, 2), 6},
        {"XXX", QDate(2011, 1, 2), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(td->VatRateAt(c.code, c.date), c.rate) << c.code << " " << c.date.toString(Qt::ISODate).toStdString();
}

TEST_F(TDCore, VatDefaultsFollowTheOriginAndTheEntity)
{
    const int plain = AddEntity("Normal");
    // The last argument is the exemption; with 1 the entity gets the code ISE.
    const int exempt = AddEntity("Isenta", "054400", "EUR", 1);
    // Tipo2 is the origin. It sets the exemption reason in IVAISE: 1 for "com", 2 for "exp" and
    // null for "nac". The tax code follows the entity when there is one, so a "com" invoice to a
    // plain entity has NOR at 23 and still carries reason 1. The percentage is the rate in force
    // on the document's date: 21 on the last day of 2010 and 23 a day later.
    struct Case
    {
        QString tipo, tipo2, data;
        int entity;
        QString tipoIva;
        double perc;
        QVariant ivaIse;
    } cases[] = {
        {"FT", "nac", "2010-12-31", plain, "NOR", 21, QVariant()},
        {"FT", "nac", "2011-01-01", plain, "NOR", 23, QVariant()},
        {"FT", "com", "2025-03-10", plain, "NOR", 23, 1}, // the entity decides; the reason stays
        {"NC", "exp", "2025-03-10", exempt, "ISE", 0, 2},
        {"FT", "nac", "2025-03-10", exempt, "ISE", 0, QVariant()},
        {"FT", "exp", "2025-03-10", 999, "ISE", 0, 2},   // no entity: the origin decides
        {"GT", "nac", "2025-03-10", plain, "", 0, QVariant()}, // no VAT on transport notes
    };
    TSqlTable &fac = td->FACTable();
    for (const Case &c : cases) {
        fac.Append();
        // ApplyVatDefaults takes no arguments and works on the current FAC row, so the type,
        // origin, date and entity must be filled in before the call.
        fac.FieldByName("Tipo")->SetAsString(c.tipo);
        fac.FieldByName("Tipo2")->SetAsString(c.tipo2);
        fac.FieldByName("Data")->SetAsDate(QDate::fromString(c.data, Qt::ISODate));
        fac.FieldByName("Entidade")->SetAsInteger(c.entity);
        td->ApplyVatDefaults();
        EXPECT_EQ(fac.FieldByName("TIPOIVA")->AsString(), c.tipoIva) << c.tipo << c.tipo2 << c.data;
        EXPECT_EQ(fac.FieldByName("IvaPerc")->AsFloat(), c.perc) << c.tipo << c.tipo2 << c.data;
        // Null is mapped to an empty QVariant first, so that a missing reason is not taken for the
        // number 0.
        EXPECT_EQ(fac.FieldByName("IVAISE")->Value().isNull() ? QVariant() : QVariant(fac.FieldByName("IVAISE")->AsInteger()),
                  c.ivaIse)
            << c.tipo << c.tipo2 << c.data;
        // Drops the unsaved row, so no case reaches the database and the next Append starts from a
        // browsing table.
        fac.Cancel();
    }

    // A posted document keeps its VAT.
    const int posted = AddDoc({.numero = 1});
    ASSERT_TRUE(fac.Locate("Serie", posted));
    EXPECT_EQ(ErrorOf([&] { td->ApplyVatDefaults(); }), "Erro interno: não pode alterar IVA de documento lançado");
    // The refusal comes before the row is put into edit mode, so the caller has nothing to cancel.
    EXPECT_EQ(fac.State(), TDataSetState::dsBrowse);
}

TEST_F(TDCore, LoadTimesAreReadByPosition)
{
    // Spaces around the text are dropped, and a date without a time means midnight. A blank text
    // is an invalid QDateTime and no error, even with the flag set.
    EXPECT_EQ(td->parseHoraCarga(" 2025/03/10 14:30 ", true, "Carga"), QDateTime(QDate(2025, 3, 10), QTime(14, 30)));
    EXPECT_EQ(td->parseHoraCarga("2025/03/10", true, "Carga"), QDateTime(QDate(2025, 3, 10), QTime(0, 0)));
    EXPECT_FALSE(td->parseHoraCarga("  ", true, "Carga").isValid());
    // With the flag set, a bad date and a bad hour have separate messages, each quoting the
    // field's name and the text as typed.
    EXPECT_EQ(ErrorOf([&] { td->parseHoraCarga("2025/13/10 10:00", true, "Carga"); }),
              "Data inválida no campo \"Carga\" (2025/13/10 10:00). O formato é: \"AAAA/MM/DD HH:MM\"");
    EXPECT_EQ(ErrorOf([&] { td->parseHoraCarga("2025/03/10 25:00", true, "Descarga"); }),
              "Hora inválida no campo \"Descarga\" (2025/03/10 25:00). O formato é: \"AAAA/MM/DD HH:MM\"");
    // Without the flag the same bad texts give an invalid QDateTime and no exception, so the
    // caller has to test isValid().
    EXPECT_FALSE(td->parseHoraCarga("2025/13/10 10:00", false, "Carga").isValid());
    EXPECT_FALSE(td->parseHoraCarga("2025/03/10 25:00", false, "Carga").isValid());
}

TEST_F(TDCore, CashVatYearFollowsLastYear)
{
    // Opening made this year's row.
    EXPECT_EQ(Db().SelectValue("SELECT ADESAO FROM RIC WHERE ANO = 2025").toInt(), 0);
    EXPECT_FALSE(td->CashVatThisYear());

    Db().Exec("UPDATE RIC SET ADESAO = 1 WHERE ANO = 2025");
    // Moving the fixture's clock into 2026 makes the next question need a row that does not exist
    // yet. The call creates it with ADESAO copied from 2025, which is why it answers true, and
    // with ASKED at 0.
    now = QDateTime(QDate(2026, 1, 2), QTime(9, 0));
    EXPECT_TRUE(td->CashVatThisYear());
    EXPECT_EQ(Db().Select("SELECT ANO, ADESAO, ASKED FROM RIC WHERE ANO = 2026"),
              (QList<QVariantList>{{2026, 1, 0}}));
    // Asking again for a year that has its row must not add a second one, so the count stays at
    // one row for 2025 and one for 2026.
    td->EnsureCashVatYear();
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM RIC").toInt(), 2);
}

TEST_F(TDCore, EntityAccountsFollowItsRoles)
{
    // Records what the main data module asks of the ledger.
    struct Accounts : TDAccountServices
    {
        QStringList calls;
        QList<Account> AccountsOf(const QString &entity) override
        {
            calls << "of " + entity;
            // One account lies outside the roles set below (BA), and one has the right type but
            // not the entity's currency (FO in USD).
            return {{"CL", "EUR"}, {"BA", "EUR"}, {"FO", "USD"}};
        }
        void DeleteIfEmpty(const QString &e, const QString &t, const QString &m) override
        {
            calls << "delete " + e + " " + t + " " + m;
        }
        void Select(const QString &e, const QString &t, const QString &m) override
        {
            calls << "select " + e + " " + t + " " + m;
        }
        Balance SelectedBalance(const QString &, const QString &, const QString &) override { return {}; }
        QString AccountTypeName(const QString &) override { return {}; }
    } accounts;
    QStringList &calls = accounts.calls;
    td->SetAccountServices(&accounts);
    const int id = AddEntity("Com papeis");
    TSqlTable &ent = td->EntTable();
    ent.Edit();
    // Roles are stored as bracketed account types, one after the other.
    ent.FieldByName("ROLES")->SetAsString("[CL][FO]");
    ent.Post();
    td->SyncEntityAccounts();
    const QString e = "ENT" + QString::number(id);
    // BA is not among the roles, so its account is offered for deletion in the account's own
    // currency. Each role is then selected in the entity's currency, EUR. The FO account in USD is
    // left alone because its type is still a role.
    EXPECT_EQ(calls, (QStringList{"of " + e, "delete " + e + " BA EUR", "select " + e + " CL EUR", "select " + e + " FO EUR"}));

    // A currency that is not a code stops it.
    calls.clear();
    ent.Edit();
    ent.FieldByName("Moeda")->SetAsString("EU");
    // The row is still being edited, so the unsaved "EU" is what gets checked. The check comes
    // before the first call to the ledger: not even AccountsOf is asked.
    td->SyncEntityAccounts();
    EXPECT_TRUE(calls.isEmpty());
    ent.Cancel();
    // The recorder is a local object and td holds a pointer to it, so it must be taken out before
    // the function ends.
    td->SetAccountServices(nullptr);
}

} // namespace
} // namespace tolmar::test

// Stored texts shown on the pages: markup and line breaks escaped, a plain text as it is.
TEST(TDHtmlText, EscapesMarkupAndBreaksOnly)
{
    // A "\r\n" pair makes one break, and a lone "\r" or "\n" makes one each, so "a\nb\rc" ends up
    // with two.
    const struct
    {
        const char *text;
        const char *html;
    } cases[] = {
        {"Entidade 12, Lda", "Entidade 12, Lda"},
        {"", ""},
        {"A & B", "A &amp; B"},
        {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
        {"\"q\"", "&quot;q&quot;"},
        {"a\r\nb", "a<br>b"},
        {"a\nb\rc", "a<br>b<br>c"},
        {"São João", "São João"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tolmar::HtmlText(QString::fromUtf8(c.text)), QString::fromUtf8(c.html)) << c.text;
}
