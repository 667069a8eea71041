/*
 * Turns data states into what a record editor shows: its status text and colours, and which
 * buttons can be used. RecordStatusLook and RecordButtons work straight from one state or flag.
 * The newer path first folds a list of sources into one EditMode with ComputeEditMode, then
 * derives text, look and buttons from that mode. Nothing is remembered between calls, so a caller
 * has to ask again after a state changes.
 */
#include "editorstatus.h"

namespace tolmar {

namespace {

const QColor kNavy(0x00, 0x00, 0x80);
const QColor kGreen(0x00, 0x80, 0x00);

} // namespace

EditorStatusLook RecordStatusLook(TDataSetState state, bool readOnly, const QPalette &palette)
{
    const QColor buttonFace = palette.color(QPalette::Button);
    switch (state) {
    case TDataSetState::dsBrowse:
        // Read-only changes the look only while browsing; dsEdit and dsInsert keep their own look
        // whatever the flag says.
        if (readOnly)
            return {QStringLiteral("Só leitura"), QColor(Qt::black), QColor(Qt::yellow)};
        return {QStringLiteral("Consulta"), QColor(Qt::black), buttonFace};
    case TDataSetState::dsEdit:
        return {QStringLiteral("Modificado"), QColor(Qt::white), kNavy};
    case TDataSetState::dsInsert:
        return {QStringLiteral("Novo"), QColor(Qt::white), kGreen};
    default:
        return {QStringLiteral(" "), std::nullopt, buttonFace};
    }
}

EditorButtons RecordButtons(bool editing, bool hasGoBack)
{
    EditorButtons b;
    b.post = editing;
    b.cancel = editing;
    b.close = !editing;
    b.goBack = !editing && hasGoBack;
    b.options = !editing;
    return b;
}

// An empty list, or one where no source is being edited or inserted, gives Consulta.
EditMode ComputeEditMode(const QList<RegisteredSourceState> &sources)
{
    EditMode mode = EditMode::Consulta;
    for (const RegisteredSourceState &s : sources) {
        if (s.main) {
            if (s.state == TDataSetState::dsInsert)
                mode = EditMode::Novo;
            else if (s.state == TDataSetState::dsEdit)
                mode = EditMode::Alterado;
        } else if ((s.state == TDataSetState::dsEdit || s.state == TDataSetState::dsInsert) && mode != EditMode::Novo) {
            // The test for Novo makes the order of the sources irrelevant when one of them is
            // main: a changed detail before an inserting main gives Alterado, then Novo; after it,
            // Novo stays.
            mode = EditMode::Alterado;
        }
    }
    return mode;
}

QString EditModeText(EditMode mode)
{
    switch (mode) {
    case EditMode::Novo:
        return QStringLiteral("Novo");
    case EditMode::Alterado:
        return QStringLiteral("Alterado");
    default:
        return QStringLiteral("Consulta");
    }
}

EditorStatusLook EditModeLook(EditMode mode, const QPalette &palette)
{
    switch (mode) {
    case EditMode::Novo:
        return {EditModeText(mode), QColor(Qt::white), kGreen};
    case EditMode::Alterado:
        return {EditModeText(mode), QColor(Qt::white), kNavy};
    default:
        return {EditModeText(mode), palette.color(QPalette::WindowText), palette.color(QPalette::Button)};
    }
}

// goBack keeps its default of false in each mode.
EditorButtons EditModeButtons(EditMode mode)
{
    const bool changing = mode != EditMode::Consulta;
    EditorButtons b;
    b.post = changing;
    b.cancel = changing;
    b.close = !changing;
    b.options = !changing;
    return b;
}

} // namespace tolmar
