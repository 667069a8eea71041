/*
 * Builds and compares company databases with SQL of its own, beneath the program's code. Drafts go
 * in row by row for the program to post, while a big company comes from multiplying one posted
 * invoice with INSERT ... SELECT, using column lists read from the schema at run time. Copied rows
 * hang on the new FAC keys, directly or through the text 'FAC' followed by the key, so the
 * documents must be inserted first and the balances worked out last. The comparison sorts both
 * sides alike, so storage order does not matter.
 */
#include "benchcompany.h"

#include "ktfiles.h"
#include "rawsqlite.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <stdexcept>

namespace tolmar::bench {

namespace {

QStringList Columns(RawDatabase &db, const QString &table)
{
    QStringList names;
    RawStatement info(db.Handle(), "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    for (bool row = info.Run({table}); row; row = info.Step())
        names << info.Text(0);
    return names;
}

// "INSERT INTO table (columns but the key) SELECT <alias.column or its override> ..." — the head
// of a statement that copies rows of `table` read under `alias`.
QString CopyHead(RawDatabase &db, const QString &table, const QString &key, const QString &alias,
                 const QHash<QString, QString> &overrides)
{
    // The two lists grow in step, so each target column stands at the same position as its source
    // expression.
    QStringList target, source;
    for (const QString &column : Columns(db, table)) {
        // Leaving the key out lets SQLite assign a new one. This test and the override lookup are
        // case-sensitive, so callers must spell names as the schema does: "Serie" for FAC but
        // "SERIE" for FACAUDIT.
        if (column == key)
            continue;
        target << QLatin1Char('"') + column + QLatin1Char('"');
        // An override is raw SQL and may use any alias of the FROM clause that the caller appends.
        // Overriding LINK, for instance, puts 'FAC' || f.Serie where c."LINK" would stand.
        source << overrides.value(column, alias + QStringLiteral(".\"") + column + QLatin1Char('"'));
    }
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + target.join(QStringLiteral(", "))
        + QStringLiteral(") SELECT ") + source.join(QStringLiteral(", "));
}

// An empty or null variant converts to 0, which FillCompany takes as the sign that no row was
// found.
qint64 Int(RawDatabase &db, const QString &sql, const QVariantList &params = {})
{
    return db.Value(sql, params).toLongLong();
}

void Run(RawDatabase &db, const QString &sql, const QVariantList &params)
{
    const QByteArray text = sql.toUtf8();
    RawStatement(db.Handle(), text.constData()).Run(params);
}

} // namespace

void CopyFolder(const QString &from, const QString &to)
{
    if (!CopyFolderTree(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString());
}

QString CompanyDatabasePath(const QString &dataFolder, const QString &code)
{
    // cleanPath removes doubled slashes, so "/tmp/x/" with code "C1" gives "/tmp/x/C1/empresa.db".
    return QDir::cleanPath(dataFolder + QLatin1Char('/') + code + QStringLiteral("/empresa.db"));
}

QList<qint64> WriteDrafts(sqlite3 *db, int count, const QDate &date)
{
    RawStatement client(db, "SELECT MIN(Serie) FROM ENT");
    client.Run();
    const qint64 entity = client.Int(0);
    // The query was not stepped to its end, so without the reset it would hold its read open while
    // the drafts are written. The product loop below runs to its end and needs none.
    client.Reset();
    QList<qint64> products;
    RawStatement product(db, "SELECT SERIE FROM PRO ORDER BY SERIE LIMIT 5");
    for (bool row = product.Run(); row; row = product.Step())
        products << product.Int(0);
    // LIMIT 5 means that only too few products can fail here; products.at(l) below relies on the
    // full five.
    if (products.size() != kLinesPerDocument)
        throw std::runtime_error("the company has no five products");

    // IMMEDIATE takes the write lock at the start instead of at the first insert, and the single
    // transaction spares a commit per draft.
    RawStatement begin(db, "BEGIN IMMEDIATE"), commit(db, "COMMIT");
    // The fixed amounts agree with the lines: five lines of 10 make 50, 23% of it is 11.5, and the
    // total is 61.5. Lancado and Numero are 0, so a draft is not counted by PostedDocuments.
    RawStatement document(db, "INSERT INTO FAC (Tipo, Tipo2, Data, Entidade, Moeda, Parcial, Incidencia, Iva, Total, "
                              "IvaPerc, TIPOIVA, Dias, AFSTOCKS, Lancado, Numero, template) "
                              "VALUES ('FT', 'nac', ?, ?, 'EUR', 50, 50, 11.5, 61.5, 23, 'NOR', 30, 1, 0, 0, 0)");
    RawStatement line(db, "INSERT INTO faclines (Parent, Quant, Prod, Descricao, UN, Precunit, Valor, PRO) "
                          "VALUES (?, 1, ?, ?, 'UN', 10, 10, ?)");
    QList<qint64> keys;
    begin.Run();
    for (int i = 0; i < count; ++i) {
        document.Run({date, entity});
        // Must be read before the lines go in, because each of those inserts changes the last row
        // id.
        const qint64 key = sqlite3_last_insert_rowid(db);
        for (int l = 0; l < kLinesPerDocument; ++l)
            line.Run({key, QStringLiteral("P%1").arg(l + 1), QStringLiteral("Produto %1").arg(l + 1), products.at(l)});
        keys << key;
    }
    commit.Run();
    return keys;
}

int PostedDocuments(const QString &databasePath)
{
    RawDatabase db(databasePath);
    return int(Int(db, QStringLiteral("SELECT COUNT(*) FROM FAC WHERE Lancado = 1")));
}

void FillCompany(const QString &databasePath, int documents)
{
    RawDatabase db(databasePath);
    // The target counts posted documents of every type, though only invoices are added. A company
    // that is already large enough is left untouched.
    const qint64 missing = documents - Int(db, QStringLiteral("SELECT COUNT(*) FROM FAC WHERE Lancado = 1"));
    if (missing <= 0)
        return;
    // The highest number is taken as the model so that the copies can be numbered upwards from it.
    const qint64 model = Int(db, QStringLiteral("SELECT Serie FROM FAC WHERE Tipo = 'FT' AND Lancado = 1 "
                                                "ORDER BY Numero DESC LIMIT 1"));
    if (model == 0)
        throw std::runtime_error("no posted invoice to copy");
    const QString link = QStringLiteral("FAC") + QString::number(model);
    // These marks must be read before anything is inserted: later steps recognise the copies as
    // the rows whose keys lie above them.
    const qint64 lastDocument = Int(db, QStringLiteral("SELECT MAX(Serie) FROM FAC"));
    const qint64 lastMovement = Int(db, QStringLiteral("SELECT IFNULL(MAX(_key), 0) FROM CCO"));
    const qint64 modelMovement = Int(db, QStringLiteral("SELECT _key FROM CCO WHERE LINK = ?"), {link});
    // Having the model beside each copy gives the copy's distance from it, f.Numero - m.Numero.
    // With a model balance of 200 and a debit of 61.5, the second copy gets 200 + 2 * 61.5 = 323.
    const QString copies = QStringLiteral(" FROM FAC f JOIN FAC m ON m.Serie = ") + QString::number(model);
    const QString newOnes = QStringLiteral(" WHERE f.Serie > ") + QString::number(lastDocument);
    const QString newLink = QStringLiteral("'FAC' || f.Serie");

    db.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    // The recursive query counts 1 to `missing` and yields one copy per number: for 3 missing and
    // a model numbered 10, the copies are 11, 12 and 13. The ordering makes keys rise together
    // with numbers.
    Run(db,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) ")
            + CopyHead(db, QStringLiteral("FAC"), QStringLiteral("Serie"), QStringLiteral("m"),
                       {{QStringLiteral("Numero"), QStringLiteral("m.Numero + n.i")}})
            + QStringLiteral(" FROM n JOIN FAC m ON m.Serie = ? ORDER BY n.i"),
        {missing, model});
    // Joins every new document with every line of the model, so each copy receives the full set
    // under its own key.
    Run(db,
        CopyHead(db, QStringLiteral("faclines"), QStringLiteral("Serie"), QStringLiteral("l"),
                 {{QStringLiteral("Parent"), QStringLiteral("f.Serie")}})
            + QStringLiteral(" FROM FAC f JOIN faclines l ON l.Parent = ?") + newOnes
            + QStringLiteral(" ORDER BY f.Serie, l.Serie"),
        {model});
    // Each copy moves the running balance on by the model's amount.
    Run(db,
        CopyHead(db, QStringLiteral("CCO"), QStringLiteral("_key"), QStringLiteral("c"),
                 {{QStringLiteral("LINK"), newLink},
                  {QStringLiteral("SALDO"), QStringLiteral("c.SALDO + (f.Numero - m.Numero) * (c.DEBITO - c.CREDITO)")}})
            + copies + QStringLiteral(" JOIN CCO c ON c.LINK = ?") + newOnes + QStringLiteral(" ORDER BY f.Serie"),
        {link});
    // Needs the CCO copies to be in place, since it takes over their new keys. Only movements
    // above the old mark are matched with the model's CCOCAT row.
    Run(db,
        QStringLiteral("INSERT INTO CCOCAT (PARENT, TIPO, MOE, _key, DT_VALOR, CATIVO) SELECT c.PARENT, c.TIPO, c.MOE, "
                       "c._key, h.DT_VALOR, h.CATIVO FROM CCO c JOIN CCOCAT h ON h._key = ? WHERE c._key > ?"),
        {modelMovement, lastMovement});
    Run(db,
        CopyHead(db, QStringLiteral("STK"), QStringLiteral("_key"), QStringLiteral("s"), {{QStringLiteral("LINK"), newLink}})
            + QStringLiteral(" FROM FAC f JOIN STK s ON s.LINK = ?") + newOnes + QStringLiteral(" ORDER BY f.Serie, s._key"),
        {link});
    Run(db,
        CopyHead(db, QStringLiteral("FACAUDIT"), QStringLiteral("SERIE"), QStringLiteral("a"),
                 {{QStringLiteral("FAC"), QStringLiteral("f.Serie")}})
            + QStringLiteral(" FROM FAC f JOIN FACAUDIT a ON a.FAC = ?") + newOnes
            + QStringLiteral(" ORDER BY f.Serie, a.SERIE"),
        {model});
    // Balances are derived from the finished movements. The copies keep the model's DT, so _key
    // decides which of them is the latest for CCOSAL; STKSAL is the sum of entries less exits. The
    // COMMIT in the same batch makes copies and balances visible together.
    db.Exec(QStringLiteral(
        "UPDATE CCOSAL SET SALDO = (SELECT c.SALDO FROM CCO c WHERE c.PARENT = CCOSAL.PARENT AND c.TIPO = CCOSAL.TIPO "
        "AND c.MOE = CCOSAL.MOE ORDER BY c.DT DESC, c._key DESC LIMIT 1), CATIVO = (SELECT IFNULL(SUM(h.CATIVO), 0) "
        "FROM CCOCAT h WHERE h.PARENT = CCOSAL.PARENT AND h.TIPO = CCOSAL.TIPO AND h.MOE = CCOSAL.MOE);"
        "UPDATE STKSAL SET SALDO = (SELECT IFNULL(SUM(s.ENTRADA), 0) - IFNULL(SUM(s.SAIDA), 0) FROM STK s "
        "WHERE s.PRO = STKSAL.PRO);"
        "COMMIT;"));
}

QStringList DifferentRows(const QString &databasePath, const QString &otherPath)
{
    // The load time the editor asks on the way to posting is a moment of the posting too.
    static const QStringList kMoment = {QStringLiteral("signature"), QStringLiteral("signtext"), QStringLiteral("dt_sys"),
                                        QStringLiteral("dt_status"), QStringLiteral("DT_INSERT"),
                                        QStringLiteral("hr_carga")};
    RawDatabase a(databasePath), b(otherPath);
    QStringList differences;
    QStringList tables;
    // The table and column names come from the first database and are used on both, so the two
    // must share a schema.
    RawStatement list(a.Handle(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    for (bool row = list.Run(); row; row = list.Step())
        tables << list.Text(0);
    for (const QString &table : tables) {
        QStringList columns;
        // DT is left out for FACAUDIT alone; in other tables, such as CCO, it is compared.
        for (const QString &column : Columns(a, table))
            if (!kMoment.contains(column, Qt::CaseInsensitive)
                && !(table == QLatin1String("FACAUDIT") && column == QLatin1String("DT")))
                columns << QLatin1Char('"') + column + QLatin1Char('"');
        // Sorting by every compared column pairs equal rows whatever order they were stored in.
        const QByteArray sql = (QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM \"")
                                + table + QStringLiteral("\" ORDER BY ") + columns.join(QStringLiteral(", ")))
                                   .toUtf8();
        RawStatement x(a.Handle(), sql.constData()), y(b.Handle(), sql.constData());
        bool more = x.Run(), otherMore = y.Run();
        qint64 row = 0;
        QStringList differing;  // the columns of the first row that differs
        // The step expression runs once more after a difference is found, so `row` counts from 1:
        // if the third row differs, it ends at 3. The loop stops at the first such row because one
        // extra row would shift all that follow.
        for (; more && otherMore && differing.isEmpty(); more = x.Step(), otherMore = y.Step(), ++row) {
            for (int c = 0; c < columns.size(); ++c) {
                // Spelling out NULL keeps it apart from an empty string.
                const QString left = x.IsNull(c) ? QStringLiteral("NULL") : x.Text(c);
                const QString right = y.IsNull(c) ? QStringLiteral("NULL") : y.Text(c);
                if (left != right)
                    differing << columns.at(c) + QStringLiteral(" ") + left + QStringLiteral(" / ") + right;
            }
        }
        if (!differing.isEmpty())
            differences << table + QStringLiteral(" row ") + QString::number(row) + QStringLiteral(": ")
                    + differing.join(QStringLiteral(", "));
        else if (more != otherMore)
            differences << table + QStringLiteral(": not as many rows");
        x.Reset();
        y.Reset();
    }
    return differences;
}

} // namespace tolmar::bench
