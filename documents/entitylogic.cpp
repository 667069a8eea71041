/*
 * Holds the entity list's rules as functions of their arguments, with no access to windows or
 * database. The filter exists twice, as a test on one row in EntityAccepted and as SQL in
 * EntityFilterCondition, and the two must change together. Roles are kept as one string of
 * bracketed codes such as "[CL][FO]", which ReadRoleFlags reads and ComposeRoles rebuilds. The
 * remaining functions check role fields, build link texts and describe the document items.
 */
#include "entitylogic.h"

namespace tolmar {

namespace {

// Removes the space character only; tabs and other white space stay.
QString WithoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

bool HasRole(const QString &roles, const char *code)
{
    return roles.contains(QLatin1String(code));
}

} // namespace

// For example, "José" becomes "JOSé".
QString AsciiUpper(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return upper;
}

// Length is the only test, so a longer tab name also means no role filter.
QString RoleFilterOfTab(const QString &tabName)
{
    return tabName.size() == 2 || tabName.size() == 3 ? tabName : QString();
}

bool EntityAccepted(const EntityFilter &filter, const EntityFilterRow &row)
{
    if (!filter.role.isEmpty() && !row.roles.contains(filter.role))
        return false;
    const QString s = AsciiUpper(filter.search);
    // The form without blanks decides whether there is a search at all and is compared with the
    // tax number. The other fields are compared with the text as typed, blanks included: "123 456"
    // finds the tax number 123456789 but not the entity number 123456.
    const QString compact = WithoutBlanks(s);
    if (compact.isEmpty())
        return true;
    return QString::number(row.serie).contains(s) || AsciiUpper(row.nome).contains(s)
        || AsciiUpper(row.contacto).contains(s) || WithoutBlanks(AsciiUpper(row.contrib)).contains(compact);
}

EntityFilterSql EntityFilterCondition(const EntityFilter &filter)
{
    QStringList conditions;
    EntityFilterSql sql;
    if (!filter.role.isEmpty()) {
        // COALESCE treats a missing value as empty text, as the row version does with an empty
        // string.
        conditions << QStringLiteral("instr(COALESCE(ROLES, ''), ?) > 0");
        sql.params << filter.role;
    }
    const QString s = AsciiUpper(filter.search);
    const QString compact = WithoutBlanks(s);
    if (!compact.isEmpty()) {
        // The outer brackets keep the alternatives together when a role condition is joined to
        // them, since AND binds tighter than OR in SQL.
        conditions << QStringLiteral("(instr(CAST(Serie AS TEXT), ?) > 0 OR instr(upper(COALESCE(Nome, '')), ?) > 0"
                                     " OR instr(upper(COALESCE(Contacto, '')), ?) > 0"
                                     " OR instr(replace(upper(COALESCE(Contrib, '')), ' ', ''), ?) > 0)");
        // The order must follow the question marks, after the role if there is one. Role "CL" with
        // search "12 a" binds "CL", "12 A", "12 A", "12 A" and "12A".
        sql.params << s << s << s << compact;
    }
    sql.where = conditions.join(QStringLiteral(" AND "));
    return sql;
}

EntityRoleFlags ReadRoleFlags(const QString &roles)
{
    return {HasRole(roles, "[CL]"), HasRole(roles, "[FO]"), HasRole(roles, "[BA]")};
}

// With only the supplier flag set, "[CL][ST][BA][ST]" becomes "[FO][ST]": the three codes with
// flags come from the flags alone, and the repeated "[ST]" is dropped.
QString ComposeRoles(const QString &currentRoles, const EntityRoleFlags &flags)
{
    QString roles;
    if (flags.client)
        roles += QStringLiteral("[CL]");
    if (flags.supplier)
        roles += QStringLiteral("[FO]");
    if (flags.bank)
        roles += QStringLiteral("[BA]");
    // The other bracketed codes, in the order the entity had them, each once.
    int from = 0;
    while ((from = currentRoles.indexOf(QLatin1Char('['), from)) >= 0) {
        const int end = currentRoles.indexOf(QLatin1Char(']'), from);
        // An opening bracket that is never closed ends the scan, and the rest of the text is not
        // carried over.
        if (end < 0)
            break;
        const QString role = currentRoles.mid(from, end - from + 1);
        // Moved on before the test below, so that a skipped code cannot be read again for ever.
        from = end + 1;
        if (role == QLatin1String("[CL]") || role == QLatin1String("[FO]") || role == QLatin1String("[BA]")
            || role.size() <= 2 || roles.contains(role))
            continue;
        roles += role;
    }
    return roles;
}

// Nothing is trimmed: "a1b" gives "A1B", while "a1 " and a code with an accented letter give an
// empty result.
QString NormalizeRoleCode(const QString &text)
{
    if (text.size() != 3)
        return QString();
    const QString code = AsciiUpper(text);
    for (const QChar c : code) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        if (!digit && !letter)
            return QString();
    }
    return code;
}

