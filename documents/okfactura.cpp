/*
 * Builds the HTML question shown before a document is posted. ConfirmSummaryOf turns the current
 * row into display texts, and BuildConfirmHtmlLines puts those texts into markup without touching
 * the database. CheckConfirmMode stands apart: the caller runs it before asking for the summary.
 * Keeping the lines as a list lets one caller join them for a viewer and another convert them one
 * by one to plain text.
 */
#include "okfactura.h"

#include "field.h"
#include "fieldtext.h"
#include "sqltable.h"
#include "td.h"

namespace tolmar {

namespace {

QString Html(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// Reads the row the cursor is on and does not move it. The number and the cash VAT flag come from
// the caller, not from the row.
ConfirmSummary ConfirmSummaryOf(TD &td, const TDataSet &fac, int number, bool cashVat)
{
    const auto field = [&fac](const char *name) { return fac.FieldByName(QString::fromLatin1(name)); };
    const QString tipo = field("Tipo")->AsString();
    const QString moeda = field("Moeda")->AsString();
    ConfirmSummary s;
    s.typeName = td.DocTypeName(tipo);
    s.number = number;
    s.sufixo = field("SUFIXO")->AsString();
    s.cliNome = field("CLINOME")->AsString();
    s.cliMorada = field("CLIMORADA")->AsString();
    s.cliNif = field("CLINIF")->AsString();
    s.data = field("Data")->AsDate();
    s.hasVat = TD::DocTypeHasVat(tipo);
    TField *ivaPerc = field("IvaPerc");
    // Formatted by the field's own data type instead of as money, so the rate carries no currency
    // code; the two amounts below do.
    s.ivaPerc = FieldValueText(ivaPerc->DataType(), ivaPerc->Value());
    s.iva = td.FormatAmountWithCode(moeda, field("Iva")->AsCurrency());
    s.total = td.FormatAmountWithCode(moeda, field("Total")->AsCurrency());
    s.cashVat = cashVat;
    return s;
}

void CheckConfirmMode(const QString &mode)
{
    if (mode != QLatin1String("lancar"))
        throw EOKFacturaMode(QString::fromUtf8("modo inválido (") + mode + QLatin1Char(')'));
}

// Some entries only open or close a tag, and the table spans several of them, so the order
// matters. Data texts go through Html() so that a name such as "A & B <C>" shows as typed.
QStringList BuildConfirmHtmlLines(const ConfirmSummary &s)
{
    QStringList html;
    html << QString::fromUtf8("<p style=\"font-size:11pt; color: #000066\">Confirma lançar ") + Html(s.typeName)
                + QString::fromUtf8(" Nº") + QString::number(s.number) + QLatin1Char(' ') + Html(s.sufixo)
                + QStringLiteral("?<p>");
    html << QStringLiteral("<table width=\"100%\" cellpadding=\"5\" border=\"0\"><tr>");
    html << QStringLiteral("<td width=\"70%\" valign=\"top\"><small>Cliente</small><br>");
    html << QStringLiteral("<b>") + Html(s.cliNome) + QStringLiteral("</b><br>");
    // Escaping comes before the replacement; the other way round the inserted <br> tags would
    // themselves be escaped and show as text. "Rua A\rLisboa" becomes two lines.
    html << Html(s.cliMorada).replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    html << QStringLiteral("<br>NIF: <b>") + Html(s.cliNif) + QStringLiteral("</b>");
    html << QStringLiteral("</td>");
    html << QStringLiteral("<td width=\"30%\" nowrap valign=\"top\" align=\"right\">");
    html << QStringLiteral("Data: <b style=\"color:red\">") + s.data.toString(QStringLiteral("yyyy/MM/dd"))
                + QStringLiteral("</b><br><br>");
    // Types without VAT get no VAT line at all, rather than one showing zero.
    if (s.hasVat)
        html << QStringLiteral("IVA: <b>(") + Html(s.ivaPerc) + QStringLiteral("%)</b> ") + Html(s.iva)
                    + QStringLiteral("<br>");
    html << QStringLiteral("Total: <b>") + Html(s.total) + QStringLiteral("</b>");
    html << QStringLiteral("</td>");
    html << QStringLiteral("</tr></table>");
    if (s.cashVat)
        html << QStringLiteral("<p style=\"color:red; background-color: yellow;\">Documento emitido ao abrigo do "
                               "regime de IVA de caixa</p>");
    html << QString::fromUtf8("<p style=\"color:#aa0000\">Atenção: após lançar não pode alterar nenhum dos dados do "
                              "documento</p>");
    return html;
}

QString BuildConfirmHtml(const ConfirmSummary &summary)
{
    return BuildConfirmHtmlLines(summary).join(QLatin1Char('\n'));
}

} // namespace tolmar
