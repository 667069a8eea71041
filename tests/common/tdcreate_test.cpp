// New documents: rights, the chooser, defaults by origin, templates and unattended creation.

#include "tdfixture.h"

namespace tolmar::test {
namespace {

// Holds both the answers the fake chooser gives and what it was told. It lives in the fixture
// because CreateDocument gets its chooser from a factory and the test has no hold on that object.
// The defaults confirm the document, so a test sets only what differs.
struct ChooserScript
{
    int shown = 0;
    bool confirm = true;
    bool priceWithVat = false;
    int templ = 0;
    bool offered = false;
    QString question;
};

// Keeps a reference to the script, so changes made by a test between two documents are seen by the
// next chooser.
class FakeChooser : public TDNewDocChooser
{
public:
    explicit FakeChooser(ChooserScript &s) : m_s(s) {}
    void SetOfferPriceMethod(bool offer) override { m_s.offered = offer; }
    void SetQuestion(const QString &text) override { m_s.question = text; }
    bool Run() override
    {
        ++m_s.shown;
        return m_s.confirm;
    }
    bool PriceWithVat() const override { return m_s.priceWithVat; }
    int Template() const override { return m_s.templ; }

private:
    ChooserScript &m_s;
};

// Notes the key of each record it is asked to open. It never goes back and has no result link, so
// the chain of editors ends after one record.
class FakeDocEditor : public TDRecordEditor
{
public:
    explicit FakeDocEditor(QStringList &opened) : m_opened(opened) {}
    void SetModuleCode(const QString &) override {}
    void SetGoBackCaption(const QString &) override {}
    void EditRecord(const QString &key) override { m_opened << key; }
    void NewRecord() override {}
    bool WentBack() const override { return false; }
    QString ResultLink() const override { return QString(); }

private:
    QStringList &m_opened;
};

class TDCreate : public TDTest
{
protected:
    void SetUp() override
    {
        TDTest::SetUp();
        // The busy counter moves only while this flag is set. Without it the checks for a
        // BusyLevel of 0 would pass even if a mark were never released.
        Globals().MainWindowExists = true;
        td->Editors().SetNewDocChooser([this] { return std::make_unique<FakeChooser>(chooser); });
        td->Editors().Register("FAC", [this] { return std::make_unique<FakeDocEditor>(opened); });
        Db().Exec("INSERT INTO faclcarga (Nome) VALUES ('Armazém'), ('Loja')");
        // The schema seeds the unloading places with "Morada do Cliente".
        Config().WriteString("fac\\sufix\\nac", "A");
        Config().WriteString("fac\\sufix\\com", "C");
        // A suffix of "0" stands for none: the "exp" document below gets an empty SUFIXO.
        Config().WriteString("fac\\sufix\\exp", "0");
        // The value is a comma-separated list with quotes around an item that has a space. Each
        // item becomes a line of Obs: "Linha um\nDois".
        Config().WriteString("fac\\obsnac", "\"Linha um\",Dois");
        Config().WriteInteger("fac\\agrupar", 3);
    }

    // Reads the row the FAC table stands on, so it must be called straight after CreateDocument,
    // which leaves the new document current.
    QVariantMap Created()
    {
        TSqlTable &fac = td->FACTable();
        QVariantMap row;
        for (const char *name : {"Tipo", "template", "Tipo2", "SUFIXO", "Entidade", "Moeda", "Cambio", "CAMBIOFIX",
                                 "Data", "PVPCALC", "AFSTOCKS", "LocalCarga", "LocalDescarga", "ClassGroup", "Obs",
                                 "TIPOIVA", "IvaPerc", "IVAISE", "Lancado", "Numero", "ANO"})
            row[name] = fac.FieldByName(name)->Value();
        return row;
    }
    int DocCount() { return Db().SelectValue("SELECT COUNT(*) FROM FAC").toInt(); }

