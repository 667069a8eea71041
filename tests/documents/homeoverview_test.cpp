/*
 * Checks the HTML of two pages, the entity card and the home page, and what a click on a home page
 * link asks for. The fixtures fill the company's tables mostly with SQL; the card is then asked
 * from the TC by an object name such as "ENT5" with the question "oview", and the home page comes
 * from HomePage at a fixed moment. Most expectations are exact pieces of markup, so a change of
 * colour, spacing or line break in a page shows up here. Tests that log in the restricted user do
 * so last, since the session stays restricted afterwards.
 */
#include "homepage.h"
#include "ktcore.h"
#include "ktdates.h"
#include "ktnumbers.h"
#include "ktstrings.h"
#include "sessionfixture.h"

using namespace tolmar;
using namespace tolmar::test;

namespace {

// An amount from decimal text with a point, such as "1234.50", so no double is involved.
Currency M(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

// A company session with a full entity card and its accounts.
class EntityOverviewTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The TC exists before the entity handler is registered, and both before a test asks for a
        // page.
        tc = std::make_unique<TC>();
        RegisterEntityClassHandler();
        // The ampersand and the quotes have to be escaped in the page but come back unchanged as
        // the object's name.
        id = AddEntity("Sousa & Filhos \"SF\"");
        // The carriage return in the address must become a line break, while the link in Obs must
        // appear as text and not as a link.
        Db().Exec("UPDATE ENT SET Contacto = 'Ana', Morada = 'Rua A 1\rPiso 2', Zipcode = '4000-001 Porto', "
                  "Homepage = 'sousa.pt', Obs = 'Ver <a href=\"shell:x\">aqui</a>' WHERE Serie = ?",
                  {id});
        Db().Exec("INSERT INTO entemails (Parent, Descr, Email) VALUES (?, 'Geral', 'geral@sousa.pt')", {id});
        // TelStr has one zero less than the separate parts. This shows which is used where: the
        // dial link takes TelStr, the visible text is put together from Pais, Zona and Telefone.
        Db().Exec("INSERT INTO entphones (Parent, Descr, Pais, Zona, Telefone, TelStr) VALUES (?, 'Loja', 351, 22, "
                  "2000000, '+35122200000')",
                  {id});
        // The rows were written behind the back of the entity table, so it has to be read again
        // before a page is built.
        td->EntTable().Refresh();
    }
    void TearDown() override
    {
        // Released in the reverse order of SetUp, before the base takes the session down.
        tc.reset();
        SessionTest::TearDown();
    }
    QString Ent() const { return "ENT" + QString::number(id); }
    QString Page() { return tc->DOBJString(Ent(), "oview"); }
    // AddMovement is given no account; it books to the one chosen by Select, so the two calls
    // belong together. The value date decides whether the amount already counts as available.
    void Move(const QString &type, const QString &currency, const char *debit, const char *credit,
              QDate valueDate = QDate(2025, 3, 1))
    {
        session->Accounts().Select(Ent(), type, currency);
        session->Accounts().AddMovement("mov", QString(), QDate(2025, 3, 1), valueDate, M(debit), M(credit));
    }

    std::unique_ptr<TC> tc;
    int id = 0;
};

