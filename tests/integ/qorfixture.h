#pragma once
// A company session beside a Qor database of the embedded engine, built from
// tests/fixtures/qor_schema.sql, with the company's settings pointing at it through the default
// password's token.

#include "commatext.h"
#include "controlfixture.h"
#include "fbapi.h"
#include "ktdblinkib.h"
#include "ktlog2.h"
#include "sandbox.h"
#include "sessionfixture.h"

#include <QDirIterator>
#include <QTemporaryDir>

namespace tolmar::test {

// The Qor database with the fixture's tables and rows, created at that path.
inline void BuildQorDatabase(const QString &path)
{
    FbCreateDatabase(path, QStringLiteral("SYSDBA"), QStringLiteral("WIN1252"));
    TKTDBLinkIB link(ToCommaText({QStringLiteral("dbname=") + path, QStringLiteral("username=SYSDBA"),
                                  QStringLiteral("password=any")}));
    link.SetConnected(true);
    link.ExecScript(QString::fromUtf8(ReadFile(QStringLiteral(TOLMAR_QOR_SCHEMA))));
    link.Commit();
}

class QorTest : public PostingSessionTest
{
protected:
    static inline const QByteArray kQorPassword = "Qor-Segredo-7781";

    static void SetUpTestSuite()
    {
        // The engine reads its lock folder once per process.
        static QTemporaryDir lockDir;
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lockDir.path()));
    }

    void SetUp() override
    {
        // The outside rows are dated from the day the database is built.
        now = QDateTime(QDate::currentDate(), QTime(12, 0));
        SetupLogPaths(SandboxProgramDir(), QStringLiteral("tolmar"));
        SetKTDBLinkDefaultLogging(true);
        PostingSessionTest::SetUp();
        SetQorDefaultPassword(kQorPassword);
        qorPath = SandboxDir() + QStringLiteral("/qor/qor test.fdb");
        QDir().mkpath(SandboxDir() + QStringLiteral("/qor"));
        BuildQorDatabase(qorPath);
        SetQorSettings(QStringLiteral("HPMAORNNUGGSIR"), QStringLiteral("F1"));
    }

    void TearDown() override
    {
        PostingSessionTest::TearDown();
        SetKTDBLinkDefaultLogging(false);
        ShutdownLogs();
        ExpectPasswordInNoLog();
    }

    // Keeps the signing key's lines of installation.ini.
    static void SetQorDefaultPassword(const QByteArray &password)
    {
        const QString ini = SandboxProgramDir() + QStringLiteral("/installation.ini");
        QByteArray text;
        for (const QByteArray &line : ReadFile(ini).split('\n'))
            if (!line.trimmed().isEmpty() && !line.startsWith("QorDefaultPassword="))
                text += line.trimmed() + "\r\n";
        if (!password.isEmpty())
            text += "QorDefaultPassword=" + password + "\r\n";
        WriteFile(ini, text);
        Installation::Reload();
    }

    void SetQorSettings(const QString &password, const QString &fund)
    {
        Config().WriteString("integ\\qordb", ToCommaText({"dbname=" + qorPath, "username=SYSDBA", "password=" + password}));
        Config().WriteString("integ\\fimserie", fund);
    }

    // A fresh link to the Qor database, as another program would read it.
    std::unique_ptr<TKTDBLinkIB> Outside() const
    {
        auto link = std::make_unique<TKTDBLinkIB>(
            ToCommaText({"dbname=" + qorPath, "username=SYSDBA", "password=any"}));
        link->SetConnected(true);
        return link;
    }
    QList<QVariantList> OutsideRows(const QString &sql) const
    {
        auto link = Outside();
        const auto rows = link->Query(sql);
        QList<QVariantList> out;
        for (rows->First(); !rows->Eof(); rows->Next()) {
            QVariantList row;
            for (int i = 0; i < rows->FieldCount(); ++i)
                row << rows->Fields(i)->Value();
            out << row;
        }
        link->Commit();
        return out;
    }
    void OutsideExec(const QString &sql) const
    {
        auto link = Outside();
        link->Exec(sql);
        link->Commit();
    }

    // A document of the company made and posted through its own posting, dated today, then shown
    // (the integration works on the document shown).
    // One line of 100.00 at 23 %.
    int PostedDocument(const QString &tipo = "FT")
    {
        Db().Exec("INSERT INTO FAC (Tipo, Tipo2, Data, Entidade, Moeda, Total, IvaPerc, TIPOIVA, Dias, AFSTOCKS, "
                  "Lancado, Numero, template) VALUES (?, 'nac', ?, ?, 'EUR', '123.00', 23, 'NOR', 30, 1, 0, 0, 0)",
                  {tipo, now.date().toString(Qt::ISODate), client});
        const int serie = Db().SelectValue("SELECT last_insert_rowid()").toInt();
        Db().Exec("INSERT INTO faclines (Parent, Quant, Prod, Precunit, Valor, PRO, DocLink) "
                  "VALUES (?, 1, 'P', '100.00', '100.00', 0, 0)",
                  {serie});
        EXPECT_TRUE(fac->PostDocument(serie, false));
        MakeCurrent(serie);
        return serie;
    }
    void MakeCurrent(int serie)
    {
        td->FACTable().Refresh();
        ASSERT_TRUE(td->FACTable().Locate("Serie", serie));
    }
    QVariant LocalField(int serie, const QString &field)
    {
        return Db().SelectValue("SELECT " + field + " FROM FAC WHERE Serie = ?", {serie});
    }

    // No file the test wrote outside the installation settings holds the password: logs, stores,
    // the company's settings.
    void ExpectPasswordInNoLog()
    {
        QDirIterator it(SandboxDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith("/installation.ini") || path.endsWith(".fdb"))
                continue;
            EXPECT_FALSE(ReadFile(path).contains(kQorPassword)) << path;
        }
    }

    QString qorPath;
};

} // namespace tolmar::test
