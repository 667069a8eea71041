/*
 * Writes two Excel workbooks, one with the entities' e-mail addresses and one with the product
 * catalogue. Both exports take the same path: ask for a file, stop if none is given, fill and save
 * the workbook under a wait panel, then offer to open it. The catalogue also needs the family
 * tree, which is walked once to give the full path of each family and to mark those that have
 * sub-families, since only the lowest families are listed for a product.
 */
#include "spreadsheetexports.h"

#include "currency.h"
#include "empresa.h"
#include "ktdialogs.h"
#include "ktfiles.h"
#include "ktwait.h"
#include "ktxls.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "td.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace tolmar {

namespace {

// Walks the tree depth first, one query per family, sharing the three containers through the whole
// recursion. With family 1 "Bebidas" at the root and 2 "Vinhos" below it, paths gets 1 as
// "Bebidas" and 2 as "Bebidas\Vinhos", while ignored gets 0 and 1. A parent is marked as soon as
// it has rows, even if those rows were walked before.
void WalkFamilies(SqlConnection &db, int parent, const QString &prefix, QHash<int, QString> &paths,
                  QHash<int, bool> &ignored, QSet<int> &seen)
{
    const QList<QVariantList> children =
        db.Select(QStringLiteral("SELECT SERIE, NOME FROM PROFAM WHERE PARENT=? ORDER BY SERIE"), {parent});
    if (!children.isEmpty())
        ignored.insert(parent, true);
    for (const QVariantList &c : children) {
        const int key = c.value(0).toInt();
        // A family listed under its own descendants would walk for ever: each is walked once.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QString path = prefix + c.value(1).toString().trimmed();
        paths.insert(key, path);
        WalkFamilies(db, key, path + QLatin1Char('\\'), paths, ignored, seen);
    }
}

// The chosen file with ".xlsx" when the user left it out; "" when cancelled.
QString ChooseWorkbook(const QString &title, bool confirmOverwrite)
{
    QString path = KTSaveFileDialog(title, QStringLiteral("*.xlsx"), QStringLiteral("Ficheiros Excel|*.xlsx"),
                                    confirmOverwrite, QString());
    // The test ignores case, so "Lista.XLSX" is kept as it is and "Lista" becomes "Lista.xlsx". An
    // empty path is left empty, because the callers take it as a cancelled dialog.
    if (!path.isEmpty() && !path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    return path;
}

void OfferToOpen(const QString &path)
{
    if (AskYesNo(QStringLiteral("Quer abrir o ficheiro exportado?\r\r(") + path + QLatin1Char(')')))
        ShellOpen(path);
}

// A wait panel for the length of an export.
class WaitScope
{
public:
    // The destructor stops the panel on the way out of the block, also when writing or saving
    // throws. Copies are forbidden because two of them would stop the same panel id twice.
    explicit WaitScope(const QString &title) : m_id(KTWaitStart(title, 0, false)) {}
    ~WaitScope() { KTWaitStop(m_id); }
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

private:
    int m_id;
};

} // namespace

// The walk starts at key 0 with an empty prefix, so root paths have no leading backslash. A family
// whose parents do not lead back to 0 is missing from the result. The caller may pass a null
// ignored when it needs only the paths.
QHash<int, QString> FamilyPaths(TD &td, QHash<int, bool> *ignored)
{
    QHash<int, QString> paths;
    QHash<int, bool> marks;
    QSet<int> seen;
    WalkFamilies(td.Company().Database(), 0, QString(), paths, marks, seen);
    if (ignored)
        *ignored = marks;
    return paths;
}

void WriteEntityEmails(TD &td, TKTXLS &book)
{
    book.NewWorkbook();
    book.WriteString(QStringLiteral("A**"), QStringLiteral("Nome"));
    book.WriteString(QStringLiteral("B**"), QStringLiteral("EMail"));
    book.WriteString(QStringLiteral("C**"), QStringLiteral("Entidade"));
    book.WriteString(QStringLiteral("D**"), QStringLiteral("EntName"));
    book.NextLine();
    SqlConnection &db = td.Company().Database();
    for (const QVariantList &ent :
         db.Select(QStringLiteral("SELECT Serie, Nome, Contacto FROM ENT ORDER BY Serie"))) {
        for (const QVariantList &mail : db.Select(
                 QStringLiteral("SELECT Descr, Email FROM entemails WHERE Parent=? ORDER BY Serie"), {ent.value(0)})) {
            const QString address = mail.value(1).toString();
            // Skipped before any cell is written, so a blank address leaves no empty line in the
            // sheet.
            if (address.trimmed().isEmpty())
                continue;
            // An address without a description takes the entity's contact as its name: Descr ""
            // with Contacto "Compras" gives "Compras". If both are blank the name cell is written
            // empty.
            QString name = mail.value(0).toString().trimmed();
            if (name.isEmpty())
                name = ent.value(2).toString().trimmed();
            book.WriteString(QStringLiteral("A**"), name);
            book.WriteString(QStringLiteral("B**"), address);
            book.WriteNumber(QStringLiteral("C**"), ent.value(0).toDouble());
            book.WriteString(QStringLiteral("D**"), ent.value(1).toString());
            book.NextLine();
        }
    }
}

void WriteProductCatalogue(TD &td, TKTXLS &book)
{
    SqlConnection &db = td.Company().Database();
    book.NewWorkbook();
    book.AddColumn(QStringLiteral("CODE"), QStringLiteral("Código"));
    book.AddColumn(QStringLiteral("MARNOME"), QStringLiteral("Marca"));
    book.AddColumn(QStringLiteral("NOME"), QStringLiteral("Designação"));
    book.AddColumn(QStringLiteral("UN"), QStringLiteral("Unid."));
    book.AddColumn(QStringLiteral("FAMS"), QStringLiteral("Família(s)"));
    // One column per price table, named by its key: table 3 becomes PRECO3, and the product loop
    // below reaches it as "f:PRECO3". The two spellings must be changed together.
    for (const QVariantList &t : db.Select(QStringLiteral("SELECT SERIE, NOME FROM PROTBL ORDER BY SERIE")))
        book.AddColumn(QStringLiteral("PRECO") + t.value(0).toString(), t.value(1).toString().trimmed());
    book.NextLine();
    // Columns A to K, eleven in all, whatever the number of price tables.
    for (char c = 'A'; c <= 'K'; ++c)
        book.AutoWidth(QString(QLatin1Char(c)) + QStringLiteral("1"));

    QHash<int, bool> ignored;
    const QHash<int, QString> paths = FamilyPaths(td, &ignored);
    // FAM holds the family keys in square brackets: "[12][40]" yields 12 and then 40.
    static const QRegularExpression key(QStringLiteral("\\[(\\d+)\\]"));
    // Only the prices of the tables that exist have a column: a price left behind by a deleted
    // table, or typed before the company had any table, has nowhere to go.
    const QList<QVariantList> prices = db.Select(
        QStringLiteral("SELECT P.PRO, P.TBL, P.PRECO FROM PROPRC P JOIN PROTBL T ON T.SERIE = P.TBL "
                       "WHERE P.MOE='EUR' ORDER BY P.PRO, P.TBL"));
    // Grouped by product beforehand, so that the product loop needs no price query of its own. A
    // product without prices gets an empty list there and its price cells are not written.
    QHash<qint64, QList<std::pair<int, Currency>>> pricesOf;
    for (const QVariantList &p : prices)
        pricesOf[p.value(0).toLongLong()].append({p.value(1).toInt(), CurrencyFromSql(p.value(2))});

    // The left join keeps products whose brand is missing or unknown; an inner join would drop
    // them from the catalogue.
    for (const QVariantList &p : db.Select(QStringLiteral(
             "SELECT X.SERIE, X.CODE, X.NOME, M.NOME AS MARNOME, X.UN, X.FAM FROM PRO X "
             "LEFT JOIN PROMAR M ON (M.SERIE=X.MAR) ORDER BY X.NOME"))) {
        book.WriteString(QStringLiteral("f:CODE"), p.value(1).toString());
        book.WriteString(QStringLiteral("f:NOME"), p.value(2).toString());
        book.WriteString(QStringLiteral("f:MARNOME"), p.value(3).toString());
        book.WriteString(QStringLiteral("f:UN"), p.value(4).toString());
        for (const auto &[table, price] : pricesOf.value(p.value(0).toLongLong()))
            book.WriteCurrency(QStringLiteral("f:PRECO") + QString::number(table), price);
        QStringList written;
        QString families;
        for (const QRegularExpressionMatch &m : key.globalMatch(p.value(5).toString())) {
            const int family = m.captured(1).toInt();
            const QString path = paths.value(family);
            // Left out are families with sub-families, keys without a path from the root, and
            // paths already written. If 2 "Vinhos" lies under 1 "Bebidas", a product with "[1][2]"
            // gets "Bebidas\Vinhos; " alone. The comparison is by path, so two families with the
            // same full path appear once.
            if (ignored.value(family) || path.isEmpty() || written.contains(path))
                continue;
            written << path;
            families += path + QStringLiteral("; ");
        }
        book.WriteString(QStringLiteral("f:FAMS"), families);
        book.NextLine();
    }
}

void ExportEntityEmailsToExcel(TD &td)
{
    const QString path = ChooseWorkbook(QStringLiteral("Exportar para Excel"), false);
    if (path.isEmpty())
        return;
    {
        // The inner block ends before the question below, so the wait panel is gone by the time
        // the user has to answer.
        WaitScope wait(QStringLiteral("A exportar..."));
        TKTXLS book;
        WriteEntityEmails(td, book);
        book.SaveToFile(path);
    }
    OfferToOpen(path);
}

void ExportProductsToExcel(TD &td)
{
    const QString path = ChooseWorkbook(QStringLiteral("Exportar Produtos para Excel"), true);
    if (path.isEmpty())
        return;
    {
        WaitScope wait(QStringLiteral("A exportar..."));
        TKTXLS book;
        WriteProductCatalogue(td, book);
        book.SaveToFile(path);
    }
    OfferToOpen(path);
}

} // namespace tolmar
