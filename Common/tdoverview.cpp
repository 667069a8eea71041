// The entity overview page and the "ENT" typed-id class handler of the main data module.

#include "td.h"

#include "globals.h"
#include "ktcore.h"
#include "kthtmltable.h"
#include "ktlog2.h"
#include "ktnumbers.h"
#include "sqlconnection.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmar {

QString HtmlText(const QString &text)
{
    // Stored texts may hold markup of their own (an imported note, a name): shown as text, never
    // as links. Line breaks of either kind become "<br>".
    const auto plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&') || c == QLatin1Char('"')
            || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
    if (plain) // most names and amounts: nothing to change
        return text;
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    html.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html;
}

namespace {

// A label over its text, or nothing when there is no text; the text is markup already.
QString LabelledBlock(const QString &label, const QString &html)
{
    if (html.isEmpty())
        return QString();
    return QStringLiteral("<b><font face=\"Verdana\" size=\"1\">") + label + QStringLiteral("</font></b><br>") + html
        + QStringLiteral("<br><br>");
}

QString AccountAmount(const QString &type, const QString &currency, Currency amount)
{
    const QString colour = type == QLatin1String("CL") ? QStringLiteral("<font color=\"#00AA00\">")
                                                       : QStringLiteral("<font color=\"#AA0000\">");
    const QString number = amount.isZero() ? QStringLiteral("0,00") : FormatNumber(2, true, amount);
    return colour + number + QLatin1Char(' ') + HtmlText(currency);
}

// A one-cell table of the overview style.
QString OneCellTable(const QString &title, bool withHeader, const QString &cell)
{
    TKTHtmlTable table(MainTableBlue());
    if (!withHeader)
        table.BeginTable(false);
    table.AddColumn(QStringLiteral("width=100%"), QString(), title);
    if (withHeader)
        table.BeginTable(true);
    table.BeginRow();
    table.AddCell(cell);
    table.EndRow();
    return table.EndTable();
}

} // namespace

