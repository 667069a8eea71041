/*
 * Connects edit links for the product catalogue to their modal editors and offers exported grids
 * for opening. Each handler looks up the open company when it runs, not when it is registered, so
 * registration may come before a company is opened and survives a change of company.
 */
#include "productwindows.h"

#include "commatext.h"
#include "econtrol.h"
#include "globals.h"
#include "ktconfig.h"
#include "ktcore.h"
#include "ktdbparentform.h"
#include "ktfiles.h"
#include "prompter.h"
#include "protblform.h"
#include "spreditform.h"
#include "td.h"

#include <QApplication>

namespace tolmar {

namespace {

bool UserIsAdministrator()
{
    // Without a control database the user counts as an ordinary one.
    const TEControl *control = Globals().ControlDB.get();
    return control && control->IsAdmin();
}

template <typename Editor>
void RunEditor(Editor &editor, const QString &link)
{
    // The parameters must be in place before exec(), which blocks until the editor closes.
    ReadLinkParams(link, editor.Params());
    editor.exec();
}

} // namespace

void ReadLinkParams(const QString &link, TKTConfig &params)
{
    for (const QString &item : FromCommaText(link)) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // Splits at the first "=", so "!=edit" gives the name "!" and "a=b=c" gives "a" the value
        // "b=c". Items without "=" or without a name are skipped; only the name is trimmed.
        if (equals > 0)
            params.WriteString(item.left(equals).trimmed(), item.mid(equals + 1));
    }
}

void ExportGridAndOfferToOpen(TKTDBParentForm &page)
{
    const QString path = page.ExportGridToExcel();
    if (!path.isEmpty() && AskYesNo(QStringLiteral("Quer abrir o ficheiro exportado?")))
        ShellOpen(path);
}

void RegisterProductEditors()
{
    RegisterEditHandler(QStringLiteral("SPR"), [](const QString &link) {
        if (TD *td = Globals().MainData) {
            TSPREditForm editor(*td, UserIsAdministrator(), QApplication::activeWindow());
            RunEditor(editor, link);
        }
    });
    RegisterEditHandler(QStringLiteral("PROFAM"), [](const QString &link) {
        if (TD *td = Globals().MainData) {
            TPROFAMEditForm editor(*td, QApplication::activeWindow());
            RunEditor(editor, link);
        }
    });
    // The handler outlives the loop, so it captures the table name by value. The link's items are
    // not used here: the editor needs just the table.
    for (const QString &table : {QStringLiteral("PROTBL"), QStringLiteral("PROMAR")})
        RegisterEditHandler(table, [table](const QString &) {
            if (TD *td = Globals().MainData) {
                TPROTBLForm editor(*td, table, QApplication::activeWindow());
                editor.exec();
            }
        });
}

} // namespace tolmar
