// The older record editors driven by the main data module: a chain of entity editors over the
// company's entity table, jumping to another record and coming back.
#include "fieldbindings.h"
#include "parenteditoradapter.h"
#include "tdfixture.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace tolmar::test {
namespace {

// Each editor, once shown, takes the next step of the script (or closes when there is none).
class ChainEditor : public TParentEditRecord
{
public:
    using Step = std::function<void(ChainEditor &)>;
    ChainEditor(TDataSet &ent, QList<Step> &script)
        : m_script(script)
    {
        setObjectName("ENTEditForm");
        Source->SetDataSet(&ent);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        TParentEditRecord::showEvent(event);
        QMetaObject::invokeMethod(this, [this] {
            if (m_script.isEmpty())
                CloseButton->click();
            else
                m_script.takeFirst()(*this);
        }, Qt::QueuedConnection);
    }

private:
    QList<Step> &m_script;
};

class ParentEditorChain : public TDTest
{
protected:
    QList<ChainEditor::Step> script;
    QStringList seen;

    void SetUp() override
    {
        TDTest::SetUp();
        td->Editors().Register("ENT", ParentEditorFactory([this] {
            return std::make_unique<ChainEditor>(td->EntTable(), script);
        }));
    }
    // What an editor shows when its step comes.
    ChainEditor::Step Seen(std::function<void(ChainEditor &)> then)
    {
        return [this, then](ChainEditor &e) {
            seen << DSField(td->EntTable(), "Nome")->AsString() + " | " + e.goBackButton->toolTip() + " | "
                        + e.StatusText->text();
            then(e);
        };
    }
};

TEST_F(ParentEditorChain, JumpingToAnotherRecordAndComingBackOpensTheFirstAgain)
{
    const int ana = AddEntity("Ana Lda");
    const int bruno = AddEntity("Bruno SA");
    const QString toBruno = "ENT" + QString::number(bruno);
    script = {
        Seen([&](ChainEditor &e) { e.JumpToRecord(toBruno); }),
        Seen([](ChainEditor &e) { e.goBackButton->click(); }),
        Seen([](ChainEditor &e) { e.CloseButton->click(); }),
    };
    EXPECT_FALSE(td->EditRecord("ENT", QString::number(ana)));
    EXPECT_EQ(seen, (QStringList{"Ana Lda |  | Consulta", "Bruno SA | Regressar a Ana Lda | Consulta",
                                 "Ana Lda |  | Consulta"}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ParentEditorChain, ANewEntitySavedThroughTheEditorTakesTheTablesDefaults)
{
    script = {[](ChainEditor &e) {
        DSField(*e.Source->DataSet(), "Nome")->SetAsString("Carla Unipessoal");
        e.PostButton->click(); // "Continua a introduzir?" answered No: the editor closes
    }};
    answerYes = false;
    td->NewRecordInEditor("ENT");
    EXPECT_EQ(questions, QStringList("Continua a introduzir?"));
    EXPECT_EQ(Db().SelectValue("SELECT Moeda FROM ENT WHERE Nome = ?", {"Carla Unipessoal"}).toString(), "EUR");
}

} // namespace
} // namespace tolmar::test
