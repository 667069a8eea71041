/*
 * Builds the home page as one HTML string and reads back the links written in it. Render checks
 * the user's right to see values, then joins the account totals and, when they are wanted, the due
 * invoices. Both parts query the company database through TD and turn amounts into euros for their
 * totals, while single rows keep their own currency. The href values written by DueInvoices are
 * small commands, and ParseHomeLink must know the same prefixes, so the two change together.
 */
#include "homepage.h"

#include "globals.h"
#include "econtrol.h"
#include "kthtmltable.h"
#include "ktconfig.h"
#include "ktdates.h"
#include "ktnumbers.h"
#include "sqlconnection.h"
#include "td.h"

#include <QSqlQuery>
#include <QVariant>

#include <array>

namespace tolmar {

namespace {

// Puts the text in as markup without escaping it, so text that comes from data has to pass through
// HtmlText first.
QString Bold(const QString &text)
{
    return QStringLiteral("<b>") + text + QStringLiteral("</b>");
}

} // namespace

QString HomePage::Render(const QDateTime &now)
{
    // The result is not read again, but a named variable keeps it alive until the page is
    // finished, through the conversions done by the calls below.
    const auto currencies = m_td.CacheCurrencies();
    QString html = QStringLiteral("<html><head></head><body>");
    // Without a control database nobody counts as allowed to see values, and the page stays an
    // empty body.
    if (Globals().ControlDB && Globals().ControlDB->SeesValues()) {
        html += AccountTotals();
        if (!m_td.CompanyConfig().ReadBool(QStringLiteral("fac\\calchme")))
            html += DueInvoices(now);
    }
    return html + QStringLiteral("</body>") + QStringLiteral("</html>");
}

// Puts three finished tables side by side as the cells of one outer row. The cells hold HTML and
// must not be escaped.
QString HomePage::AccountTotals()
{
    TKTHtmlTable outer(MainTableGrey());
    // The titles stand in the same order as the three AddCell calls below; moving one means moving
    // the other.
    for (const char *title : {"Dividas de terceiros", "Dividas a terceiros", "Bancos"})
        outer.AddColumn(QStringLiteral("width=33%"), QString(), QString::fromUtf8(title));
    outer.BeginTable(true);
    outer.BeginRow();
    outer.AddCell(KindTotals(QStringLiteral("TIPO='CL'")));
    // Two account types share this column. KindTotals groups by TIPO, so they get separate rows
    // but one common total.
    outer.AddCell(KindTotals(QStringLiteral("(TIPO='FO' OR TIPO='EM')")));
    outer.AddCell(KindTotals(QStringLiteral("TIPO='BA'")));
    outer.EndRow();
    return outer.EndTable();
}

// Gives one row for each type and currency that has something to show, then a line of euro totals.
QString HomePage::KindTotals(const QString &condition)
{
    TKTHtmlTable table(MainTablePlain());
    table.AddColumn(QStringLiteral("width=30%"), QString(), QStringLiteral("Tipo"));
    const QString amountAttrs = QStringLiteral("width=35% align=\"right\" nowrap");
    table.AddColumn(amountAttrs, amountAttrs, QStringLiteral("Saldo"));
    table.AddColumn(amountAttrs, amountAttrs, QStringLiteral("Disponivel"));
    table.BeginTable(true);
    Currency totalSaldo, totalAvailable;
    // The condition is one of three fixed texts of this unit, never data.
    QSqlQuery q = m_td.DB().Exec(QStringLiteral("SELECT TIPO, MOE, SUM(SALDO) AS XSALDO, SUM(CATIVO) AS XCATIVO FROM CCOSAL "
                                                "WHERE ")
                                     + condition + QStringLiteral(" GROUP BY TIPO, MOE"));
    TDAccountServices *accounts = m_td.AccountServices();
    while (q.next()) {
        const QString type = q.value(0).toString();
        const QString currency = q.value(1).toString();
        const Currency saldo = CurrencyFromSql(q.value(2));
        const Currency cativo = CurrencyFromSql(q.value(3));
        // Both sums must be zero for a row to drop out. With a SALDO of 0 and a CATIVO of 50 it
        // stays, showing -50 as available.
        if (saldo.isZero() && cativo.isZero())
            continue;
        table.BeginRow();
        // Without the account service the bare type code is shown instead of its name.
        table.AddCell(HtmlText(accounts ? accounts->AccountTypeName(type) : type));
        table.AddCell(HtmlText(FormatAmountUnit(currency, saldo, true)));
        table.AddCell(HtmlText(FormatAmountUnit(currency, saldo - cativo, true)));
        table.EndRow();
        // Rows can be in different currencies, so each amount is converted before it is added. A
        // row of 100 EUR with 30 CATIVO adds 100 to the first total and 70 to the second.
        totalSaldo += m_td.ToEuro(currency, saldo);
        totalAvailable += m_td.ToEuro(currency, saldo - cativo);
    }
    // Written even when the query gave no rows, so the table then shows zero totals.
    table.BeginRow();
    table.AddCell(QStringLiteral("<b><p align=\"right\"><i>Totais EUR</i></p></b>"));
    table.AddCell(Bold(FormatAmountUnit(QStringLiteral("EUR"), totalSaldo, true)));
    table.AddCell(Bold(FormatAmountUnit(QStringLiteral("EUR"), totalAvailable, true)));
    table.EndRow();
    return table.EndTable();
}

// Collects the page part as a list of lines, because the ageing table stands above the invoices
// but its sums are known only after the loop. An invoice that expires today is already included,
// with 0 days late.
QString HomePage::DueInvoices(const QDateTime &now)
{
    const QDate today = now.date();
    // The viewer ignores the nowrap attribute: the style keeps amounts and days on one line.
    const QString nowrap = QStringLiteral(" nowrap style=\"white-space:nowrap\"");
    // Ordered by key and walked from the end, so the newest invoices come first, the same way on
    // every rendering.
    const QList<QVariantList> rows = m_td.DB().Select(
        QStringLiteral("SELECT DISTINCT FAC.Serie, FAC.Entidade, FAC.Tipo, FAC.Numero, FAC.SUFIXO, FAC.Expira, FAC.Saldo, "
                       "FAC.Moeda, FAC.MOESALDO, FAC.Total, ENT.Nome FROM FAC JOIN ENT ON ENT.Serie = FAC.Entidade "
                       "WHERE FAC.Expira <= ? AND FAC.Saldo > 0 AND FAC.Tipo = 'FT' ORDER BY FAC.Serie"),
        {today.toString(QStringLiteral("yyyy-MM-dd"))});
    // With nothing due, the heading and the ageing table are left out too.
    if (rows.isEmpty())
        return QString();

    const QString eur = QStringLiteral("EUR");
    QStringList lines;
    // The second entry, "$$$$$", holds the place of the ageing table, which is written over index
    // 1 at the end. A line added before it would shift that index.
    lines << QStringLiteral("<p align=\"center\"><strong>") + HtmlText(m_companyName)
            + QStringLiteral("<br><font face=\"Arial\" size=\"1\">") + FormatShortDate(today) + QLatin1Char(' ')
            + now.time().toString(QStringLiteral("HH:mm:ss"))
            + QStringLiteral("</font><br><font face=\"Arial\" size=\"2\">Facturas por regularizar (clientes)</font></strong></p>")
          << QStringLiteral("$$$$$")
          << QStringLiteral("<table border=\"0\" width=\"100%\" cellspacing=\"1\">")
          << QStringLiteral("<tr><td bgcolor=\"#DADADA\" width=\"10%\">Factura</td><td bgcolor=\"#DADADA\" width=\"45%\">Entidade</td>"
                            "<td bgcolor=\"#DADADA\" width=\"5%\">Atraso</td><td bgcolor=\"#DADADA\" width=\"20%\">Total</td>"
                            "<td bgcolor=\"#DADADA\" width=\"20%\">Saldo</td><td bgcolor=\"#DADADA\" width=\"20%\">EUR</td></tr>");
    // Euro sums by days late, in the order of the first five ageing headings below.
    std::array<Currency, 5> buckets{};
    Currency total;
    bool shaded = false;
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QVariantList &r = rows.at(i);
        const QDate expira = DateFromSql(r.at(5));
        const qint64 late = expira.daysTo(today);
        // The open balance has its own currency, MOESALDO, which may differ from the invoice's
        // Moeda. This euro value feeds the bucket, the total and the last column.
        const Currency e = m_td.ConvertCurrency(r.at(8).toString(), eur, true, CurrencyFromSql(r.at(6)));
        // The upper limits belong to the lower bucket: 30 days late gives 0, 31 gives 1, 120 gives
        // 3 and 121 gives 4.
        const int bucket = late <= 30 ? 0 : late <= 60 ? 1 : late <= 90 ? 2 : late <= 120 ? 3 : 4;
        buckets[bucket] += e;
        total += e;
        const QString right = QStringLiteral("<td width=\"20%\" align=\"right\"") + nowrap + QStringLiteral(" height=\"22\">");
        // For an invoice with key 12 and entity 7 the links are "eFAC12" and "eENT7". The
        // days-late cell links to a note, "i" followed by the text to show.
        lines << (shaded ? QStringLiteral("<tr bgcolor=\"#EFEFEF\">") : QStringLiteral("<tr>"))
                + QStringLiteral("<td width=\"10%\" align=\"center\" height=\"22\"><a href=\"eFAC") + r.at(0).toString()
                + QStringLiteral("\">") + HtmlText(r.at(3).toString()) + QLatin1Char(' ') + HtmlText(r.at(4).toString())
                + QStringLiteral("</a></td>") + QStringLiteral("<td width=\"20%\" height=\"22\"><a href=\"eENT")
                + r.at(1).toString() + QStringLiteral("\">") + HtmlText(r.at(10).toString()) + QStringLiteral("</a></td>")
                + QStringLiteral("<td width=\"5%\" align=\"center\"") + nowrap + QStringLiteral(" height=\"22\"><a href=\"iExpirou a ")
                + FormatShortDate(expira) + QStringLiteral("\">") + QString::number(late) + QStringLiteral("</a></td>")
                + right + HtmlText(m_td.FormatAmountWithCode(r.at(7).toString(), CurrencyFromSql(r.at(9)))) + QStringLiteral("</td>")
                + right + HtmlText(m_td.FormatAmountWithCode(r.at(8).toString(), CurrencyFromSql(r.at(6)))) + QStringLiteral("</td>")
                + right + Bold(HtmlText(m_td.FormatAmount(eur, -1, e))) + QStringLiteral("</td></tr>");
        shaded = !shaded;
    }
    // The label spans the five columns before EUR, so the sum stands under the euro amounts.
    lines << QStringLiteral("<tr><td bgcolor=\"#DADADA\" width=\"80%\" colspan=\"5\" align=\"right\">Total</td>"
                            "<td bgcolor=\"#DADADA\" width=\"20%\" align=\"right\" nowrap style=\"white-space:nowrap\">")
            + Bold(HtmlText(m_td.FormatAmountWithCode(eur, total))) + QStringLiteral("</td></tr>")
          << QStringLiteral("</table>");

