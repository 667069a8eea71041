#pragma once

#include "dataset.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>

#include <optional>

namespace tolmar {

// How an editor's status indicator looks: its text, its text colour (none keeps the colour it
// had) and its background.
struct EditorStatusLook
{
    QString text;
    std::optional<QColor> foreground;
    QColor background;

    bool operator==(const EditorStatusLook &) const = default;
};

// Which buttons of a record editor are usable.
struct EditorButtons
{
    bool post = false;
    bool cancel = false;
    bool close = false;   // the way out of the older editors; "exit" on the newer ones
    bool goBack = false;
    bool options = false; // the options panel (older editors) or options button (newer ones)

    bool operator==(const EditorButtons &) const = default;
};

// Older editors: the status by the state of the edited data, read-only meaning the editor never
// lets the data be changed. Button face comes from the palette.
EditorStatusLook RecordStatusLook(TDataSetState state, bool readOnly, const QPalette &palette);
// Older editors: saving and cancelling while editing, closing, going back (when there is a record
// to go back to) and the options while not.
EditorButtons RecordButtons(bool editing, bool hasGoBack);

// Newer editors: what the registered sources together say the record is.
enum class EditMode { Novo = 0, Alterado = 1, Consulta = 2 };

// One registered source: whether it is the editor's own source, and its state.
struct RegisteredSourceState
{
    bool main = false;
    TDataSetState state = TDataSetState::dsInactive;
};

// The editor's own source decides between new and changed; any other source being changed makes
// the record changed, unless it is new.
EditMode ComputeEditMode(const QList<RegisteredSourceState> &sources);
QString EditModeText(EditMode mode);
EditorStatusLook EditModeLook(EditMode mode, const QPalette &palette);
// Saving and cancelling while new or changed; leaving and the options while only looking.
EditorButtons EditModeButtons(EditMode mode);

} // namespace tolmar