TEST_F(EntityOverviewTest, FullCardWithAccountsLinksAndEscapedTexts)
{
    Move("CL", "EUR", "1234.50", "0");
    Move("CL", "EUR", "200", "0", QDate(2025, 4, 1)); // held until April
    // The client account now has 1234.50 + 200 = 1.434,50 as balance but 1.234,50 available, as
    // the 200 is not yet due. The supplier account has 0 - 10 = -10,00 in both columns, shown in
    // red.
    Move("FO", "USD", "0", "10");
    const QString n = QString::number(id);
    const QString blue = "<table width=\"100%\" cellspacing=\"2\" cellpadding=\"2\" align=\"center\" style=\"border: 1 solid #5971CE\">";
    // %1 takes the attributes of the cell and %2 its title; both are filled in by one call.
    const QString head = "<td %1 align=\"center\" valign=\"bottom\" bgcolor=\"#5971CE\"><font color=\"#FFFFFF\">%2</font></td>";
    const QString name = "Sousa &amp; Filhos &quot;SF&quot;";
    // The page in order: head with its edit entries, title, contact and accounts on the left, ways
    // of contact and remarks on the right. Account rows alternate between white and #EAEAEA.
    const QStringList expected = {
        "<html><head>",
        "<meta http-equiv=\"edit\" name=\"Editar ficha\">",
        "<meta http-equiv=\"edit\" name=\"Contas Correntes\" content=\"!=CCO,dobj=ENT" + n + "\">",
        "<meta http-equiv=\"formtitle\" content=\"" + name + "\">",
        "</head>",
        "<body>",
        "<p><font face=\"Verdana\" size=\"6\"><strong>" + name,
        "</strong></font></p>",
        "<table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"3\"><tr>",
        "<td width=\"50%\" valign=\"top\">",
        blue, "<tr>",
        "<td valign=\"top\"  bgcolor=\"#FFFFFF\"><b><font face=\"Verdana\" size=\"1\">Contacto:</font></b><br>Ana<br><br>"
        "<b><font face=\"Verdana\" size=\"1\">Morada:</font></b><br>Rua A 1<br>Piso 2<br>4000-001 Porto<br>Portugal<br><br></td>",
        "</tr>", "</table><br>",
        blue, "<tr>", head.arg("width=30%", "Contas"), head.arg("width=35% align=\"right\" nowrap", "Saldo"),
        head.arg("width=35% align=\"right\" nowrap", "Disponivel"), "</tr>",
        "<tr>",
        "<td valign=\"top\"  bgcolor=\"#FFFFFF\"><a href=\"!=CCO,dobj=ENT" + n + ",account=CL|EUR\">Cliente</a></td>",
        "<td valign=\"top\"  bgcolor=\"#FFFFFF\"><font color=\"#00AA00\">1.434,50 EUR</td>",
        "<td valign=\"top\"  bgcolor=\"#FFFFFF\"><font color=\"#00AA00\">1.234,50 EUR</td>",
        "</tr>", "<tr>",
        "<td valign=\"top\"  bgcolor=\"#EAEAEA\"><a href=\"!=CCO,dobj=ENT" + n + ",account=FO|USD\">Fornecedor</a></td>",
        "<td valign=\"top\"  bgcolor=\"#EAEAEA\"><font color=\"#AA0000\">-10,00 USD</td>",
        "<td valign=\"top\"  bgcolor=\"#EAEAEA\"><font color=\"#AA0000\">-10,00 USD</td>",
        "</tr>", "</table><br>",
        "</td>",
        "<td width=\"50%\" valign=\"top\">",
        blue, "<tr>", head.arg("width=100%", "Contactos"), "</tr>", "<tr>",
        "<td valign=\"top\"  bgcolor=\"#FFFFFF\"><b><font face=\"Verdana\" size=\"1\">Página de Internet</font></b><br>"
        "<a href=\"http://sousa.pt\">sousa.pt</a><br><br>"
        "<b><font face=\"Verdana\" size=\"1\">Email(s)</font></b><br>Geral: <a href=\"mailto:geral@sousa.pt\">geral@sousa.pt</a><br><br><br>"
        "<b><font face=\"Verdana\" size=\"1\">Telefones</font></b><br>Loja: <a href=\"dial:+35122200000\">(+351) 22 2000000</a><br><br><br></td>",
        "</tr>", "</table><br>",
        blue, "<tr>", head.arg("width=100%", "Observações"), "</tr>", "<tr>",
        "<td valign=\"top\"  bgcolor=\"#FFFFFF\">Ver &lt;a href=&quot;shell:x&quot;&gt;aqui&lt;/a&gt;</td>",
        "</tr>", "</table><br>",
        "</td></tr></table>"};
    const QStringList page = Page().split('\n');
    EXPECT_EQ(page, expected);
    // Repeats the comparison line by line, so that a failure names the lines that differ. The
    // shorter length limits the loop, as the lists may differ in size.
    for (qsizetype i = 0; i < qMin(page.size(), expected.size()); ++i)
        EXPECT_EQ(page[i], expected[i]) << "line " << i;
    // The name is plain text for any use, so it is not escaped as it is in the page.
    EXPECT_EQ(tc->DOBJName(Ent()), "Sousa & Filhos \"SF\"");
}