    QString ageing = QStringLiteral("<table border=\"0\" width=\"100%\" cellspacing=\"1\"><tr>");
    for (const char *head : {"0-30d", "31-60d", "61-90d", "91-120d", "+120 dias", "Total"})
        ageing += QStringLiteral("<td bgcolor=\"#DADADA\" width=\"16%\" align=\"right\">") + QString::fromLatin1(head)
            + QStringLiteral("</td>");
    ageing += QStringLiteral("</tr><tr>");
    for (const Currency &amount : buckets)
        ageing += QStringLiteral("<td bgcolor=\"#EFEFEF\" align=\"right\">") + Bold(HtmlText(m_td.FormatAmount(eur, -1, amount)))
            + QStringLiteral("</td>");
    ageing += QStringLiteral("<td bgcolor=\"#DADADA\" align=\"right\">") + Bold(HtmlText(m_td.FormatAmount(eur, -1, total)))
        + QStringLiteral("</td></tr></table>");
    lines[1] = ageing;
    return lines.join(QLatin1Char('\n'));
}

// Tests the longer "eFAC" prefix before the plain "e", which would otherwise take document links
// for entities. Case matters, and a text that fits no form gives None.
HomeLink ParseHomeLink(const QString &href)
{
    if (href.startsWith(QLatin1String("eFAC")))
        return {HomeLink::EditDocument, href.mid(4)};
    if (href == QLatin1String("UPDATE"))
        return {HomeLink::Rerender, QString()};
    // Drops four characters, the "e" and the three-letter class, and puts ENT back: "eENT7"
    // becomes "!=oview,id=ENT7".
    if (href.startsWith(QLatin1Char('e')))
        return {HomeLink::EntityOverview, QStringLiteral("!=oview,id=ENT") + href.mid(4)};
    if (href.startsWith(QLatin1Char('i')))
        return {HomeLink::Note, href.mid(1)};
    return {};
}

} // namespace tolmar