    // The factories set in SetUp capture the fixture and reach these two members through it each
    // time they run.
    ChooserScript chooser;
    QStringList opened;
};

TEST_F(TDCreate, AnInvoiceOfAHomeClient)
{
    const int ent = AddEntity("Cliente Nacional");
    td->CreateDocument("FT", ent);
    EXPECT_EQ(chooser.shown, 1);
    EXPECT_EQ(chooser.question, "Confirma criar novo documento do tipo \"FATURA\"?");
    EXPECT_FALSE(chooser.offered); // fac\calcpvp is off
    const QVariantMap row = Created();
    EXPECT_EQ(row["Tipo"], "FT");
    EXPECT_EQ(row["template"], 0);
    EXPECT_EQ(row["Tipo2"], "nac");
    EXPECT_EQ(row["SUFIXO"], "A");
    EXPECT_EQ(row["Entidade"], ent);
    EXPECT_EQ(row["Moeda"], "EUR");
    EXPECT_EQ(row["Cambio"], 1.0);
    EXPECT_EQ(row["CAMBIOFIX"], true);
    EXPECT_EQ(row["Data"], QDate(2025, 3, 10));
    EXPECT_EQ(row["ANO"], "2025");
    EXPECT_EQ(row["PVPCALC"], 0);
    EXPECT_EQ(row["AFSTOCKS"], true);
    EXPECT_EQ(row["LocalCarga"], "Armazém");
    EXPECT_EQ(row["LocalDescarga"].toString(), "Morada do Cliente");
    EXPECT_EQ(row["ClassGroup"], 3);
    EXPECT_EQ(row["Obs"], "Linha um\nDois");
    EXPECT_EQ(row["TIPOIVA"], "NOR");
    EXPECT_EQ(row["IvaPerc"], 23.0);
    EXPECT_FALSE(row["Lancado"].toBool());
    // A new document is a draft: it is not posted and has no number yet.
    EXPECT_TRUE(row["Numero"].isNull());
    const QString serie = td->FACTable().FieldByName("Serie")->AsString();
    // Creation leaves exactly one audit row, tied to the document's Serie and to the logged-in
    // user. The editor is then opened on that same key.
    EXPECT_EQ(Db().Select("SELECT FAC, \"USER\", DESCR FROM FACAUDIT"),
              (QList<QVariantList>{{serie.toInt(), "admin", "Documento criado"}}));
    EXPECT_EQ(opened, QStringList{serie});
    EXPECT_EQ(Globals().BusyLevel, 0);
}

TEST_F(TDCreate, OriginsFromTheClientsCountry)
{
    // The client's country decides the origin: 054400 gives "nac", 051900 and 055700 give "com",
    // 090300 gives "exp". Suffix and exemption reason follow the origin, and the rate follows the
    // client's currency. Stock, loading place and notes depend on the type as well: GT is a home
    // document like the invoice above, yet it has no Obs and no loading place.
    struct Case
    {
        QString type, country, currency;
        int exemption;
        QString origin, suffix, tipoIva;
        double cambio;
        QVariant ivaIse, afStocks, localCarga, obs;
    } cases[] = {
        {"VD", "051900", "EUR", 0, "com", "C", "NOR", 1.0, 1, true, "Armazém", ""},
        {"FP", "090300", "USD", 1, "exp", "", "ISE", 0.883275184383695, 2, false, "Armazém", ""},
        {"GT", "054400", "EUR", 0, "nac", "A", "", 1.0, QVariant(), false, QVariant(), QVariant()},
        {"NC", "055700", "GBP", 1, "com", "C", "ISE", 0.609923454606447, 1, false, QVariant(), QVariant()},
    };
    for (const Case &c : cases) {
        td->CreateDocument(c.type, AddEntity("Cliente", c.country, c.currency, c.exemption));
        const QVariantMap row = Created();
        EXPECT_EQ(row["Tipo2"], c.origin) << c.type;
        EXPECT_EQ(row["SUFIXO"].toString(), c.suffix) << c.type;
        EXPECT_EQ(row["Moeda"], c.currency) << c.type;
        EXPECT_EQ(row["Cambio"], c.cambio) << c.type;
        EXPECT_EQ(row["TIPOIVA"].toString(), c.tipoIva) << c.type;
        EXPECT_EQ(row["IVAISE"], c.ivaIse) << c.type;
        EXPECT_EQ(row["AFSTOCKS"], c.afStocks) << c.type;
        EXPECT_EQ(row["LocalCarga"], c.localCarga) << c.type;
        // Comparing as text makes null and empty equal here, so this check does not tell them
        // apart.
        EXPECT_EQ(row["Obs"].toString(), c.obs.toString()) << c.type;
        // The configured group 3 reaches every type in the table except the credit note, where it
        // stays null.
        EXPECT_EQ(row["ClassGroup"], c.type == "NC" ? QVariant() : QVariant(3)) << c.type;
    }
    EXPECT_EQ(opened.size(), 4);
}

TEST_F(TDCreate, TemplatesAndThePriceMethodFromTheChooser)
{
    Db().Exec("INSERT INTO FACTEMPL (NOME, SERIEFAC, RODAPE) VALUES ('Loja', 'X', 'Obrigado pela preferência')");
    // The row id must be read before the next insert on this connection, and AddEntity below makes
    // one.
    const int templ = Db().SelectValue("SELECT last_insert_rowid()").toInt();
    Config().WriteBool("fac\\calcpvp", true);
    chooser.templ = templ;
    chooser.priceWithVat = true;
    td->CreateDocument("FT", AddEntity("Cliente"));
    EXPECT_TRUE(chooser.offered);
    QVariantMap row = Created();
    EXPECT_EQ(row["template"], templ);
    // The template's SERIEFAC and RODAPE win over the configured suffix "A" and the two-line note.
    EXPECT_EQ(row["SUFIXO"], "X");
    EXPECT_EQ(row["Obs"], "Obrigado pela preferência");
    EXPECT_EQ(row["PVPCALC"], 1);

    // Not offered for a type without VAT.
    chooser.templ = 0;
    td->CreateDocument("RC", AddEntity("Outro"));
    EXPECT_FALSE(chooser.offered);
    // The script still answers that prices include VAT, so the 0 shows that the answer is ignored
    // when the choice was not offered.
    EXPECT_EQ(Created()["PVPCALC"], 0);

    // A template that is gone: nothing is written and the busy mark is released.
    chooser.templ = 42;
    const int before = DocCount();
    try {
        td->CreateDocument("FT", AddEntity("Terceiro"));
        // FAIL returns from the test and throws nothing, so the handler below sees only the
        // exception of CreateDocument.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Erro interno: factempl 42 não encontrado.");
    }
    EXPECT_EQ(DocCount(), before);
    EXPECT_EQ(Globals().BusyLevel, 0);
}

TEST_F(TDCreate, DecliningTheChooserCreatesNothing)
{
    chooser.confirm = false;
    td->CreateDocument("FT", AddEntity("Cliente"));
    // The chooser ran once, so it was the refusal that stopped the document and not an earlier
    // check.
    EXPECT_EQ(chooser.shown, 1);
    EXPECT_EQ(DocCount(), 0);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(Globals().BusyLevel, 0);
}

TEST_F(TDCreate, UnattendedCreationAsksNothingAndOpensNoEditor)
{
    {
        // The object switches unattended mode on for its lifetime. The inner braces end it before
        // the checks, so the mode must be off again by then.
        TDUnattendedScope unattended(*td);
        td->CreateDocument("FT", AddEntity("Cliente"));
    }
    EXPECT_FALSE(td->Unattended());
    EXPECT_EQ(chooser.shown, 0);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(DocCount(), 1);
    // The defaults and the audit row are the same as in attended use; only the question and the
    // editor are left out.
    EXPECT_EQ(Created()["SUFIXO"], "A");
    EXPECT_EQ(Db().SelectValue("SELECT DESCR FROM FACAUDIT"), "Documento criado");
}

TEST_F(TDCreate, ARestrictedUserCreatesOnlyTransportNotes)
{
    LogInRestrictedUser();
    const int ent = AddEntity("Cliente");
    try {
        td->CreateDocument("FT", ent);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Não tem permissões para criar este tipo de documento (FATURA)");
    }
    // The right is checked before the question, so the user is not asked to confirm something that
    // is then refused.
    EXPECT_EQ(chooser.shown, 0);
    EXPECT_EQ(DocCount(), 0);
    td->CreateDocument("GT", ent);
    EXPECT_EQ(DocCount(), 1);
    // The audit row carries the name of the user logged in at that moment, not the fixture's usual
    // "admin".
    EXPECT_EQ(Db().SelectValue("SELECT \"USER\" FROM FACAUDIT"), "rita");
}

TEST_F(TDCreate, WithoutAChooserThePrompterAsks)
{
    // With no factory for the chooser, the same question goes to the plain yes/no prompter, and
    // its answer decides whether the document is written.
    td->Editors().SetNewDocChooser(nullptr);
    answerYes = false;
    td->CreateDocument("GT", AddEntity("Cliente"));
    EXPECT_EQ(questions, QStringList{"Confirma criar novo documento do tipo \"GUIA DE TRANSPORTE\"?"});
    EXPECT_EQ(DocCount(), 0);
    answerYes = true;
    td->CreateDocument("GT", AddEntity("Cliente"));
    EXPECT_EQ(DocCount(), 1);
}

} // namespace
} // namespace tolmar::test
