/*
 * Works out the texts, filters and choices behind the documents list and document creation, as
 * functions that hold no window state. A type code is looked up by position in a fixed table of
 * tabs and can then feed both the query condition and the title. Entity tabs are plain strings
 * whose leading number is read back later. Deletion takes two steps: one function gives the reason
 * for a refusal, the other reads the posted flag again inside its own transaction.
 */
#include "facformlogic.h"

#include "sqlconnection.h"

namespace tolmar {

const char *const kChooseTheType = "Seleccione o tipo";

namespace {

// Position of the "GT" row in FacTypeTabs, so DocFilterType(9) gives "GT". If rows before it move,
// this number must move with them.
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
    // Division truncates toward zero, so a negative rest is shifted to make whole the floor. For
    // -0.25, whole 0 and rest -0.25 become -1 and 0.75; rounding then brings whole back to 0,
    // which is not above 0.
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
    // An expiry on the 10th read on the 13th gives 3, shown as "3 dias". The validity test above
    // matters because daysTo returns 0 for an invalid date, which would read as "Exp.hoje".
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
    // The "=" is part of the prefix so that entity 1 does not match "12=...". A tab that is found
    // keeps the name it was made with.
    const QString prefix = QString::number(entity) + QLatin1Char('=');
    for (int i = 1; i < tabs.size(); ++i)
        if (tabs.at(i).startsWith(prefix))
            return i;
    // A new tab goes right after "Tudo" and pushes the earlier entities one place on. On an empty
    // list it lands at 0, and 0 is returned.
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
        // A copy, made once on first use, so the changed caption stays out of the list that
        // EntityDocumentItems gives to others.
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
    // "Normal" takes index 0 and unselectable rows are skipped, so an index into the result is not
    // an index into templates.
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
        // The error travels in a fresh answer, which drops the pvpChosen set above. With "Normal"
        // alone this block is skipped and chosen is ignored.
        if (chosen < 0 || chosen >= choices.size())
            return {QString::fromUtf8(kChooseTheType)};
        answer.templateSerie = choices.at(chosen).serie;
        answer.templateChosen = answer.templateSerie > 0;
    }
    return answer;
}

QString DocumentDeleteRefusal(SqlConnection &db, qint64 serie)
{
    const QList<QVariantList> rows =
        db.Select(QStringLiteral("SELECT COALESCE(Lancado, 0) FROM FAC WHERE Serie = ?"), {serie});
    if (rows.isEmpty())
        return QString();
    if (rows.first().value(0).toBool())
        return QStringLiteral("Não pode apagar um documento lançado.\rUm documento lançado só pode ser anulado "
                              "(\"Anular documento\" nas opções do documento).");
    // A link counts from another document's header or from another document's line; the <>
    // conditions leave out links the document has to itself.
    const bool referred =
        db.SelectValue(QStringLiteral("SELECT 1 FROM FAC WHERE DocLink = ? AND Serie <> ? "
                                      "UNION ALL SELECT 1 FROM faclines WHERE DocLink = ? AND Parent <> ? LIMIT 1"),
                       {serie, serie, serie, serie})
            .isValid();
    if (referred)
        return QStringLiteral("Não pode apagar este documento: outros documentos estão ligados a ele.");
    return QString();
}

QString DocumentDeleteQuestion(const QString &typeName)
{
    const QString name = typeName.trimmed().isEmpty() ? QStringLiteral("documento") : typeName.trimmed();
    return QStringLiteral("Confirma apagar o rascunho seleccionado (") + name + QStringLiteral(")?\r"
                                                                                               "As suas linhas também serão apagadas.");
}

void DeleteDraftDocument(SqlConnection &db, qint64 serie)
{
    SqlTransaction transaction(db);
    // Under the write lock: a document posted meanwhile stays.
    const QVariant posted = db.SelectValue(QStringLiteral("SELECT COALESCE(Lancado, 0) FROM FAC WHERE Serie = ?"), {serie});
    // Nothing has been written yet, so leaving without Commit loses nothing. Links from other
    // documents are not tested here; that is the part of DocumentDeleteRefusal.
    if (!posted.isValid() || posted.toBool())
        return;
    // Dependent rows go before their FAC row, and the single Commit makes the four deletions take
    // effect together.
    db.Run(QStringLiteral("DELETE FROM faclines WHERE Parent = ?"), {serie});
    db.Run(QStringLiteral("DELETE FROM FACPAY WHERE PARENT = ?"), {serie});
    db.Run(QStringLiteral("DELETE FROM FACAUDIT WHERE FAC = ?"), {serie});
    db.Run(QStringLiteral("DELETE FROM FAC WHERE Serie = ? AND COALESCE(Lancado, 0) = 0"), {serie});
    transaction.Commit();
}

} // namespace tolmar
