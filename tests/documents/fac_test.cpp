// The invoicing data module on a real company: lines valued before they are stored, the print
// grid, and a posted document signed into its series' chain.
#include "fac.h"
#include "signingkeys.h"
#include "sessionfixture.h"

#include <QDir>
#include <QSqlDriver>

#include <sqlite3.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

class FacTest : public SessionTest
{
protected:

    // Makes the document, in euros, current in the main data module.
    void Current(int serie)
    {
        Db().Exec("UPDATE FAC SET Moeda = 'EUR' WHERE Serie = ?", {serie});
        td->FACTable().Refresh();
        ASSERT_TRUE(td->FACTable().Locate("Serie", serie));
    }

    void AddLine(const QString &prod, double quant, const char *price, double discount = 0, const QString &un = "UN",
                 double med1 = 0, double med2 = 0)
    {
        TSqlTable &lines = td->FacLinesTable();
        lines.Append();
        lines.FieldByName("Prod")->SetAsString(prod);
        lines.FieldByName("Quant")->SetAsFloat(quant);
        lines.FieldByName("Precunit")->SetAsCurrency(Currency::fromString(price));
        lines.FieldByName("DescontoPerc")->SetAsFloat(discount);
        lines.FieldByName("UN")->SetAsString(un);
        lines.FieldByName("Med1")->SetAsFloat(med1);
        lines.FieldByName("Med2")->SetAsFloat(med2);
        lines.Post();
    }
};

} // namespace

TEST_F(FacTest, LinesAreValuedBeforeTheyAreStored)
{
    Current(AddDoc({.tipo = "FT"}));
    AddLine("P1", 3, "3.333", 10);
    TSqlTable &lines = td->FacLinesTable();
    EXPECT_EQ(lines.FieldByName("Valor")->AsCurrency(), Currency::fromString("9.00"));
    EXPECT_EQ(Db().SelectValue("SELECT Valor FROM faclines").toDouble(), 9.0);

    // A trading company values measured lines as plain units; the measures stay as entered.
    AddLine("P2", 2, "5", 0, "M2", 250, 120);
    EXPECT_EQ(lines.FieldByName("Valor")->AsCurrency(), Currency::fromString("10"));
    EXPECT_EQ(lines.FieldByName("TotalMed")->AsFloat(), 0.0);
    EXPECT_EQ(lines.FieldByName("Med1")->AsFloat(), 250.0);

    // A refusal keeps the line unstored and in its state.
    lines.Append();
    lines.FieldByName("Precunit")->SetAsCurrency(Currency::fromString("-1"));
    try {
        lines.Post();
        FAIL() << "stored a negative price";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Preço unitário inválido"));
    }
    EXPECT_EQ(lines.State(), TDataSetState::dsInsert);
    lines.Cancel();
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM faclines").toInt(), 2);
}

