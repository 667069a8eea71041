// The rules of every write (table events) and the chain of record editors.

#include "tdfixture.h"


namespace tolmar::test {
namespace {

using TDEvents = TDTest;

TEST_F(TDEvents, NewEntitiesTakeTheNextNumberTheHomeCountryAndTheEuro)
{
    int changed = 0;
    QObject::connect(td, &TD::EntitiesChanged, [&] { ++changed; });
    TSqlTable &ent = td->EntTable();
    // Ordered by name, the last row is not the highest number.
    ent.SetIndexName("porEntidade");
    for (const char *name : {"Zulmira", "Alberto"}) {
        ent.Append();
        EXPECT_EQ(ent.FieldByName("CodPais")->AsString(), "054400");
        EXPECT_EQ(ent.FieldByName("Moeda")->AsString(), "EUR");
        ent.FieldByName("Nome")->SetAsString(name);
        ent.Post();
    }
    ent.Append();
    // Zulmira took 1 and Alberto 2. By name Zulmira is the last row, so adding one to that row
    // would give 2 again and clash with Alberto.
    EXPECT_EQ(ent.FieldByName("Serie")->AsInteger(), 3);
    EXPECT_EQ(ent.FieldByName("_CodPais")->AsString(), "Portugal");
    ent.Cancel();
    // Only the two posted rows are signalled; the cancelled one is not.
    EXPECT_EQ(changed, 2);

    // A currency of the euro zone is written as the euro; others stay.
    EXPECT_EQ(Db().SelectValue("SELECT Moeda FROM ENT WHERE Serie = ?", {AddEntity("Antiga", "054400", "PTE")}), "EUR");
    EXPECT_EQ(Db().SelectValue("SELECT Moeda FROM ENT WHERE Serie = ?", {AddEntity("Inglesa", "055700", "GBP")}), "GBP");
}

TEST_F(TDEvents, PhoneNumbersAreWrittenAsTheyAreDialled)
{
    // Pais is the dialling code of the entity's country, filled in on insert. TelStr is the area
    // code followed by the number, with "00" and the country code in front when the country is not
    // the home one: 44, 20 and 12345678 give "00442012345678". A number of 0 gives an empty text.
    struct Case
    {
        QString country;
        int zone;
        qint64 phone;
        int pais;      // after insert
        QString telStr;
    } cases[] = {
        {"054400", 0, 2345678, 351, "212345678"},     // 7 digits without an area code
        {"054400", 0, 912345678, 351, "912345678"},
        {"054400", 22, 1234567, 351, "221234567"},
        {"054900", 0, 912345678, 34, "0034912345678"},
        {"054900", 0, 1234567, 34, "0034211234567"},   // the "21" rule looks only at the length
        {"055700", 20, 12345678, 44, "00442012345678"},
        {"054400", 0, 0, 351, ""},
    };
    for (const Case &c : cases) {
        AddEntity("Com telefone", c.country);
        TSqlTable &phones = td->PhonesTable();
        phones.Append();
        EXPECT_EQ(phones.FieldByName("Pais")->AsInteger(), c.pais) << c.country;
        phones.FieldByName("Zona")->SetAsInteger(c.zone);
        phones.FieldByName("Telefone")->SetValue(c.phone);
        phones.Post();
        EXPECT_EQ(phones.FieldByName("TelStr")->AsString(), c.telStr) << c.country << " " << c.phone;
        // The phone takes its Parent from the entity the table stands on, so the entity has to be
        // added, and be current, before the phone is appended.
        EXPECT_EQ(phones.FieldByName("Parent")->AsInteger(), td->EntTable().FieldByName("Serie")->AsInteger());
    }
    // A country without a dialling code leaves the country empty.
    Db().Exec("UPDATE PAI SET Indicativo = '' WHERE Serie = '054000'");
    AddEntity("Sem indicativo", "054000");
    td->PhonesTable().Append();
    EXPECT_TRUE(td->PhonesTable().FieldByName("Pais")->IsNull());
    td->PhonesTable().Cancel();
}

TEST_F(TDEvents, DocumentsDeriveExpiryYearBalanceAndEuroTotal)
{
    int changed = 0;
    QObject::connect(td, &TD::DocumentsChanged, [&] { ++changed; });
    // Expira is the date plus Dias: 20 December 2024 plus 30 days is 19 January 2025, while ANO
    // stays with the document's own date. TOTALEUR is the total divided by the rate and keeps four
    // decimals, so 100 / 0.883275 is 113.215 and not 113.22. A rate of 0 gives 0.
    struct Case
    {
        QString tipo, moeda;
        double cambio;
        const char *total, *saldo, *totalEur;
    } cases[] = {
        {"FT", "EUR", 1.0, "100", "100", "100"},
        {"ND", "USD", 0.883275184383695, "100", "100", "113.215"},
        {"GT", "EUR", 1.0, "100", "0", "100"},
        {"NC", "EUR", 0.0, "100", "0", "0"}, // no rate: no euro total
    };
    TSqlTable &fac = td->FACTable();
    for (const Case &c : cases) {
        fac.Append();
        fac.FieldByName("Tipo")->SetAsString(c.tipo);
        fac.FieldByName("Moeda")->SetAsString(c.moeda);
        fac.FieldByName("Cambio")->SetAsFloat(c.cambio);
        fac.FieldByName("Data")->SetAsDate(QDate(2024, 12, 20));
        fac.FieldByName("Dias")->SetAsInteger(30);
        fac.FieldByName("Total")->SetAsCurrency(Currency::fromString(c.total));
        // Every type starts with a balance equal to its total, so the 0 found for GT and NC shows
        // that the write itself clears it.
        fac.FieldByName("Saldo")->SetAsCurrency(Currency::fromString(c.total));
        fac.Post();
        // Reads the row back through SQL, to check what was stored and not what the table has in
        // memory.
        const QList<QVariantList> row =
            Db().Select("SELECT Expira, ANO, Saldo, TOTALEUR FROM FAC WHERE Serie = ?", {fac.FieldByName("Serie")->Value()});
        ASSERT_EQ(row.size(), 1);
        EXPECT_EQ(row[0][0].toString(), "2025-01-19") << c.tipo;
        EXPECT_EQ(row[0][1].toString(), "2024") << c.tipo;
        EXPECT_EQ(CurrencyFromSql(row[0][2]), Currency::fromString(c.saldo)) << c.tipo;
        EXPECT_EQ(CurrencyFromSql(row[0][3]), Currency::fromString(c.totalEur)) << c.tipo;
    }
    EXPECT_EQ(changed, 4);
}

TEST_F(TDEvents, ChangingTheTaxCodeOfAPostedDocumentIsAudited)
{
    TSqlTable &fac = td->FACTable();
    // Finds the document anew each time, since the calls alternate between two rows. The ASSERT
    // returns only from this lambda, not from the whole test.
    const auto setCode = [&](int doc, const QString &code) {
        ASSERT_TRUE(fac.Locate("Serie", doc));
        fac.Edit();
        fac.FieldByName("ATDocCodeID")->SetAsString(code);
        fac.Post();
    };
    const int posted = AddDoc({.numero = 1});
    const int draft = AddDoc({});
    setCode(posted, "ABC");
    setCode(posted, "X'Y");
    setCode(posted, "X'Y"); // no change, no row
    setCode(draft, "ABC");
    // Of the four writes only two leave a row: the repeated value and the draft do not. Values are
    // shown as SQL literals, so null is [NULL] and the quote in X'Y is doubled.
    EXPECT_EQ(Db().Select("SELECT FAC, \"USER\", DESCR FROM FACAUDIT ORDER BY SERIE"),
              (QList<QVariantList>{{posted, "admin", "Código AT alterado [NULL] para ['ABC']"},
                                   {posted, "admin", "Código AT alterado ['ABC'] para ['X''Y']"}}));
    // The time comes from the fixture's clock, which stands at noon, so it can be compared
    // exactly.
    EXPECT_EQ(Db().SelectValue("SELECT DT FROM FACAUDIT").toString(), "2025-03-10 12:00:00");
    // The detail table shows the rows of the current document.
    ASSERT_TRUE(fac.Locate("Serie", posted));
    EXPECT_EQ(td->FACAudit().RecordCount(), 2);
}

TEST_F(TDEvents, LinesAreValuedBeforeTheyAreWritten)
{
    const int doc = AddDoc({});
    ASSERT_TRUE(td->FACTable().Locate("Serie", doc));
    // The value of a line is worked out by an object plugged into td. Post calls it while the row
    // can still be changed, so what it sets is stored with the line: 12.5 times a quantity of 2 is
    // 25.
    struct Valuation : TDLineValuation
    {
        void ValueLine(TDataSet &line) override
        {
            line.FieldByName("Valor")->SetAsCurrency(Currency::fromString("12.5") * line.FieldByName("Quant")->AsFloat());
        }
    } valuation;
    td->SetLineValuation(&valuation);
    TSqlTable &lines = td->FacLinesTable();
    lines.Append();
    lines.FieldByName("Quant")->SetAsFloat(2);
    lines.Post();
    EXPECT_EQ(Db().Select("SELECT Parent, Valor FROM faclines"), (QList<QVariantList>{{doc, 25.0}}));
    // The valuation is a local object, so td must let go of it before the test ends.
    td->SetLineValuation(nullptr);
}

TEST_F(TDEvents, AnExemptionNeedsAName)
{
    TSqlTable &ise = td->IVAISE();
    ise.Append();
    ise.FieldByName("SERIE")->SetAsInteger(50);
    // A name of spaces alone counts as missing, so the rule has to look at the trimmed text.
    ise.FieldByName("NOME")->SetAsString("   ");
    try {
        ise.Post();
        FAIL() << "posted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Preencha o descritivo da isenção");
    }
    // The refused row is still pending after the failed Post. It is dropped here before the table
    // is used again.
    ise.Cancel();
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(*) FROM IVAISE WHERE SERIE = 50").toInt(), 0);
}

// --- record editors ------------------------------------------------------------------------------

// An editor that records what it is asked and closes as its script says.
struct Script
{
    QStringList log;
    // per class: the answers of successive editors (went back, result link)
    QMap<QString, QList<QPair<bool, QString>>> answers;
};

class FakeEditor : public TDRecordEditor
{
public:
    FakeEditor(Script &script, QString cls) : m_script(script), m_cls(std::move(cls)) {}
    void SetModuleCode(const QString &cls) override { m_script.log << m_cls + " module " + cls; }
    void SetGoBackCaption(const QString &caption) override { m_script.log << m_cls + " caption " + caption; }
    void EditRecord(const QString &key) override
    {
        m_script.log << m_cls + " edit " + key;
        // Takes the next scripted answer for the class. Once the script is used up, the flag stays
        // false and the link empty, which ends the chain, so a test cannot loop forever.
        if (!m_script.answers[m_cls].isEmpty())
            std::tie(m_wentBack, m_link) = m_script.answers[m_cls].takeFirst();
    }
    void NewRecord() override { m_script.log << m_cls + " new"; }
    bool WentBack() const override { return m_wentBack; }
    QString ResultLink() const override { return m_link; }

private:
    Script &m_script;
    QString m_cls;
    bool m_wentBack = false;
    QString m_link;
};

class TDEditors : public TDTest
{
protected:
    // Called by the test and not by SetUp, because one test needs a td with no editors at all.
    void RegisterFakes()
    {
        // Each factory keeps its own copy of the class code, since it runs long after the loop is
        // over.
        for (const QString cls : {"ENT", "FAC"})
            td->Editors().Register(cls, [this, cls] { return std::make_unique<FakeEditor>(script, cls); });
    }
    Script script;
};

TEST_F(TDEditors, AnEditorChainComesBackToTheFirstRecord)
{
    RegisterFakes();
    const int ent = AddEntity("Cliente Um");
    const int doc = AddDoc({.numero = 3, .sufixo = "A", .entidade = ent});
    const QString entKey = QString::number(ent);
    const QString docKey = QString::number(doc);
    // The entity editor sends the user to a document; he comes back; then closes the entity.
    script.answers["ENT"] = {{false, "FAC" + docKey}, {false, QString()}};
    script.answers["FAC"] = {{true, QString()}};
    EXPECT_FALSE(td->EditRecord("ENT", entKey));
    // The caption names the record the user came from. The entity editor has none, neither at
    // first nor when it is opened again, since EditRecord was given no record to return to.
    EXPECT_EQ(script.log, (QStringList{"ENT module ENT", "ENT edit " + entKey, "FAC module FAC",
                                       "FAC caption Regressar a Cliente Um", "FAC edit " + docKey, "ENT module ENT",
                                       "ENT edit " + entKey}));

    // Without coming back, the first editor stays closed and answers its own flag.
    script.log.clear();
    script.answers["ENT"] = {{true, "FAC" + docKey}};
    script.answers["FAC"] = {{false, QString()}};
    // The third argument is the record to return to, and it gives the first editor its caption.
    // The document editor closes without going back, so the entity is not opened again. The result
    // is the entity editor's true, not the document editor's false.
    EXPECT_TRUE(td->EditRecord("ENT", entKey, "FAC" + docKey));
    EXPECT_EQ(script.log, (QStringList{"ENT module ENT", "ENT caption Regressar a FATURA 3 A", "ENT edit " + entKey,
                                       "FAC module FAC", "FAC caption Regressar a Cliente Um", "FAC edit " + docKey}));

    td->NewRecordInEditor("FAC");
    EXPECT_EQ(script.log.last(), "FAC new");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(TDEditors, AClassWithoutAnEditorIsReported)
{
    // A class with no registered editor gives false and a message to the user, not an exception.
    // The message names the action and the record, with the cause after a "\r".
    EXPECT_FALSE(td->EditRecord("ENT", "1"));
    td->NewRecordInEditor("FAC");
    EXPECT_EQ(messages, (QStringList{"Falha Edit ENT1\rForm não encontrado", "Falha Append FAC\rForm não encontrado"}));
}

} // namespace
} // namespace tolmar::test
