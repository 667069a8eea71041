/*
 * Works out what the document editor shows and allows, its header totals, its line columns and its
 * fixed texts, without touching widgets or datasets. Results depend on the arguments, the constant
 * column catalogue and a few helpers for VAT, rounding and dates, so the functions can be called
 * in any order. Inside recalcTotals the order does matter: each amount is built on those before
 * it. Header amounts are rounded by a function the caller supplies, while settled lines go through
 * RoundMoney.
 */
#include "faceditlogic.h"

#include "ktdates.h"
#include "ktnumbers.h"
#include "pvp.h"
#include "td.h"

namespace tolmar {

// The comparison is exact and case-sensitive: "ft" is not "FT".
bool DocTypeIsOneOf(const QString &type, std::initializer_list<const char *> types)
{
    for (const char *t : types)
        if (type == QLatin1String(t))
            return true;
    return false;
}

EditorUiRules computeUiRules(const QString &type, bool isAdmin, bool posted, bool pvp, bool hasAtCode)
{
    const bool open = !posted;
    // A type outside this list still gets an editor with its general fields open, but it can
    // neither be posted nor show the payments toolbar.
    const bool known = DocTypeIsOneOf(type, {"FT", "RC", "VD", "NC", "ND", "FP", "GR", "GT", "PL"});
    EditorUiRules r;
    r.dataEnabled = open;
    r.diasEnabled = open && DocTypeIsOneOf(type, {"FT", "FP"});
    r.pagamentoBancoEnabled = open && DocTypeIsOneOf(type, {"FT", "VD", "FP"});
    r.placesEnabled = open && DocTypeIsOneOf(type, {"FT", "VD", "FP", "GR", "GT"});
    r.guiaRemEnabled = open && DocTypeIsOneOf(type, {"FT", "VD", "FP"});
    r.otherParamsEnabled = open;
    r.reasonCreditVisible = type == QLatin1String("NC");

    // Transport documents give their places through the address panels of their own tab.
    r.transportTabVisible = DocTypeIsOneOf(type, {"GR", "GT"});
    r.placeCombosVisible = !r.transportTabVisible;
    // Closed by posting, unlike the transport times set next, which depend on the tax authority's
    // code alone and so stay open on a posted document.
    r.transportEditable = r.transportTabVisible && open;
    // Once the tax authority has the transport data, its times are fixed.
    r.transportTimesEnabled = !hasAtCode;
    r.paymentsTabVisible = DocTypeIsOneOf(type, {"RC", "VD"});
    r.paymentsToolbarVisible = known && open;
    r.historyTabVisible = isAdmin;

    r.lineToolbarVisible = open;
    // This flag and the next ignore the posted state, because lineToolbarVisible already removes
    // the whole bar then.
    r.introduzirEnabled = !DocTypeIsOneOf(type, {"NC", "ND"});
    r.introduzirFacturaEnabled = DocTypeIsOneOf(type, {"RC", "NC", "ND"});
    r.copyLinesEnabled = open && isAdmin && DocTypeIsOneOf(type, {"FT", "VD", "GR", "GT", "PL", "FP"});
    r.afStocksVisible = DocTypeIsOneOf(type, {"FT", "VD", "GR", "GT"});
    r.afStocksEnabled = open;

    // Receipts carry no discount; VAT-inclusive documents apply none.
    const bool noDiscount = type == QLatin1String("RC") || pvp;
    r.discountPanelVisible = !noDiscount;
    r.descontoPercEnabled = open && !noDiscount;
    r.descontoEnabled = open && !noDiscount;
    r.vatEnabled = open && TD::DocTypeHasVat(type);
    r.encfinEnabled = open;
    r.ispagaVisible = type == QLatin1String("FT");
    r.rcIgnoradoVisible = type == QLatin1String("RC");
    r.subtotalCaption = pvp ? QStringLiteral("SubTotal (IVA incluído)") : QStringLiteral("SubTotal");
    r.postEnabled = known && open;
    return r;
}

// Lines of 100.00 and 50.00 with 10% discount, 2% charges and 23% VAT: parcial 150.00, desconto
// 15.00, incidencia 135.00, encfin 2.70, iva 31.05, total 168.75. The charges are outside the VAT
// base.
HeaderTotals recalcTotals(const HeaderIn &in, const QList<Currency> &lineValues, const CurrencyRounder &round)
{
    HeaderTotals t;
    Currency sum;
    for (const Currency &v : lineValues)
        sum += v;
    t.parcial = round(sum);
    // The percentage applies to the rounded sum, and the fixed amount is ignored as soon as the
    // percentage is not 0.
    t.desconto = in.descontoPerc != 0 ? round(t.parcial * (in.descontoPerc / 100.0)) : round(in.desconto);
    t.incidencia = t.parcial - t.desconto;
    t.encfin = in.encfinPerc != 0 ? round(t.incidencia * (in.encfinPerc / 100.0)) : round(in.encfin);

    Currency vat;
    t.ivaPerc = in.ivaPerc;
    // The rate is forced to 0 whatever the header holds, and clearExemption stays false so the
    // exemption reason is kept.
    if (in.tipoIva == QLatin1String("ISE")) {
        t.ivaPerc = 0;
    } else {
        t.clearExemption = true;
        if (t.ivaPerc == 0) {
            vat = Currency();
        } else if (in.pvp) {
            // The rounded sum goes in as one amount that already contains VAT; the net part
            // replaces the incidencia computed above.
            const TPVPResult line = TPVP::calcLine(QStringLiteral("PVP"), Currency(t.ivaPerc), Currency(), Currency(),
                                                   t.parcial, Currency(1));
            t.incidencia = line.net;
            vat = line.vat;
        } else {
            vat = vatOn(t.incidencia, t.ivaPerc, round);
        }
    }
    t.iva = round(vat);
    // A PVP total is the lines' sum itself, so rounding the net and VAT parts cannot move it by a
    // cent.
    t.total = in.pvp ? t.parcial : t.incidencia + t.iva + t.encfin;
    return t;
}

Currency vatOn(Currency base, double ivaPerc, const CurrencyRounder &round)
{
    // A base of 99.99 at 23% gives 22.9977, rounded to 23.00.
    return round(base * (ivaPerc / 100.0));
}

// The order of the checks decides which message appears when several fail. A zero total passes,
// and so does a discount of exactly 99; 99.5 does not.
QString validateHeader(Currency total, double descontoPerc, double ivaPerc, Currency iva)
{
    if (total < Currency())
        return QStringLiteral("Total inválido");
    if (descontoPerc < 0)
        return QStringLiteral("Desconto inválido (percentagem negativa)");
    if (descontoPerc > 99)
        return QStringLiteral("Desconto inválido");
    if (ivaPerc < 0)
        return QStringLiteral("Taxa de iva inválida");
    if (iva < Currency())
        return QStringLiteral("IVA inválido");
    return QString();
}

QString loadDateTimeText(const QDateTime &now)
{
    return now.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

QString loadDateTimeQuestion(const QDateTime &now)
{
    return QStringLiteral("Deseja definir a data/hora de carga como \"") + loadDateTimeText(now) + QStringLiteral("\"?");
}

const QStringList &lineColumnCatalogue()
{
    // The number before "=" selects the grid cell that is read and drives the filter in
    // buildLineColumns; the text after it is just the heading.
    static const QStringList catalogue{
        QStringLiteral("1=Ref"),         QStringLiteral("2=Vols"),          QStringLiteral("3=Quant"),
        QStringLiteral("4=Designação"),  QStringLiteral("5=Medidas"),       QStringLiteral("6=Tot.Medidas"),
        QStringLiteral("7=UN"),          QStringLiteral("8=Preço Unit."),   QStringLiteral("9=Desc(%)"),
        QStringLiteral("10=Valor")};
    return catalogue;
}

// Type FT gives all ten columns under RORN and 3, 4, 8, 9, 10 under other profiles. Type GT gives
// 1 to 7 under RORN and 3, 4 otherwise.
QList<LineColumn> buildLineColumns(const QString &profile, const QString &type)
{
    QList<LineColumn> columns;
    const bool rorn = profile == QLatin1String("RORN");
    const bool gt = type == QLatin1String("GT");
    for (const QString &entry : lineColumnCatalogue()) {
        const int eq = entry.indexOf(QLatin1Char('='));
        // For "10=Valor" the "=" is at index 2, so the number is 10 and the name starts at index
        // 3.
        const int number = entry.left(eq).toInt();
        // Measures, volumes, references and units belong to the measured-goods profile only; a
        // transport note carries no prices.
        if (!rorn && (number == 1 || number == 2 || number == 5 || number == 6 || number == 7))
            continue;
        if (gt && number >= 8)
            continue;
        columns.append({number, entry.mid(eq + 1)});
    }
    return columns;
}

QString lineColumnWidthKey(const QString &type, int section)
{
    // Built from the section, not the grid column number: type FT, section 3 gives
    // "fac\edit\colunaFT_3".
    return QStringLiteral("fac\\edit\\coluna") + type + QLatin1Char('_') + QString::number(section);
}

SettledLine settleLineFor(const PickedDocument &picked, const QString &docType)
{
    SettledLine line;
    // On a receipt, invoice 12 with suffix A reads "Liquidação, Factura nº 12 A de", then the date
    // and a full stop. A picked type other than FT or ND gets no name before its number.
    if (docType == QLatin1String("RC"))
        line.descricao = QStringLiteral("Liquidação, ");
    if (picked.tipo == QLatin1String("FT"))
        line.descricao += QStringLiteral("Factura nº ");
    else if (picked.tipo == QLatin1String("ND"))
        line.descricao += QStringLiteral("Nota de Débito nº ");
    line.descricao += picked.numero + QLatin1Char(' ') + picked.sufixo + QStringLiteral(" de ")
        + FormatShortDate(picked.data) + QLatin1Char('.');

    // A balance of 123.00 at 23% becomes 100.00 on a credit note and stays 123.00 on a receipt.
    // With a zero rate there is no VAT to take out, so the balance is used whole.
    if (docType != QLatin1String("RC") && !picked.saldo.isZero() && picked.ivaPerc != 0)
        line.valor = RoundMoney(picked.saldo.toLongDouble() / (1.0L + static_cast<long double>(picked.ivaPerc) / 100.0L));
    else
        line.valor = RoundMoney(picked.saldo);
    return line;
}

Currency proposedPayment(Currency total, Currency paid)
{
    // A total of 100.00 with 30.00 paid proposes 70.00; with 120.00 paid it proposes 0, not
    // -20.00.
    return total > paid ? total - paid : Currency();
}

QString replaceQuestion(const QString &find, const QString &replace)
{
    return QStringLiteral("Confirma substituir \"") + find + QStringLiteral("\" por \"") + replace
        + QStringLiteral("\" em TODAS as linhas de descrição do documento?");
}

QString replaceDoneMessage(int count)
{
    return QStringLiteral("Foram efectuadas ") + QString::number(count) + QStringLiteral(" substituições.");
}

} // namespace tolmar