TEST_F(EntityOverviewTest, RestrictedUserSeesTheSamePageWithoutAccounts)
{
    Move("CL", "EUR", "5", "0");
    // Taken before the restricted user logs in, as the page to compare with.
    const QString full = Page();
    // Without accounts in the full page, their absence from the restricted one would prove
    // nothing.
    ASSERT_TRUE(full.contains("Disponivel"));
    LogInRestrictedUser();
    const QString restricted = Page();
    EXPECT_FALSE(restricted.contains("Disponivel"));
    // No road to the accounts: neither an account's link nor the page's "Contas Correntes".
    EXPECT_FALSE(restricted.contains("!=CCO"));
    ASSERT_TRUE(full.contains("name=\"Contas Correntes\""));
    // The card itself is the same.
    const QString accountsMeta = full.mid(full.indexOf("<meta http-equiv=\"edit\" name=\"Contas Correntes\""));
    // remove changes the string it is called on, hence the copy. accountsMeta runs to the end of
    // the page, so it is cut after its first line break to take out just that one line.
    const QString fullWithoutMeta = QString(full).remove(accountsMeta.left(accountsMeta.indexOf('\n') + 1));
    // The 12 is the length of "</table><br>", so the compared part ends with the contact table,
    // right where the accounts would start.
    EXPECT_TRUE(restricted.startsWith(fullWithoutMeta.left(fullWithoutMeta.indexOf("</table><br>") + 12)));
    // The left column opens after a "<tr>", so this text is first found where the right column
    // begins. From there on both pages must be equal.
    EXPECT_TRUE(restricted.endsWith(full.mid(full.indexOf("</td>\n<td width=\"50%\""))));
}

TEST_F(EntityOverviewTest, ZeroClientBalanceAndAnEntityWithoutAccountsOrContacts)
{
    // Selecting an account without booking anything is enough to have it on the page.
    session->Accounts().Select(Ent(), "CL", "EUR");
    const QString zero = Page();
    // Found twice, as balance and as available amount; zero is shown in the green of positive
    // amounts.
    EXPECT_EQ(zero.count("<font color=\"#00AA00\">0,00 EUR</td>"), 2) << zero;

    const int bare = AddEntity("Nada");
    const QString page = tc->DOBJString("ENT" + QString::number(bare), "oview");
    EXPECT_FALSE(page.contains("Disponivel"));
    EXPECT_FALSE(page.contains("Observações"));
    // Address and postal code are empty but keep their line breaks, and the country is still
    // written.
    EXPECT_TRUE(page.contains("<b><font face=\"Verdana\" size=\"1\">Morada:</font></b><br><br><br>Portugal<br><br>"));
    EXPECT_TRUE(page.endsWith("</td></tr></table>"));
}

TEST_F(EntityOverviewTest, ErrorsBecomeTheRedParagraphOfTheLastStage)
{
    // The entity is not found in the first stage, so the paragraph is the whole answer and no page
    // surrounds it.
    EXPECT_EQ(tc->DOBJString("ENT999", "oview"),
              "<p style=\"color:red; font-size: 13pt;\">Ocorreu um erro ao mostrar a ficha de entidade em <b>HEAD</b>:<br>"
              "Classe: ETDError<br>Mensagem de erro: Entidade nº999 não encontrada.</p>");

    // A later failure keeps what was written before it.
    Db().Exec("ALTER TABLE entphones RENAME TO entphones_gone");
    const QString page = Page();
    EXPECT_TRUE(page.contains("Piso 2"));
    // The error follows directly on the start of the right column: the contact table that was
    // being built is left out as a whole, while the finished parts before it stay.
    EXPECT_TRUE(page.contains("</td>\n<td width=\"50%\" valign=\"top\">\n<p style="));
    EXPECT_TRUE(page.contains("Ocorreu um erro ao mostrar a ficha de entidade em <b>CONTACT2.PHONE</b>:<br>Classe: EDatabaseError"))
        << page;
    Db().Exec("ALTER TABLE entphones_gone RENAME TO entphones");

    // Other questions leave the answer alone; "name" serves any class.
    EXPECT_EQ(tc->DOBJString(Ent(), "defaultaction"), "");
}

