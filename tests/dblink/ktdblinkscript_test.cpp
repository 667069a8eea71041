/*
 * Checks how an SQL script is cut into statements and how a link runs them. The splitter is first
 * tested alone, without a database, for texts, line numbers and unclosed quotes or comments. Whole
 * scripts then run through a link, and the line and statement found by the splitter must reappear
 * in the exception and in the main log.
 */
#include "fbfixture.h"
#include "sqlscript.h"

using namespace tolmar;
using namespace tolmar::test;

namespace {

TEST(SqlScript, StatementsCarryTheirStartingLine)
{
    // Each terminator here that must not split sits inside a comment, a quoted text or a procedure
    // body written under another terminator.
    const QString script = QStringLiteral(
        "-- a comment; with a terminator\n"
        "CREATE TABLE T (S VARCHAR(9));\n"
        "\n"
        "INSERT INTO T VALUES ('a;b');  INSERT INTO T\n"
        "  VALUES ('c');\n"
        "/* block ; comment */\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES ('d'); END^\n"
        "SET TERM ; ^\n"
        "DELETE FROM T");
    QList<SqlScriptStatement> statements;
    SqlScriptStatement error;
    QString message;
    ASSERT_TRUE(SplitSqlScript(script, &statements, &error, &message));
    QStringList seen;
    for (const auto &s : statements)
        seen << QString::number(s.line) + QLatin1Char(':') + s.text;
    // Leading comments are dropped and the line is where the statement itself begins, so two
    // statements can both say 4. SET TERM changes the terminator and is not returned, and the last
    // statement needs no terminator.
    EXPECT_EQ(seen, QStringList({
                        QStringLiteral("2:CREATE TABLE T (S VARCHAR(9))"),
                        QStringLiteral("4:INSERT INTO T VALUES ('a;b')"),
                        QStringLiteral("4:INSERT INTO T\n  VALUES ('c')"),
                        QStringLiteral("8:CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES ('d'); END"),
                        QStringLiteral("10:DELETE FROM T"),
                    }));
}

TEST(SqlScript, UnterminatedQuotesAndCommentsAreParseErrors)
{
    struct Case { QString script; int line; QString text; };
    const Case cases[] = {
        {QStringLiteral("SELECT 1 FROM RDB$DATABASE;\n\nINSERT INTO T\nVALUES ('open);"), 3,
         QStringLiteral("INSERT INTO T\nVALUES ('open);")},
        {QStringLiteral("SELECT 1 FROM RDB$DATABASE;\n/* never closed\n;"), 2, QStringLiteral("/* never closed\n;")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        QList<SqlScriptStatement> statements;
        SqlScriptStatement error;
        QString message;
        EXPECT_FALSE(SplitSqlScript(c.script, &statements, &error, &message));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.text, c.text);
    }
}

class DBLinkScript : public FirebirdTest
{
};

TEST_F(DBLinkScript, ScriptRunsDefinitionsAndTheirUse)
{
    auto link = Connect();
    // The script has no COMMIT, yet its INSERT and its procedure use the table created just
    // before, so the link itself must make definitions usable along the way.
    link->ExecScript(QStringLiteral(
        "CREATE TABLE T (S VARCHAR(9));\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN INSERT INTO T VALUES ('d'); END^\n"
        "SET TERM ; ^\n"
        "INSERT INTO T VALUES ('a;b');\n"
        "EXECUTE PROCEDURE P;\n"));
    link->Commit();
    // The semicolon inside the quotes survives, and the inner ORDER BY puts a;b before the d
    // written by the procedure.
    EXPECT_EQ(link->QueryString(QStringLiteral("SELECT LIST(S, '|') FROM (SELECT S FROM T ORDER BY S)")),
              QStringLiteral("a;b|d"));
}

TEST_F(DBLinkScript, ErrorsNameTheLineAndStatement)
{
    struct Case { const char *name; QString script; bool parse; int line; QString statement; QString kind; };
    const Case cases[] = {
        {"execution", QStringLiteral("CREATE TABLE T (S VARCHAR(9));\nINSERT INTO T VALUES ('x');\n\nSELECT * FROM NADA;\n"),
         false, 4, QStringLiteral("SELECT * FROM NADA"), QStringLiteral("SQLExecError: ")},
        {"parse", QStringLiteral("CREATE TABLE U (S VARCHAR(9));\n\nINSERT INTO U VALUES ('x);\n"), true, 3,
         QStringLiteral("INSERT INTO U VALUES ('x);"), QStringLiteral("SQLParseError: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto link = Connect();
        QString message;
        try {
            link->ExecScript(c.script);
            ADD_FAILURE() << "no error";
        } catch (const EKTDBLinkIBSQLParse &e) {
            EXPECT_TRUE(c.parse);
            message = e.message();
        } catch (const EKTDBLinkIBSQLExec &e) {
            EXPECT_FALSE(c.parse);
            message = e.message();
            EXPECT_TRUE(message.contains(QLatin1String("NADA"))); // the engine's own text comes first
        }
        // The message must end with the line and the statement. What stands before that tail is
        // the reason, and it is cut out to build the expected log entry.
        const QString tail = QStringLiteral(", sline %1: %2").arg(c.line).arg(c.statement);
        ASSERT_TRUE(message.endsWith(tail)) << message.toStdString();
        const QString why = message.chopped(tail.size());
        const QString prefix = LogObjectPrefix(link.get()) + QLatin1Char(' ');
        // The log entry takes two lines, the reason and then the statement, and both carry the
        // prefix of the link.
        const QString logged = QStringLiteral("%1%2%3, line %4:\r\n%1   %5\r\n")
                                   .arg(prefix, c.kind, why).arg(c.line).arg(c.statement);
        EXPECT_TRUE(QString::fromUtf8(ReadFile(MainLogPath())).contains(logged));
    }
}

} // namespace
