// The load and unload addresses of transport documents: the panels bound to the document, the
// buttons that fill them, and the search of addresses used before.
#include "../framework/artifacts.h"
#include "../framework/modalwait.h"
#include "datasource.h"
#include "ktconfig.h"
#include "shipaddress.h"
#include "shipaddressrules.h"
#include "sessionfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Panels, buttons and checks meet in one record: the current row of FACTable, which the panels
// reach through the shared data source. A test therefore adds a note, makes it current and only
// then builds or clicks a panel. Changes stay in that row until Post or Cancel.
class ShipAddressTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        RecordApplicationErrors();
        client = AddEntity("Cliente com Morada");
        // The street has two lines so that copying it also shows that the line break survives.
        Db().Exec("UPDATE ENT SET Morada = ?, Zipcode = '4000-001 PORTO', CodPais = '054400' WHERE Serie = ?",
                  {QString("Rua das Flores 1\nTraseiras"), client});
        // td is set when the base fixture opens the company, so the source can be connected only
        // after the base SetUp.
        source.SetDataSet(&td->FACTable());
    }

    // A transport note with its unload and load addresses.
    int Note(const QString &date, int entity, const QString &address, const QString &zipcode, bool posted = true,
             const QString &type = "GR")
    {
        // A draft is told from a posted note by its null number. The posted notes here all carry
        // number 1, so tests find them by Serie.
        const int serie = AddDoc({.tipo = type, .data = date, .numero = posted ? QVariant(1) : QVariant(),
                                  .entidade = entity});
        // Both ends get the same address, so a single note can feed the load search and the unload
        // search.
        Db().Exec("UPDATE FAC SET shipToMorada = ?, shipToZipcode = ?, shipToCodPais = '054400', "
                  "shipFromMorada = ?, shipFromZipcode = ?, shipFromCodPais = '054400' WHERE Serie = ?",
                  {address, zipcode, address, zipcode, serie});
        // The rows were written by SQL, past the table. Without the refresh, Locate could miss the
        // new note or show it without its addresses.
        td->FACTable().Refresh();
        return serie;
    }

    // A failed ASSERT leaves this helper only; the calling test goes on with whatever row is
    // current.
    void MakeCurrent(int serie) { ASSERT_TRUE(td->FACTable().Locate("Serie", serie)); }
    QString DocText(const char *field) { return td->FACTable().FieldByName(field)->AsString(); }

    // The rows the search shows, as "address|zipcode".
    QStringList Found(bool shipTo)
    {
        // The search gets no client from here: it takes it from the current document, so
        // MakeCurrent has to come before Found.
        TshipAddressSearch search(*td);
        search.SetShipTo(shipTo);
        search.show();
        QStringList rows;
        QAbstractItemModel *model = search.Grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString() + "|" + model->index(row, 1).data().toString();
        // Checked on each call, so the same line covers a filled grid with OK enabled and an empty
        // one with OK disabled.
        EXPECT_EQ(search.OkButton()->isEnabled(), !rows.isEmpty());
        return rows;
    }

    // SetShipTo is called for the unload side only, so the load panel is tested in the state it
    // has when nobody chooses a side.
    std::unique_ptr<TshipAddress> Panel(bool shipTo)
    {
        auto panel = std::make_unique<TshipAddress>(*td);
        if (shipTo)
            panel->SetShipTo(true);
        // The side is settled before the fields are bound, since the two sides edit different
        // columns of the same row.
        panel->SetDataSource(&source);
        panel->BindFields();
        return panel;
    }

    int client = 0;
    TDataSource source;
};

