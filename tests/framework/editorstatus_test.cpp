// The status indicator and the buttons of both record-editor families, and the mode the newer
// editors compute over their sources.
#include "editorstatus.h"

#include <gtest/gtest.h>

using namespace tolmar;

namespace {

constexpr auto Inactive = TDataSetState::dsInactive;
constexpr auto Browse = TDataSetState::dsBrowse;
constexpr auto Edit = TDataSetState::dsEdit;
constexpr auto Insert = TDataSetState::dsInsert;

// Gives the palette a text colour that is not plain black, so a look that takes its colour from
// the palette can be told from one that uses a fixed black.
QPalette TestPalette()
{
    QPalette p;
    p.setColor(QPalette::Button, QColor(0xd4, 0xd0, 0xc8));
    p.setColor(QPalette::WindowText, QColor(0x11, 0x22, 0x33));
    return p;
}

} // namespace

TEST(RecordStatus, TextAndColoursFollowTheState)
{
    const QPalette p = TestPalette();
    const QColor face = p.color(QPalette::Button);
    struct Case
    {
        TDataSetState state;
        bool readOnly;
        // Holds the text, the text colour and the background. An empty text colour means that the
        // current one is left alone.
        EditorStatusLook look;
    } cases[] = {
        {Browse, true, {"Só leitura", QColor(Qt::black), QColor(Qt::yellow)}},
        {Browse, false, {"Consulta", QColor(Qt::black), face}},
        {Edit, false, {"Modificado", QColor(Qt::white), QColor("#000080")}},
        {Insert, false, {"Novo", QColor(Qt::white), QColor("#008000")}},
        // The read-only flag only marks browsing: editing states keep their own look.
        {Edit, true, {"Modificado", QColor(Qt::white), QColor("#000080")}},
        // Closed data: a blank and the text colour left as it was.
        {Inactive, false, {" ", std::nullopt, face}},
        {Inactive, true, {" ", std::nullopt, face}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.state) << " readOnly=" << c.readOnly);
        EXPECT_EQ(RecordStatusLook(c.state, c.readOnly, p), c.look);
    }
}

// Post and cancel are enabled while editing, close and options while browsing. Go back needs both
// browsing and somewhere to go, so hasGoBack makes no difference during an edit.
TEST(RecordStatus, ButtonsWhileEditingAndBrowsing)
{
    struct Case
    {
        bool editing, hasGoBack;
        EditorButtons buttons; // post, cancel, close, goBack, options
    } cases[] = {
        {true, false, {true, true, false, false, false}},
        {true, true, {true, true, false, false, false}},
        {false, false, {false, false, true, false, true}},
        {false, true, {false, false, true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "editing=" << c.editing << " goBack=" << c.hasGoBack);
        EXPECT_EQ(RecordButtons(c.editing, c.hasGoBack), c.buttons);
    }
}

// An inserting main source gives Novo and an editing one Alterado. A changed detail lifts Consulta
// to Alterado but never turns Novo into Alterado, so a new record stays new while its details are
// edited.
TEST(EditModeOfSources, MainSourceDecidesNewOrChangedAndOthersOnlyChange)
{
    struct Case
    {
        const char *what;
        // Each entry pairs a flag for the main source with its state. A browsing main source does
        // not undo a change: {false, Edit} followed by {true, Browse} still yields Alterado.
        QList<RegisteredSourceState> sources;
        EditMode mode;
    } cases[] = {
        {"nothing registered", {}, EditMode::Consulta},
        {"main closed", {{true, Inactive}}, EditMode::Consulta},
        {"main browsing", {{true, Browse}}, EditMode::Consulta},
        {"main inserting", {{true, Insert}}, EditMode::Novo},
        {"main editing", {{true, Edit}}, EditMode::Alterado},
        {"detail editing, main browsing", {{true, Browse}, {false, Edit}}, EditMode::Alterado},
        {"detail inserting, main browsing", {{true, Browse}, {false, Insert}}, EditMode::Alterado},
        {"detail changing a new record", {{true, Insert}, {false, Insert}, {false, Edit}}, EditMode::Novo},
        {"details browsing", {{true, Edit}, {false, Browse}, {false, Inactive}}, EditMode::Alterado},
        // Walked in registration order: a main source after a changed detail still decides.
        {"main registered last, inserting", {{false, Edit}, {true, Insert}}, EditMode::Novo},
        {"main registered last, browsing", {{false, Edit}, {true, Browse}}, EditMode::Alterado},
    };
    for (const Case &c : cases) {
        // Names the failing case in the output, since the comparison alone would show only two
        // modes.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ComputeEditMode(c.sources), c.mode);
    }
}

TEST(EditModeOfSources, LookAndButtonsOfEachMode)
{
    const QPalette p = TestPalette();
    // The parentheses around the expected value are needed: the preprocessor does not treat braces
    // as grouping, so the commas inside would split the macro's arguments.
    EXPECT_EQ(EditModeLook(EditMode::Novo, p), (EditorStatusLook{"Novo", QColor(Qt::white), QColor("#008000")}));
    EXPECT_EQ(EditModeLook(EditMode::Alterado, p), (EditorStatusLook{"Alterado", QColor(Qt::white), QColor("#000080")}));
    // Browsing takes both colours from the palette here, whereas RecordStatusLook gives black text
    // for the same "Consulta".
    EXPECT_EQ(EditModeLook(EditMode::Consulta, p),
              (EditorStatusLook{"Consulta", p.color(QPalette::WindowText), p.color(QPalette::Button)}));

    // The flags stand for post, cancel, close, goBack and options, in that order. EditModeButtons
    // is given no go-back information, and goBack stays off in all three modes.
    const EditorButtons changing{true, true, false, false, false};
    const EditorButtons looking{false, false, true, false, true};
    EXPECT_EQ(EditModeButtons(EditMode::Novo), changing);
    EXPECT_EQ(EditModeButtons(EditMode::Alterado), changing);
    EXPECT_EQ(EditModeButtons(EditMode::Consulta), looking);
}