const char *const kRoleFieldsInError = "Tem erros nos campos, corrija-os para poder continuar.";
const char *const kRoleNotEditable = "Não pode alterar o tipo escolhido.";

// Both fields are checked on each call, so both errors can be shown together.
RoleFieldErrors ValidateRoleFields(const QString &code, const QString &name)
{
    RoleFieldErrors errors;
    if (NormalizeRoleCode(code).isEmpty())
        errors.code = QStringLiteral("O Código tem de ter 3 caracteres e têm de ser letras ou números");
    if (name.isEmpty())
        errors.name = QStringLiteral("A descrição não pode estar vazia");
    return errors;
}

QString RoleSaveFailureText(const QString &exceptionClass, const QString &message)
{
    return QStringLiteral("Ocorreu um erro ao gravar. Certifique-se que o código não está duplicado.\r")
        + exceptionClass + QLatin1Char('\r') + message;
}

// Quotes inside an item are not escaped, so items must not contain any. Entity 12 gives
// "!=CCO","dobj=ENT12" for its current account.
QString QuotedLink(const QStringList &items)
{
    QStringList quoted;
    for (const QString &item : items)
        quoted << QLatin1Char('"') + item + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}

QString EntityCurrentAccountLink(qint64 serie)
{
    return QuotedLink({QStringLiteral("!=CCO"), QStringLiteral("dobj=ENT") + QString::number(serie)});
}

QString EntityDocumentsLink(qint64 serie)
{
    return QuotedLink({QStringLiteral("!=FAC"), QStringLiteral("ENT=") + QString::number(serie)});
}

// Unlike the other links, this one is a single unquoted text: !=oview,id=ENT12 for entity 12.
QString EntityOverviewLink(qint64 serie)
{
    return QStringLiteral("!=oview,id=ENT") + QString::number(serie);
}

QString EntitySupplierDocumentsLink(qint64 serie)
{
    return QuotedLink({QStringLiteral("!=FFO"), QStringLiteral("ent=") + QString::number(serie)});
}

// The list is built on the first call and shared from then on, so the returned reference stays
// valid. After type and caption, the flags are separatorBefore and needsValues, in that order.
const QList<EntityDocumentItem> &EntityDocumentItems()
{
    static const QList<EntityDocumentItem> items{
        {QStringLiteral("FT"), QStringLiteral("FT - Fatura"), false, true},
        {QStringLiteral("RC"), QStringLiteral("RC - Recibo"), true, true},
        {QStringLiteral("VD"), QStringLiteral("VD - Fatura/Recibo"), true, true},
        {QStringLiteral("ND"), QStringLiteral("ND - Nota de Débito"), true, true},
        {QStringLiteral("NC"), QStringLiteral("NC - Nota de Crédito"), false, true},
        {QStringLiteral("GR"), QStringLiteral("GR - Guia de Remessa"), true, true},
        {QStringLiteral("GT"), QStringLiteral("GT - Guia de Transporte"), false, false},
        {QStringLiteral("PL"), QStringLiteral("PL - \"Packing List\""), false, true},
        {QStringLiteral("FP"), QStringLiteral("FP - Fatura Proforma"), true, true},
    };
    return items;
}

bool DocumentItemVisible(const EntityDocumentItem &item, bool userSeesValues)
{
    return userSeesValues || !item.needsValues;
}

} // namespace tolmar
