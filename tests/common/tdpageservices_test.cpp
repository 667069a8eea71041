/*
 * Runs a query page and a list page against an open company. While a TDPageServices object lives,
 * PageServices() returns it, and the pages reach the company's data and editors through it. The
 * fixture registers an editor for ENT that writes its requests into a shared list, so the test can
 * see which record a page asked to open. Leaving the list page stores its sort order and position
 * in the program configuration, which the fixture therefore has to provide.
 */
#include "dbparentform.h"
#include "ktdbisamparentform.h"
#include "pagequery.h"
#include "tdfixture.h"
#include "tdpageservices.h"

#include <QAction>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// An editor that only records what it was asked.
class RecordingEditor : public TDRecordEditor
{
public:
    explicit RecordingEditor(QStringList &calls) : m_calls(calls) {}
    void SetModuleCode(const QString &) override {}
    void SetGoBackCaption(const QString &) override {}
    void EditRecord(const QString &key) override { m_calls << "edit " + key; }
    void NewRecord() override { m_calls << "new"; }
    bool WentBack() const override { return false; }
    QString ResultLink() const override { return QString(); }

private:
    // Refers to the fixture's list, so the record of calls outlives the editors, which the
    // registered factory creates anew.
    QStringList &m_calls;
};

class CompanyPages : public TDTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates td, whose editor registry is used below.
        TDTest::SetUp();
        Globals().ProgramConfig = std::make_unique<TKTConfig>("TOLMAR");
        td->Editors().Register("ENT", [this] { return std::make_unique<RecordingEditor>(calls); });
    }
    void TearDown() override
    {
        Globals().ProgramConfig.reset();
        TDTest::TearDown();
    }
    QStringList calls;
};

} // namespace

TEST_F(CompanyPages, PagesReadTheOpenCompanyAndOpenItsEditors)
{
    const int serie = AddEntity("Papelaria Central");
    {
        TDPageServices services(*td);
        ASSERT_EQ(PageServices(), &services);

        TKTDBISAMParentForm query;
        query.SetTableName("ENT");
        query.BuildSelect("Serie, Nome", {"Nome = 'Papelaria Central'"}, "");
        query.RunSQL();
        ASSERT_EQ(query.Query()->rowCount(), 1);
        EXPECT_EQ(query.Query()->Value(0, "Serie").toInt(), serie);

        TDBParentForm list;
        list.setObjectName("entform");
        list.SetObjectCode("ENT");
        list.SetTable(&td->EntTable());
        list.Activate();
        // The list's actions work on the table's current record, so the cursor must stand on the
        // new entity before Consultar is triggered.
        td->EntTable().Locate("Serie", serie);
        list.Consultar()->trigger();
        list.Introduzir()->trigger();
        EXPECT_EQ(calls, QStringList({"edit " + QString::number(serie), "new"}));

        td->EntTable().SetIndexFieldNames("Nome");
        // Writes the index field and the current record's value in it under the page's object
        // name, hence the entform part of the paths below.
        list.Deactivate();
        EXPECT_EQ(Globals().ProgramConfig->ReadString("forms\\entform\\IndexFieldNames"), "Nome");
        EXPECT_EQ(Globals().ProgramConfig->ReadString("forms\\entform\\IndexKey"), "Papelaria Central");
    }
    EXPECT_EQ(PageServices(), nullptr);
}
