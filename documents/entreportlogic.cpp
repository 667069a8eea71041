/*
 * Turns the chosen range and order into a parameterised query, and an entity's address and phones
 * into single lines of text. Nothing here reads data or keeps state: the functions work on their
 * arguments alone.
 */
#include "entreportlogic.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolmar {

const char *const kHomeCountry = "054400";

EntReportQuery BuildEntReportQuery(int from, int to, EntReportOrder order)
{
    EntReportQuery query;
    query.sql = QStringLiteral(
        "SELECT D.Serie, D.Nome, D.Contacto, D.Morada, D.Zipcode, D.CodPais, D.Contrib, D.Homepage, D.Email, "
        "D.Moeda, D.Obs, D1.Nome AS NomePais FROM ENT D, pai D1 "
        "WHERE (D1.Serie = D.CodPais) and (D.Serie BETWEEN ? AND ?) ");
    // The fixed SQL ends in a blank, so the chosen ORDER BY can be appended directly.
    switch (order) {
    case EntReportOrder::Nome:
        query.sql += QStringLiteral("ORDER BY D.NOME");
        break;
    case EntReportOrder::PaisNome:
        query.sql += QStringLiteral("ORDER BY D1.NOME,D.NOME");
        break;
    case EntReportOrder::Numero:
        query.sql += QStringLiteral("ORDER BY D.SERIE");
        break;
    }
    // Bound by position to BETWEEN, so the lower number must come first; 50 to 10 would match no
    // row.
    query.params << from << to;
    return query;
}

QString EntMorada2(const QString &morada, const QString &zipcode, const QString &country)
{
    // The address's lines as a list of lines reads them: a last line break ends the last line
    // rather than starting an empty one.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    // Splitting "Rua A\r\nPorto\r\n" gives "Rua A", "Porto" and an empty text, which is dropped.
    // "\r\n" is tried first, so it counts as one break.
    QStringList lines;
    if (!morada.isEmpty()) {
        lines = morada.split(breaks);
        if (lines.last().isEmpty())
            lines.removeLast();
    }
    // Both are added even when empty: "Rua A" without a post code in Portugal gives "Rua A; ;
    // Portugal".
    lines << zipcode << country;
    for (QString &line : lines)
        line = line.trimmed();
    return lines.join(QStringLiteral("; "));
}

QString EntPhonesText(const QList<EntPhone> &phones, bool homeCountry)
{
    QStringList texts;
    for (const EntPhone &phone : phones) {
        QString text = phone.descr + QLatin1Char(' ');
        if (!homeCountry)
            text += QStringLiteral("(+") + phone.pais + QStringLiteral(") ");
        texts << text + phone.zona + QLatin1Char(' ') + phone.telefone;
    }
    return QStringLiteral("Telefone(s): ") + texts.join(QStringLiteral("; "));
}

} // namespace tolmar