// The home page's text over the same company.
class HomePageTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The angle brackets must arrive escaped in the invoice list.
        client = AddEntity("Cliente <Um>");
    }
    // Adds a posted document of the client and answers its key. Saldo is what is still owed and
    // total the full amount, both in moeda; each document gets the next number.
    int Invoice(const QDate &expira, const char *saldo, const QString &tipo = "FT", const QString &moeda = "EUR",
                const char *total = "100")
    {
        Db().Exec("INSERT INTO FAC (Tipo, Data, ANO, Numero, SUFIXO, Entidade, Expira, Saldo, Total, Moeda, MOESALDO, Lancado) "
                  "VALUES (?, '2024-01-01', 2024, ?, 'A', ?, ?, ?, ?, ?, ?, 1)",
                  {tipo, ++number, client, expira.toString("yyyy-MM-dd"), QVariant::fromValue(M(saldo)), QVariant::fromValue(M(total)), moeda, moeda});
        // Has to follow the insert directly, since another insert on the connection would change
        // the answer.
        return Db().SelectValue("SELECT last_insert_rowid()").toInt();
    }
    // Builds a new HomePage each time, so changed rows, settings and users are taken into account.
    // Ages are counted from the fixture's now and not from the clock.
    QString Render() { return HomePage(*td, "Loja Teste").Render(now); }
    QString Eur(Currency c) { return td->FormatAmount("EUR", -1, c); }

    int client = 0;
    int number = 0;
};

TEST_F(HomePageTest, AccountTotalsByKindWithEuroTotals)
{
    Db().Exec("UPDATE MOE SET Cambio = 2 WHERE Serie = 'USD'");
    // Clients in EUR have 100 + 50 = 150, of which 20 is held, leaving 130 available. The 40 USD
    // are 20 EUR at the rate above, so the euro totals are 170 and 150.
    Db().Exec("INSERT INTO CCOSAL (PARENT, TIPO, MOE, SALDO, CATIVO) VALUES "
              "('ENT1', 'CL', 'EUR', 100, 20), ('ENT2', 'CL', 'EUR', 50, 0), ('ENT1', 'CL', 'USD', 40, 0), "
              "('ENT3', 'FO', 'EUR', 0, 0), ('ENT4', 'EM', 'EUR', -30, 0)");
    const QString totals = HomePage(*td, "Loja Teste").AccountTotals();
    const QStringList cells = totals.split('\n');
    // %1 is the background, which changes from row to row, and %2 the text of the cell.
    const QString right = "<td valign=\"top\" width=35% align=\"right\" nowrap bgcolor=\"#%1\">%2</td>";
    // Clients: two currencies, euro totals with USD at 2 per euro.
    EXPECT_TRUE(cells.contains(right.arg("FFFFFF", "150,00 EUR"))) << totals;
    EXPECT_TRUE(cells.contains(right.arg("FFFFFF", "130,00 EUR")));
    EXPECT_TRUE(cells.contains(right.arg("EFEFEF", "40,00 USD")));
    EXPECT_TRUE(cells.contains(right.arg("FFFFFF", "<b>170,00 EUR</b>")));
    EXPECT_TRUE(cells.contains(right.arg("FFFFFF", "<b>150,00 EUR</b>")));
    // Suppliers and staff: the all-zero supplier row is left out; banks: only the zero total.
    EXPECT_TRUE(cells.contains(right.arg("FFFFFF", "-30,00 EUR")));
    // One total line for each group: clients, suppliers with staff, and banks.
    EXPECT_EQ(totals.count("Totais EUR"), 3);
    // The banks have no accounts, so both their balance and their available amount are zero.
    EXPECT_EQ(totals.count("<b>0,00 EUR</b>"), 2);
    EXPECT_EQ(totals.count("Colaborador"), 1);
    EXPECT_EQ(totals.count("Fornecedior"), 0);
    EXPECT_TRUE(totals.contains("<b>Dividas de terceiros</b>"));
}

