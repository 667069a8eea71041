#include "facformlogic.h"

namespace tolmar {

const char *const kChooseTheType = "Seleccione o tipo";

namespace {

constexpr int kTransportNotesFilter = 9;

} // namespace

const QList<FacTypeTab> &FacTypeTabs()
{
    static const QList<FacTypeTab> tabs{
        {QStringLiteral("Tudo"), QString()},
        {QStringLiteral("Facturas"), QStringLiteral("FT")},
        {QStringLiteral("Recibos"), QStringLiteral("RC")},
        {QStringLiteral("Vª Dinheiro"), QStringLiteral("VD")},
        {QStringLiteral("Nª Crédito"), QStringLiteral("NC")},
        {QStringLiteral("Nª Débito"), QStringLiteral("ND")},
        {QStringLiteral("Fª Proforma"), QStringLiteral("FP")},
        {QStringLiteral("Guias de Remessa"), QStringLiteral("GR")},
        {QStringLiteral("Packing Lists"), QStringLiteral("PL")},
        {QStringLiteral("Guias de Transporte"), QStringLiteral("GT")},
    };
    return tabs;
}

int EffectiveDocFilter(int docfilter, bool isAdmin)
{
    return isAdmin ? docfilter : kTransportNotesFilter;
}

QString DocFilterType(int docfilter)
{
    const QList<FacTypeTab> &tabs = FacTypeTabs();
    return docfilter >= 0 && docfilter < tabs.size() ? tabs.at(docfilter).type : QString();
}

FacFilterSql FacTypeCondition(const QString &type)
{
    if (type.isEmpty())
        return {};
    return {QStringLiteral("Tipo = ?"), {type}};
}

QString FacNumberText(const QString &numero, const QString &sufixo)
{
    return numero + QLatin1Char(' ') + sufixo;
}

bool BalanceRoundsAboveZero(Currency saldo)
{
    const int64_t raw = saldo.raw();
    int64_t whole = raw / Currency::kScale;
    int64_t rest = raw % Currency::kScale;
    if (rest < 0) {
        rest += Currency::kScale;
        --whole;
    }
    const int64_t half = Currency::kScale / 2;
    if (rest > half || (rest == half && whole % 2 != 0))
        ++whole;
    return whole > 0;
}

QString OverdueText(bool posted, const QString &type, Currency saldo, const QDate &expira, const QDate &today)
{
    if (!posted || type != QLatin1String("FT") || !BalanceRoundsAboveZero(saldo) || !expira.isValid())
        return QString();
    const qint64 days = expira.daysTo(today);
    if (days < 0)
        return QString();
    if (days == 0)
        return QStringLiteral("Exp.hoje");
    if (days == 1)
        return QStringLiteral("1 dia");
    return QString::number(days) + QStringLiteral(" dias");
}

QString FacFilterText(bool entityTab, const QString &tabCaption, const QString &type)
{
    QString text = entityTab ? QStringLiteral("- ") + tabCaption : QString();
    if (!type.isEmpty())
        text += QStringLiteral(" (") + type + QLatin1Char(')');
    return text;
}

int ChooseEntityTab(QStringList &tabs, int entity, const QString &name)
{
    const QString prefix = QString::number(entity) + QLatin1Char('=');
    for (int i = 1; i < tabs.size(); ++i)
        if (tabs.at(i).startsWith(prefix))
            return i;
    tabs.insert(qMin<qsizetype>(1, tabs.size()), prefix + name);
    return qMin<qsizetype>(1, tabs.size() - 1);
}

int EntityOfTab(const QString &tabLine)
{
    return tabLine.section(QLatin1Char('='), 0, 0).toInt();
}

const QList<EntityDocumentItem> &FacDocumentItems()
{
    static const QList<EntityDocumentItem> items = [] {
        QList<EntityDocumentItem> list = EntityDocumentItems();
        // This menu names the proforma the older way.
        for (EntityDocumentItem &item : list)
            if (item.type == QLatin1String("FP"))
                item.caption = QStringLiteral("FP - Factura Proforma");
        return list;
    }();
    return items;
}

QList<NewDocChoice> NewDocChoices(const QList<FacTemplateRow> &templates)
{
    QList<NewDocChoice> choices{{QStringLiteral("Normal"), 0}};
    for (const FacTemplateRow &row : templates) {
        if (!row.selectable)
            continue;
        QString caption = row.nome;
        if (!row.serieFac.isEmpty())
            caption += QStringLiteral(" (") + row.serieFac + QLatin1Char(')');
        choices.append({caption, row.serie});
    }
    return choices;
}

bool NewDocChoiceVisible(const QList<NewDocChoice> &choices)
{
    return choices.size() > 1;
}

NewDocAnswer AnswerNewDoc(const QList<NewDocChoice> &choices, int chosen, int method, bool pvpAllowed)
{
    NewDocAnswer answer;
    answer.pvpChosen = method == 1 && pvpAllowed;
    if (NewDocChoiceVisible(choices)) {
        if (chosen < 0 || chosen >= choices.size())
            return {QString::fromUtf8(kChooseTheType)};
        answer.templateSerie = choices.at(chosen).serie;
        answer.templateChosen = answer.templateSerie > 0;
    }
    return answer;
}

} // namespace tolmar