QString TD::EntityOverviewHtml(int entity)
{
    const auto currencies = CacheCurrencies();
    const QString number = QString::number(entity);
    const QString typedId = QStringLiteral("ENT") + number;
    QStringList lines;
    QString stage = QStringLiteral("HEAD");
    try {
        QSqlQuery ent = DB().Exec(QStringLiteral("SELECT Nome, Contacto, Morada, Zipcode, CodPais, Homepage, Obs "
                                                 "FROM ENT WHERE Serie = ?"),
                                  {entity});
        if (!ent.next())
            throw ETDError(QStringLiteral("Entidade nº") + number + QStringLiteral(" não encontrada."));
        const auto text = [&ent](const char *column) { return ent.value(QString::fromLatin1(column)).toString(); };
        const QString name = HtmlText(text("Nome"));
        lines << QStringLiteral("<html><head>") << QStringLiteral("<meta http-equiv=\"edit\" name=\"Editar ficha\">");
        // The accounts are values: who may not see them is not offered the way to them.
        if (UserSeesValues())
            lines << QStringLiteral("<meta http-equiv=\"edit\" name=\"Contas Correntes\" content=\"!=CCO,dobj=")
                    + typedId + QStringLiteral("\">");
        lines << QStringLiteral("<meta http-equiv=\"formtitle\" content=\"") + name + QStringLiteral("\">")
              << QStringLiteral("</head>") << QStringLiteral("<body>")
              << QStringLiteral("<p><font face=\"Verdana\" size=\"6\"><strong>") + name
              << QStringLiteral("</strong></font></p>")
              << QStringLiteral("<table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"3\"><tr>")
              << QStringLiteral("<td width=\"50%\" valign=\"top\">");

        stage = QStringLiteral("CONTACT");
        const QString country = LookupField(QStringLiteral("PAI") + text("CodPais"), QStringLiteral("Nome"));
        const QString address = HtmlText(text("Morada")) + QStringLiteral("<br>") + HtmlText(text("Zipcode"))
            + QStringLiteral("<br>") + HtmlText(country);
        lines << OneCellTable(QStringLiteral("Geral"), false,
                              LabelledBlock(QStringLiteral("Contacto:"), HtmlText(text("Contacto")))
                                  + LabelledBlock(QStringLiteral("Morada:"), address));

        stage = QStringLiteral("CCO");
        if (UserSeesValues() && m_accounts) {
            const QList<TDAccountServices::Account> accounts = m_accounts->AccountsOf(typedId);
            if (!accounts.isEmpty()) {
                stage = QStringLiteral("CCO.2");
                TKTHtmlTable table(MainTableBlue());
                table.AddColumn(QStringLiteral("width=30%"), QString(), QStringLiteral("Contas"));
                const QString amountAttrs = QStringLiteral("width=35% align=\"right\" nowrap");
                table.AddColumn(amountAttrs, QString(), QStringLiteral("Saldo"));
                table.AddColumn(amountAttrs, QString(), QStringLiteral("Disponivel"));
                table.BeginTable(true);
                for (const TDAccountServices::Account &account : accounts) {
                    const QString key = account.type + QLatin1Char('|') + account.currency;
                    stage = QStringLiteral("CCO.2.") + key;
                    const TDAccountServices::Balance balance =
                        m_accounts->SelectedBalance(typedId, account.type, account.currency);
                    table.BeginRow();
                    table.AddCell(QStringLiteral("<a href=\"!=CCO,dobj=") + typedId + QStringLiteral(",account=")
                                  + HtmlText(key) + QStringLiteral("\">") + HtmlText(m_accounts->AccountTypeName(account.type))
                                  + QStringLiteral("</a>"));
                    table.AddCell(AccountAmount(account.type, account.currency, balance.saldo));
                    table.AddCell(AccountAmount(account.type, account.currency, balance.saldo - balance.cativo));
                    table.EndRow();
                    stage = QStringLiteral("CCO.2.") + key + QStringLiteral(".OK");
                }
                lines << table.EndTable();
            }
        }

        stage = QStringLiteral("CONTACT2");
        lines << QStringLiteral("</td>") << QStringLiteral("<td width=\"50%\" valign=\"top\">");
        stage = QStringLiteral("CONTACT2.WWW");
        const QString homepage = HtmlText(text("Homepage"));
        QString contacts;
        if (!homepage.isEmpty())
            contacts += LabelledBlock(QStringLiteral("Página de Internet"), QStringLiteral("<a href=\"http://") + homepage
                                                                                  + QStringLiteral("\">") + homepage
                                                                                  + QStringLiteral("</a>"));
        stage = QStringLiteral("CONTACT2.EMAIL");
        QString emails;
        QSqlQuery mail = DB().Exec(QStringLiteral("SELECT Descr, Email FROM entemails WHERE Parent = ? ORDER BY Parent, Serie"),
                                   {entity});
        while (mail.next()) {
            const QString address = HtmlText(mail.value(1).toString());
            emails += HtmlText(mail.value(0).toString()) + QStringLiteral(": <a href=\"mailto:") + address
                + QStringLiteral("\">") + address + QStringLiteral("</a><br>");
        }
        contacts += LabelledBlock(QStringLiteral("Email(s)"), emails);
        stage = QStringLiteral("CONTACT2.PHONE");
        QString phones;
        QSqlQuery phone = DB().Exec(QStringLiteral("SELECT Descr, TelStr, Pais, Zona, Telefone FROM entphones "
                                                   "WHERE Parent = ? ORDER BY Parent, Serie"),
                                    {entity});
        while (phone.next()) {
            phones += HtmlText(phone.value(0).toString()) + QStringLiteral(": <a href=\"dial:")
                + HtmlText(phone.value(1).toString()) + QStringLiteral("\">(+") + HtmlText(phone.value(2).toString())
                + QStringLiteral(") ") + HtmlText(phone.value(3).toString()) + QLatin1Char(' ')
                + HtmlText(phone.value(4).toString()) + QStringLiteral("</a><br>");
        }
        contacts += LabelledBlock(QStringLiteral("Telefones"), phones);
        lines << OneCellTable(QStringLiteral("Contactos"), true, contacts);
        stage = QStringLiteral("CONTACT2.OK");

        stage = QStringLiteral("OBS");
        const QString obs = HtmlText(text("Obs"));
        if (!obs.isEmpty())
            lines << OneCellTable(QStringLiteral("Observações"), true, obs);
        lines << QStringLiteral("</td></tr></table>");
        stage = QStringLiteral("DONE");
    } catch (const std::exception &e) {
        lines << QStringLiteral("<p style=\"color:red; font-size: 13pt;\">Ocorreu um erro ao mostrar a ficha de entidade em <b>")
                + stage + QStringLiteral("</b>:<br>Classe: ") + ExceptionClassName(e)
                + QStringLiteral("<br>Mensagem de erro: ") + HtmlText(ExceptionMessage(e)) + QStringLiteral("</p>");
    }
    return lines.join(QLatin1Char('\n'));
}

void RegisterEntityClassHandler()
{
    RegisterDOBJHandler(QStringLiteral("ENT"), [](const QString &cls, const QString &key, const QString &field,
                                                  QString &result) {
        TD *td = Globals().MainData;
        if (!td)
            return;
        if (field == QLatin1String("name"))
            result = td->DObjName(cls + key);
        else if (field == QLatin1String("oview") && cls == QLatin1String("ENT"))
            result = td->EntityOverviewHtml(key.toInt());
    });
}

} // namespace tolmar