TEST_F(HomePageTest, DueInvoicesByAgeNewestFirst)
{
    Db().Exec("UPDATE MOE SET Cambio = 2 WHERE Serie = 'USD'");
    const QDate today = now.date();
    // The ages sit on both sides of the limits: 30 days belongs to the first bucket and 31 to the
    // second, 120 to the fourth and 121 to the last.
    const int due0 = Invoice(today, "10");
    const int due30 = Invoice(today.addDays(-30), "20");
    const int due31 = Invoice(today.addDays(-31), "40");
    const int due120 = Invoice(today.addDays(-120), "80");
    const int due121 = Invoice(today.addDays(-121), "160");
    // Owed and total differ on purpose: the page shows the total as 60 USD and what is owed as 50
    // / 2 = 25 EUR.
    const int dollars = Invoice(today.addDays(-61), "50", "FT", "USD", "60");
    Invoice(today.addDays(1), "1000");             // not yet due
    Invoice(today.addDays(-5), "0");               // paid
    Invoice(today.addDays(-5), "1000", "ND");      // only invoices count
    const QString page = Render();

    // Rows from the newest key back to the first.
    QList<qsizetype> at;
    for (int key : {dollars, due121, due120, due31, due30, due0})
        at << page.indexOf("href=\"eFAC" + QString::number(key) + "\"");
    for (qsizetype i = 0; i < at.size(); ++i) {
        // A missing row gives -1 and stops the test before the positions are compared.
        ASSERT_GE(at[i], 0) << i;
        if (i > 0)
            EXPECT_GT(at[i], at[i - 1]);
    }
    // The amount 1000 belongs to no invoice that should be listed, so finding it means that the
    // one due tomorrow or the ND slipped in.
    EXPECT_FALSE(page.contains(td->FormatAmount("EUR", -1, M("1000"))));
    EXPECT_TRUE(page.contains("<a href=\"iExpirou a " + FormatShortDate(today.addDays(-121)) + "\">121</a>"));
    EXPECT_TRUE(page.contains("<a href=\"iExpirou a " + FormatShortDate(today) + "\">0</a>"));
    EXPECT_TRUE(page.contains("<a href=\"eENT" + QString::number(client) + "\">Cliente &lt;Um&gt;</a>"));
    EXPECT_TRUE(page.contains(td->FormatAmountWithCode("USD", M("60"))));
    EXPECT_TRUE(page.contains("<b>" + Eur(M("25")) + "</b>"));

    // Buckets: 0-30 = 10+20, 31-60 = 40, 61-90 = 25 (50 USD), 91-120 = 80, +120 = 160.
    const qsizetype ageing = page.indexOf("+120 dias");
    ASSERT_GE(ageing, 0);
    EXPECT_LT(ageing, page.indexOf("Factura</td>"));
    QString expected;
    for (const char *v : {"30", "40", "25", "80", "160"})
        expected += "<td bgcolor=\"#EFEFEF\" align=\"right\"><b>" + Eur(M(v)) + "</b></td>";
    // The last cell is the sum of the buckets: 30 + 40 + 25 + 80 + 160 = 335.
    expected += "<td bgcolor=\"#DADADA\" align=\"right\"><b>" + Eur(M("335")) + "</b></td>";
    EXPECT_TRUE(page.contains(expected)) << page;
    EXPECT_TRUE(page.contains("<b>" + td->FormatAmountWithCode("EUR", M("335")) + "</b>"));
    EXPECT_TRUE(page.contains("Facturas por regularizar (clientes)"));
    EXPECT_FALSE(page.contains("$$$$$"));
}

TEST_F(HomePageTest, WhatEachUserAndSettingShows)
{
    const QString empty = "<html><head></head><body></body></html>";
    // Nothing due: the totals only.
    QString page = Render();
    EXPECT_TRUE(page.contains("Totais EUR"));
    EXPECT_FALSE(page.contains("Facturas por regularizar"));
    EXPECT_FALSE(page.contains("+120 dias"));

    Invoice(now.date().addDays(-3), "10");
    EXPECT_TRUE(Render().contains("Facturas por regularizar"));
    // This setting takes the invoice list off the page even though an invoice is overdue; the
    // account totals stay.
    Config().WriteBool("fac\\calchme", true);
    page = Render();
    EXPECT_FALSE(page.contains("Facturas por regularizar"));
    EXPECT_TRUE(page.contains("Totais EUR"));

    LogInRestrictedUser();
    // The restricted user gets a valid but empty document, not an error.
    EXPECT_EQ(Render(), empty);
}

// ParseHomeLink works on the text of the link alone, so no session is needed. The rest of the link
// depends on the kind: "eFAC123" gives the bare key 123, "eENT7" becomes a request for the card of
// ENT7, and the "i" is cut off a note. An unknown link gives None and an empty value.
TEST(HomeLinks, WhatAClickAsksFor)
{
    struct Case
    {
        QString href;
        HomeLink::Kind kind;
        QString value;
    };
    const Case cases[] = {{"eFAC123", HomeLink::EditDocument, "123"},
                          {"UPDATE", HomeLink::Rerender, ""},
                          {"eENT7", HomeLink::EntityOverview, "!=oview,id=ENT7"},
                          {"iExpirou a 2024/01/01", HomeLink::Note, "Expirou a 2024/01/01"},
                          {"http://x", HomeLink::None, ""}};
    for (const Case &c : cases) {
        const HomeLink link = ParseHomeLink(c.href);
        EXPECT_EQ(link.kind, c.kind) << c.href;
        EXPECT_EQ(link.value, c.value) << c.href;
    }
}

} // namespace
