/*
 * Rows go into the tables by plain SQL and the datasets are refreshed afterwards, so a test starts
 * from exact amounts without passing through the editor's own checks. The editing session and the
 * datasets share one current document: Draft and MakeCurrent move it, while PostedInvoice leaves
 * it where it was. Line stores a line but not the document's totals, so a test that needs them
 * calls RecalcTotals next.
 */
#pragma once
// A company session ready for the document editor: the client of PostingSessionTest, an
// unpaid-document picker that answers as the test says, and helpers that write documents, lines
// and payments straight to the tables.

#include "faceditsession.h"
#include "sessionfixture.h"
#include "tdservices.h"

namespace tolmar::test {


// The unpaid-document picker answers with the document the test chose.
class PickerServices : public TDBalanceServices
{
public:
    void RecalcBalances(const QString &documents) override { recalculated << documents; }
    int PickUnpaid(int entity) override
    {
        entities << entity;
        return pick;
    }
    int pick = -1;
    QStringList recalculated;
    QList<int> entities;
};

class FacEditTest : public PostingSessionTest
{
protected:
    void SetUp() override
    {
        PostingSessionTest::SetUp();
        auto services = std::make_unique<PickerServices>();
        // Taken before the move, which leaves services null; the session owns the object from then
        // on.
        picker = services.get();
        session->SetBalanceServices(std::move(services));
        edit = std::make_unique<FACEditSession>(*td, *fac);
    }
    void TearDown() override
    {
        // Built on td and fac, so it goes before the base class tears the session down.
        edit.reset();
        PostingSessionTest::TearDown();
    }

    // A draft of the client in euros, made current.
    int Draft(const QString &tipo, const QString &extraColumns = {}, const QVariantList &extraValues = {})
    {
        QString columns = "Tipo, Tipo2, Data, Entidade, Moeda, Lancado, Numero, Dias, template, IvaPerc, TIPOIVA";
        QString marks = "?, 'nac', '2025-03-10', ?, 'EUR', 0, 0, 30, 0, ?, ?";
        // One mark for each extra value, so extraColumns has to name as many columns in the same
        // order, as in "DescontoPerc" with {5}.
        for (int i = 0; i < extraValues.size(); ++i)
            marks += ", ?";
        if (!extraColumns.isEmpty())
            columns += ", " + extraColumns;
        const bool vat = TD::DocTypeHasVat(tipo);
        QVariantList values{tipo, client, vat ? 23 : 0, vat ? "NOR" : ""};
        values << extraValues;
        Db().Exec("INSERT INTO FAC (" + columns + ") VALUES (" + marks + ")", values);
        const int serie = Db().SelectValue("SELECT last_insert_rowid()").toInt();
        MakeCurrent(serie);
        return serie;
    }
    // A posted document of the client with a balance.
    int PostedInvoice(const QString &tipo, int numero, const QString &saldo, double ivaPerc = 23)
    {
        // Total and Saldo take the same amount: nothing of it is paid yet.
        Db().Exec("INSERT INTO FAC (Tipo, Tipo2, Data, Entidade, Moeda, Lancado, Numero, SUFIXO, Total, Saldo, IvaPerc) "
                  "VALUES (?, 'nac', '2025-02-03', ?, 'EUR', 1, ?, 'A', ?, ?, ?)",
                  {tipo, client, numero, saldo, saldo, ivaPerc});
        return Db().SelectValue("SELECT last_insert_rowid()").toInt();
    }
    void MakeCurrent(int serie)
    {
        // Refresh brings in rows that SQL wrote behind the dataset. A failed assertion leaves this
        // function but not its caller.
        td->FACTable().Refresh();
        ASSERT_TRUE(td->FACTable().Locate("Serie", serie));
    }
    int Line(int doc, const QString &valor, const QString &descricao = "Artigo", int docLink = 0)
    {
        Db().Exec("INSERT INTO faclines (Parent, Quant, Precunit, Valor, Descricao, DocLink) VALUES (?, 1, ?, ?, ?, ?)",
                  {doc, valor, valor, descricao, docLink});
        td->FacLinesTable().Refresh();
        return Db().SelectValue("SELECT last_insert_rowid()").toInt();
    }
    QVariant Field(int doc, const QString &field)
    {
        // Reads the stored row, so edits not yet saved in FACTable don't show here.
        return Db().SelectValue("SELECT " + field + " FROM FAC WHERE Serie = ?", {doc});
    }
    Currency Money(int doc, const QString &field) { return CurrencyFromSql(Field(doc, field)); }

    PickerServices *picker = nullptr;
    std::unique_ptr<FACEditSession> edit;
};

inline Currency C(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}


} // namespace tolmar::test