TEST_F(FacTest, ThePrintGridFollowsTheTextOrderOfTheLines)
{
    const int invoice = AddDoc({.tipo = "FT", .numero = 7, .sufixo = "A"});
    Current(AddDoc({.tipo = "RC"}));
    // Line serial numbers 1 to 10: as texts, "10" sorts before "2".
    for (int i = 1; i <= 10; ++i)
        AddLine(QString("P%1").arg(i), i == 2 ? 2.5 : 1, "3.333");
    TSqlTable &lines = td->FacLinesTable();
    ASSERT_TRUE(lines.Locate("Prod", "P3"));
    lines.Edit();
    lines.FieldByName("DocLink")->SetAsInteger(invoice);
    lines.FieldByName("Valor")->SetAsCurrency(Currency::fromString("12.5"));
    lines.Post();

    fac->BuildPrintGrid();
    ASSERT_EQ(fac->GridRowCount(), 10);
    QStringList keys;
    for (int row = 0; row < fac->GridRowCount(); ++row)
        keys << fac->GridRowKey(row);
    EXPECT_EQ(keys, (QStringList{"1", "10", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(fac->GetGridCell(0, 1), "P1");
    EXPECT_EQ(fac->GetGridCell(2, 3), "2,5");
    EXPECT_EQ(fac->GetGridCell(2, 8), "3,33");
    // A receipt line linked to an invoice names it.
    EXPECT_EQ(fac->GetGridCell(3, 1), "FT 7 A");
    EXPECT_EQ(fac->GetGridCell(3, 10), "12,50 EUR");
}

// Printing walks a long document's lines a page at a time: stored one by one, the lines table
// holds only its current record, and asking for each line by its position would read them singly.
TEST_F(FacTest, ThePrintGridReadsALongDocumentsLinesByPages)
{
    Current(AddDoc({.tipo = "FT"}));
    constexpr int kLines = 50;
    for (int i = 1; i <= kLines; ++i)
        AddLine(QString("P%1").arg(i), i, "2");

    // Reads of the lines table only: the currency's texts are read per amount, as everywhere.
    qint64 lineReads = 0;
    const QVariant handle = Db().Database().driver()->handle();
    sqlite3 *engine = *static_cast<sqlite3 *const *>(handle.constData());
    const auto count = [](unsigned, void *counter, void *statement, void *) {
        if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))).contains("faclines"))
            ++*static_cast<qint64 *>(counter);
        return 0;
    };
    sqlite3_trace_v2(engine, SQLITE_TRACE_STMT, count, &lineReads);
    fac->BuildPrintGrid();
    sqlite3_trace_v2(engine, 0, nullptr, nullptr);

    EXPECT_LT(lineReads, kLines / 10) << lineReads << " reads of the lines";
    ASSERT_EQ(fac->GridRowCount(), kLines);
    for (int row = 0; row < kLines; ++row) {
        const int line = fac->GridRowKey(row).toInt();
        EXPECT_EQ(fac->GetGridCell(row, 1), QString("P%1").arg(line));
        EXPECT_EQ(fac->GetGridCell(row, 3), QString::number(line));
    }
}

TEST_F(FacTest, APostedDocumentIsSignedIntoItsSeriesChain)
{
    const SigningKey key = MakeSigningKey(SandboxDir() + "/keys", "rsa:1024", RandomPassword());
    InstallSigningKey(key.pemFile, key.password);
    const int first = AddDoc({.tipo = "FT", .numero = 1, .dtSys = "2025-03-10 09:00:00"});
    Db().Exec("UPDATE FAC SET FACSERIE = 1, Total = 123 WHERE Serie = ?", {first});
    // The document is named by its key and signed on a cursor of its own.
    const auto open = [this](int serie) {
        Db().Exec("UPDATE FAC SET Moeda = 'EUR' WHERE Serie = ?", {serie});
        return td->OpenDocument(serie);
    };
    std::unique_ptr<TSqlTable> doc = open(first);
    EXPECT_THROW(fac->SignPostedDocument(*doc), Exception); // not being edited
    doc->Edit();
    fac->SignPostedDocument(*doc);
    doc->Post();
    const QString signature = doc->FieldByName("signature")->AsString();
    const QString message = doc->FieldByName("signtext")->AsString();
    EXPECT_EQ(signature.size(), 172);
    EXPECT_EQ(message, "2025-03-10;2025-03-10T09:00:00;FT 1/1;123.00;");
    EXPECT_EQ(doc->FieldByName("HASHID")->AsInteger(), 1);
    EXPECT_TRUE(VerifiedByOpenSsl(key.publicKeyFile, message.toLatin1(), signature));
    EXPECT_EQ(Db().SelectValue("SELECT signature FROM FAC WHERE Serie = ?", {first}).toString(), signature);

    // The next document of the series carries the first one's signature in its message.
    const int second = AddDoc({.tipo = "FT", .numero = 2, .dtSys = "2025-03-10 10:00:00"});
    Db().Exec("UPDATE FAC SET FACSERIE = 1, Total = 0.5 WHERE Serie = ?", {second});
    doc = open(second);
    doc->Edit();
    fac->SignPostedDocument(*doc);
    doc->Post();
    EXPECT_EQ(doc->FieldByName("signtext")->AsString(), "2025-03-10;2025-03-10T10:00:00;FT 1/2;0.50;" + signature);

    // A draft cannot be signed.
    doc = open(AddDoc({.tipo = "FT"}));
    doc->Edit();
    try {
        fac->SignPostedDocument(*doc);
        FAIL() << "signed a draft";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Só pode assinar documentos lançados"));
    }
    doc->Cancel();
}