TEST_F(ShipAddressTest, SedeFillsTheCompanysAddressAndPortugal)
{
    const int draft = Note("2025-03-01", client, "", "", false);
    MakeCurrent(draft);
    auto from = Panel(false);
    EXPECT_EQ(from->title(), "Local de Carga");
    EXPECT_EQ(from->FillButton()->text(), "Sede");
    EXPECT_EQ(from->ZipcodeEdit()->placeholderText(), "Ex: 1200-129 LISBOA");

    // Company settings without an address: the country is still Portugal.
    from->FillButton()->click();
    EXPECT_TRUE(handled.isEmpty()) << handled.join("; ");
    // The button puts the document into edit and leaves it there; the new address reaches the
    // database with Post at the end of the test.
    EXPECT_EQ(td->FACTable().State(), TDataSetState::dsEdit);
    EXPECT_EQ(DocText("shipFromMorada"), "");
    // The postal code and the city are joined with a space between them. Both are empty here, so
    // the space alone remains; with "2500-100" and "Pero Pinheiro" below, the same join gives
    // "2500-100 Pero Pinheiro".
    EXPECT_EQ(DocText("shipFromZipcode"), " ");
    EXPECT_EQ(DocText("shipFromCodPais"), "054400");
    EXPECT_EQ(from->CountryBox()->currentData().toString(), "054400");

    // The settings change after the panel was built and has been used once, so the next click
    // passes only if the button reads them at that moment.
    Config().WriteString("emp_address", "Zona Industrial, lote 4");
    Config().WriteString("emp_postalcode", "2500-100");
    Config().WriteString("emp_city", "Pero Pinheiro");
    from->FillButton()->click();
    EXPECT_EQ(from->AddressEdit()->toPlainText(), "Zona Industrial, lote 4");
    EXPECT_EQ(from->ZipcodeEdit()->text(), "2500-100 Pero Pinheiro");
    from->grab().save(ArtifactPath("shipaddress.png"));
    td->FACTable().Post();
    EXPECT_EQ(Db().SelectValue("SELECT shipFromZipcode FROM FAC WHERE Serie = ?", {draft}).toString(),
              "2500-100 Pero Pinheiro");
}

TEST_F(ShipAddressTest, MoradaDoClienteCopiesTheClientsAddress)
{
    MakeCurrent(Note("2025-03-01", client, "", "", false));
    auto to = Panel(true);
    EXPECT_EQ(to->title(), "Local de Descarga");
    EXPECT_EQ(to->FillButton()->text(), "Morada do Cliente");
    to->FillButton()->click();
    EXPECT_EQ(DocText("shipToMorada"), "Rua das Flores 1\nTraseiras");
    EXPECT_EQ(DocText("shipToZipcode"), "4000-001 PORTO");
    EXPECT_EQ(DocText("shipToCodPais"), "054400");
    EXPECT_EQ(DocText("shipFromMorada"), "") << "the other panel's address is untouched";
    // Dropping the edit returns the table to browse, so the second half does not start with the
    // first note's changes pending.
    td->FACTable().Cancel();

    // A client that is not found changes nothing.
    MakeCurrent(Note("2025-03-01", 4242, "Antiga", "1000-001 LISBOA", false));
    // The panel built for the first note is used again: it follows the current row through the
    // data source, so this click works on the note of entity 4242.
    to->FillButton()->click();
    EXPECT_EQ(DocText("shipToMorada"), "Antiga");
    EXPECT_EQ(DocText("shipToZipcode"), "1000-001 LISBOA");
}

