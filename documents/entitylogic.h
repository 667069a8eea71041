#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tolmar {

// What the entity windows decide, apart from the windows: the list's record filter, the roles an
// entity carries, role codes, the links the list sends and the document items it offers.

// Upper case of the letters a to z only: accented letters stay as they are, as the stored
// names were always compared so.
QString AsciiUpper(const QString &text);

// The entity list's filter: the role of the chosen tab and the text of the search edit.
struct EntityFilter
{
    QString role;   // a role code; empty: every role
    QString search; // as typed
};

// The values of an ENT row the filter reads.
struct EntityFilterRow
{
    qint64 serie = 0;
    QString nome;
    QString contacto;
    QString contrib;
    QString roles;
};

// The role filter a tab stands for: its name when it has 2 or 3 characters ("CL"), none for the
// other tabs ("*", the whole list).
QString RoleFilterOfTab(const QString &tabName);

// Whether the list shows the row: its ROLES hold the role code anywhere (a plain substring, so
// "CL" also matches "[CLX]"), and then, unless the search text is blanks only, the upper-cased
// search text occurs in the number, the name or the contact person, or the text without blanks
// occurs in the tax number without blanks.
bool EntityAccepted(const EntityFilter &filter, const EntityFilterRow &row);

// The same rule as a condition on ENT for the list's dataset, with its bound values; an empty
// condition when every row is accepted. SQLite's upper() changes only ASCII letters, as the rule
// wants.
struct EntityFilterSql
{
    QString where;
    QVariantList params;
};
EntityFilterSql EntityFilterCondition(const EntityFilter &filter);

// The role check boxes of the entity editor.
struct EntityRoleFlags
{
    bool client = false;   // [CL]
    bool supplier = false; // [FO]
    bool bank = false;     // [BA]
};
EntityRoleFlags ReadRoleFlags(const QString &roles);

// The ROLES an entity gets when saved in the editor: [CL], [FO] and [BA] as checked, in that
// order, followed by every other role it carried (staff, user roles), which the editor does not
// show and must not lose.
QString ComposeRoles(const QString &currentRoles, const EntityRoleFlags &flags);

// A role code as stored: three letters or digits, upper-cased (letters a to z only); empty when
// the text is not such a code.
QString NormalizeRoleCode(const QString &text);

// The errors of the role dialog's fields; empty texts where the field is right.
struct RoleFieldErrors
{
    QString code;
    QString name;
    bool Any() const { return !code.isEmpty() || !name.isEmpty(); }
};
RoleFieldErrors ValidateRoleFields(const QString &code, const QString &name);
extern const char *const kRoleFieldsInError;
extern const char *const kRoleNotEditable;
// The message of a new role that could not be stored.
QString RoleSaveFailureText(const QString &exceptionClass, const QString &message);

// The links the entity list sends: each item in double quotes, items separated by commas.
QString QuotedLink(const QStringList &items);
QString EntityCurrentAccountLink(qint64 serie);
QString EntityDocumentsLink(qint64 serie);
QString EntityOverviewLink(qint64 serie);
QString EntitySupplierDocumentsLink(qint64 serie);

// One item of the list's new-document drop-down.
struct EntityDocumentItem
{
    QString type;         // the document type TD.CreateDocument takes
    QString caption;
    bool separatorBefore;
    bool needsValues;     // hidden from a user who does not see values
};
const QList<EntityDocumentItem> &EntityDocumentItems();
bool DocumentItemVisible(const EntityDocumentItem &item, bool userSeesValues);

} // namespace tolmar