TEST_F(FacTest, BillingTablesAndRelatedDocuments)
{
    EXPECT_TRUE(fac->FACEmbarque().Active());
    EXPECT_TRUE(fac->FACEmbarque().Locate("Nome", "Viatura do Cliente"));
    EXPECT_TRUE(fac->FACldescarga().Locate("Nome", "Morada do Cliente"));
    for (TSqlTable *table : {&fac->FACbancos(), &fac->FAClcarga(), &fac->FACpagamento()})
        EXPECT_TRUE(table->Active()) << table->TableName();
}

namespace {

// The related-document views' rows as (Serie or Parent, DocLink) pairs, in their order.
QList<QVariantList> Rows(TSqlQuery &view, const char *key)
{
    QList<QVariantList> rows;
    for (view.First(); !view.Eof(); view.Next())
        rows << QVariantList{view.FieldByName(key)->AsInteger(), view.FieldByName("DocLink")->AsInteger()};
    return rows;
}

} // namespace

TEST_F(FacTest, RelatedDocumentsAreOnlyThoseOfTheCurrentDocument)
{
    const int guia = AddDoc({.tipo = "GR", .numero = 1});
    const int invoice = AddDoc({.tipo = "FT", .numero = 5, .sufixo = "A"});
    const int other = AddDoc({.tipo = "FT", .numero = 6, .sufixo = "A"});
    const int debit = AddDoc({.tipo = "ND", .numero = 1});
    const int receipt = AddDoc({.tipo = "RC", .numero = 1});
    const int otherReceipt = AddDoc({.tipo = "RC", .numero = 2});
    Db().Exec("UPDATE FAC SET DocLink = ? WHERE Serie = ?", {guia, invoice});
    Db().Exec("UPDATE FAC SET DocLink = ? WHERE Serie = ?", {invoice, debit});
    Db().Exec("INSERT INTO faclines (Parent, DocLink, Valor) VALUES (?, ?, 10), (?, ?, 20), (?, 0, 30), (?, 0, 40)",
              {receipt, invoice, otherReceipt, other, invoice, other});
    // Many documents that have nothing to do with them.
    for (int i = 0; i < 40; ++i) {
        const int unrelated = AddDoc({.tipo = "FT", .numero = 100 + i});
        Db().Exec("INSERT INTO faclines (Parent, DocLink, Valor) VALUES (?, ?, 1)", {unrelated, other});
    }

    // An invoice: the delivery note it references, the debit note that references it, and the
    // receipt line that settles it.
    Current(invoice);
    fac->OpenDocRelations();
    EXPECT_EQ(Rows(fac->DocRelations(), "Serie"), (QList<QVariantList>{{guia, 0}, {debit, invoice}}));
    EXPECT_EQ(Rows(fac->LineRelations(), "Parent"), (QList<QVariantList>{{receipt, invoice}}));
    EXPECT_EQ(fac->LineRelations().FieldByName("Total")->AsCurrency(), Currency::fromString("10"));
    EXPECT_EQ(fac->LineRelations().FieldByName("Tipo")->AsString(), "RC");
    fac->CloseDocRelations();
    EXPECT_FALSE(fac->DocRelations().Active());
    EXPECT_FALSE(fac->LineRelations().Active());

    // A receipt: the invoice its own line references, and that line.
    Current(receipt);
    fac->OpenDocRelations();
    EXPECT_EQ(Rows(fac->DocRelations(), "Serie"), (QList<QVariantList>{{invoice, guia}}));
    ASSERT_TRUE(fac->DocRelations().Locate("Serie", invoice));
    EXPECT_EQ(fac->DocRelations().FieldByName("Parent")->AsInteger(), invoice);
    EXPECT_EQ(fac->DocRelations().FieldByName("Sufixo")->AsString(), "A");
    EXPECT_EQ(Rows(fac->LineRelations(), "Parent"), (QList<QVariantList>{{receipt, invoice}}));
    fac->CloseDocRelations();
}