TEST_F(ShipAddressTest, APostedNotesPanelsAreReadOnly)
{
    MakeCurrent(Note("2025-03-01", client, "Rua A", "1000-001 LISBOA", false));
    auto from = Panel(false);
    auto to = Panel(true);
    EXPECT_FALSE(from->AddressEdit()->isReadOnly());
    // One key is enough to put the document into edit and carry the text to the field. The Cancel
    // below takes the X away again, which the last check of "1000-001 LISBOA" relies on.
    QTest::keyClicks(to->ZipcodeEdit(), "X");
    EXPECT_EQ(DocText("shipToZipcode"), "1000-001 LISBOAX") << "a draft's address can be changed";
    td->FACTable().Cancel();

    for (TshipAddress *panel : {from.get(), to.get()}) {
        // The lock comes from SetEditable, which the owner of the panel has to call. The note here
        // is still a draft, so the panel does not derive the state from the number.
        panel->SetEditable(false);
        EXPECT_TRUE(panel->AddressEdit()->isReadOnly());
        EXPECT_TRUE(panel->ZipcodeEdit()->isReadOnly());
        EXPECT_FALSE(panel->FillButton()->isEnabled());
        EXPECT_FALSE(panel->SearchButton()->isEnabled());
    }
    // The state is checked as well as the text: a key typed into a locked panel must not even open
    // an edit.
    QTest::keyClicks(to->ZipcodeEdit(), "Y");
    EXPECT_EQ(td->FACTable().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(DocText("shipToZipcode"), "1000-001 LISBOA");

    from->SetEditable(true);
    EXPECT_TRUE(from->FillButton()->isEnabled());
    EXPECT_FALSE(from->AddressEdit()->isReadOnly());
}

TEST_F(ShipAddressTest, TheAddressKeepsAtMostSixtyCharacters)
{
    MakeCurrent(Note("2025-03-01", client, "", "", false));
    auto from = Panel(false);
    // Of the 70 characters typed, the last 10 are dropped while typing, and the field receives the
    // same 60 that the edit shows.
    QTest::keyClicks(from->AddressEdit(), QString(70, 'a'));
    EXPECT_EQ(from->AddressEdit()->toPlainText().size(), TshipAddress::kMaxAddressLength);
    // The literal 60 ties the constant to a fixed value: a change of kMaxAddressLength alone makes
    // this line fail.
    EXPECT_EQ(DocText("shipFromMorada"), QString(60, 'a'));
}

TEST_F(ShipAddressTest, SearchListsEachEarlierAddressOnceByItsFirstUse)
{
    const int other = AddEntity("Outro");
    Note("2024-01-10", client, "Rua A", "1000-001 LISBOA");
    Note("2025-02-01", client, "Rua A", "1000-001 LISBOA");           // again: placed by 2024-01-10
    Note("2024-06-01", client, "Rua B", "2000-001 SANTAREM", true, "GT");
    Note("2024-09-01", client, "Rua sem codigo", "");                 // no postal code
    Note("2025-01-01", client, "Rua Rascunho", "3000-001 COIMBRA", false);
    Note("2024-12-01", other, "Rua do Outro", "4000-001 PORTO");
    Note("2013-05-01", other, "Rua Antiga", "5000-001 VILA REAL");     // before June 2013
    const int current = Note("2025-03-01", client, "", "", false);
    MakeCurrent(current);

    // The latest first use comes first: Rua B from 2024-06-01 stands before Rua A from 2024-01-10.
    // Ordered by last use, Rua A would lead with 2025-02-01.
    EXPECT_EQ(Found(true), (QStringList{"Rua B|2000-001 SANTAREM", "Rua A|1000-001 LISBOA"}))
        << "unload addresses of this client only";
    // Rua Antiga belongs to the other client, so this list, not the one above, shows the date
    // limit at work. The draft and the note without a postal code are missing from both.
    EXPECT_EQ(Found(false),
              (QStringList{"Rua do Outro|4000-001 PORTO", "Rua B|2000-001 SANTAREM", "Rua A|1000-001 LISBOA"}))
        << "load addresses of any client since June 2013";

    // A client without earlier notes: an empty grid and OK disabled.
    MakeCurrent(Note("2025-03-01", AddEntity("Novo"), "", "", false));
    EXPECT_TRUE(Found(true).isEmpty());
}

TEST_F(ShipAddressTest, ProcurarPutsTheChosenAddressIntoTheDocument)
{
    Note("2024-01-10", client, "Rua A", "1000-001 LISBOA");
    MakeCurrent(Note("2025-03-01", client, "", "", false));
    auto to = Panel(true);

    // The handler must be set before the click, because the click does not return until the modal
    // search has closed.
    WhenModalShows<TshipAddressSearch>([](TshipAddressSearch *search) {
        EXPECT_EQ(search->windowTitle(), "Moradas recentes");
        search->Grid()->selectRow(0);
        search->OkButton()->click();
    });
    to->SearchButton()->click();
    EXPECT_TRUE(handled.isEmpty()) << handled.join("; ");
    EXPECT_EQ(td->FACTable().State(), TDataSetState::dsEdit);
    EXPECT_EQ(DocText("shipToMorada"), "Rua A");
    EXPECT_EQ(DocText("shipToZipcode"), "1000-001 LISBOA");
    EXPECT_EQ(DocText("shipToCodPais"), "054400");
    // Back to browse with an empty address; otherwise the cancelled search below would find the
    // first choice still in place and prove nothing.
    td->FACTable().Cancel();

    // Cancelled: nothing changes and the document is not put into edit.
    WhenModalShows<TshipAddressSearch>([](TshipAddressSearch *search) { search->reject(); });
    to->SearchButton()->click();
    EXPECT_EQ(td->FACTable().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(DocText("shipToMorada"), "");
}

} // namespace
