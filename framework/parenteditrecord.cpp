/*
 * Builds the common frame of a modal record editor and ties its buttons to the dataset behind
 * Source. NewRecord and EditRecord first open the dataset, then put it on the right record, and
 * only then run the dialog. Button clicks and state changes of Source go through RunGuarded;
 * ShowState sets the status text and the buttons from the current state. The dialog's outcome is
 * left in the go-back flag and the result link, to be read after the modal call returns.
 */
#include "parenteditrecord.h"

#include "ktapplication.h"
#include "prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolmar {

void RunGuarded(const std::function<void()> &action)
{
    // DeliverGuarded is given a callable with a result, so the action is wrapped to return true
    // once it has run through.
    DeliverGuarded([&] {
        action();
        return true;
    });
}

void ShowStatusLook(QLabel *label, const EditorStatusLook &look)
{
    QPalette palette = label->palette();
    if (look.foreground)
        palette.setColor(QPalette::WindowText, *look.foreground);
    palette.setColor(QPalette::Window, look.background);
    label->setPalette(palette);
    // A label does not paint its Window colour by itself; without this the background of the look
    // would not show.
    label->setAutoFillBackground(true);
    label->setText(look.text);
}

TParentEditRecord::TParentEditRecord(QWidget *parent)
    : QDialog(parent)
    , Source(new TDataSource(this))
    , ContentArea(new QWidget(this))
    , goBackButton(new QPushButton(QStringLiteral("Voltar"), this))
    , PostButton(new QPushButton(QStringLiteral("Gravar"), this))
    , CancelButton(new QPushButton(QStringLiteral("Cancelar"), this))
    , CloseButton(new QPushButton(QStringLiteral("Fechar"), this))
    , StatusText(new QLabel(this))
    , OptionsPanel(new QWidget(this))
    , OpcoesButton(new QToolButton(OptionsPanel))
    , OptMenu(new QMenu(this))
{
    setWindowTitle(QStringLiteral("<classe mãe dos editores de fichas>"));
    goBackButton->setObjectName(QStringLiteral("goBackButton"));
    goBackButton->setToolTip(QStringLiteral("Voltar ao documento anterior"));
    PostButton->setObjectName(QStringLiteral("PostButton"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    StatusText->setObjectName(QStringLiteral("StatusText"));
    StatusText->setAlignment(Qt::AlignCenter);
    StatusText->setMinimumWidth(90);
    OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
    OpcoesButton->setObjectName(QStringLiteral("OpcoesButton"));
    OpcoesButton->setText(QStringLiteral("Opções"));
    OpcoesButton->setMenu(OptMenu);
    OpcoesButton->setPopupMode(QToolButton::InstantPopup);
    OptMenu->setObjectName(QStringLiteral("OptMenu"));
    // Return must not save behind the user's back: saving is a click on Gravar.
    for (QPushButton *button : {goBackButton, PostButton, CancelButton, CloseButton})
        button->setAutoDefault(false);

    auto *options = new QHBoxLayout(OptionsPanel);
    options->setContentsMargins(0, 0, 0, 0);
    options->addWidget(OpcoesButton);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(StatusText);
    bottom->addWidget(OptionsPanel);
    bottom->addStretch(1);
    bottom->addWidget(goBackButton);
    bottom->addWidget(PostButton);
    bottom->addWidget(CancelButton);
    bottom->addWidget(CloseButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ContentArea, 1);
    layout->addLayout(bottom);

    connect(PostButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { PostClick(); }); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { CancelClick(); }); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { CloseClick(); }); });
    connect(goBackButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { GoBackClick(); }); });
    // Saving, cancelling or starting an edit therefore refreshes the buttons without the click
    // handlers doing so themselves.
    connect(Source, &TDataSource::StateChanged, this, [this] { RunGuarded([this] { ShowState(); }); });
}

TParentEditRecord::~TParentEditRecord()
{
    // A dataset that dies with the dialog's children announces it through Source: the editor is
    // no longer there to show a state.
    disconnect(Source, nullptr, this, nullptr);
}

bool TParentEditRecord::OpenData()
{
    TDataSet *ds = DataSetOrNull();
    if (!ds) {
        ShowMessage(QStringLiteral("A propriedade DATASET não pode ser NIL!\rForm:") + objectName());
        return false;
    }
    if (!ds->Active())
        ds->Open();
    return true;
}

void TParentEditRecord::NewRecord()
{
    if (!OpenData())
        return;
    // The record must be appended before InitNewRecord, which fills its defaults, and both must
    // come before exec, which blocks until the dialog closes.
    DataSetOrNull()->Append();
    InitNewRecord();
    exec();
}

void TParentEditRecord::EditRecord(const QString &key)
{
    if (!OpenData())
        return;
    if (!DataSetOrNull()->FindKey({key})) {
        ShowMessage(QStringLiteral("O registo \"") + key + QStringLiteral("\" não foi encontrado na base de dados."));
        return;
    }
    exec();
}

bool TParentEditRecord::IsEditing() const
{
    return Source->IsEditing();
}

void TParentEditRecord::JumpToRecord(const QString &typedId)
{
    // The first three characters of the id name its class: with module code "ABC", "ABC12" is
    // taken and "XYZ12" is ignored.
    if (typedId.left(3) != m_moduleCode)
        return;
    m_resultLink = typedId;
    // The base method is called directly because the override in this class refuses to close while
    // the record is being changed.
    QDialog::reject();
}

void TParentEditRecord::reject()
{
    // Escape and the window's close button also arrive here, so neither can close the dialog
    // during an edit; the user has to save or cancel first.
    if (IsEditing())
        return;
    QDialog::reject();
}

void TParentEditRecord::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // the window manager showing it again, not the editor opening
    // Checked on showing rather than in the constructor, because derived editors add their menu
    // items after this base has been built.
    OpcoesButton->setEnabled(!OptMenu->actions().isEmpty());
    // The caption is set from outside after construction, so the tooltip can only be taken over
    // now.
    goBackButton->setToolTip(m_goBackText);
    // The dataset may have reached its state before the dialog was shown, so the first display
    // does not wait for a state change.
    RunGuarded([this] { ShowState(); });
}

void TParentEditRecord::PostClick()
{
    TDataSet *ds = DataSetOrNull();
    if (!ds)
        return;
    // The state has to be read before Post, because a saved record is no longer in insert state.
    const bool inserting = ds->State() == TDataSetState::dsInsert;
    // If Post raises, the lines below do not run: no question is asked and the dialog stays open
    // with the error reported by the guard.
    ds->Post();
    // Saving changes to an existing record leaves the editor open on it, as does a new record when
    // continued entry is off.
    if (!inserting || !m_continueInsert)
        return;
    if (AskYesNo(QStringLiteral("Continua a introduzir?")))
        ds->Append();
    else
        QDialog::reject();
}

void TParentEditRecord::CancelClick()
{
    TDataSet *ds = DataSetOrNull();
    if (!ds)
        return;
    // Read before Cancel, which ends the insert state.
    const bool inserting = ds->State() == TDataSetState::dsInsert;
    ds->Cancel();
    // A cancelled new record leaves nothing to show, so the editor closes; after a cancelled
    // change it stays open on the existing record.
    if (inserting)
        QDialog::reject();
}

void TParentEditRecord::CloseClick()
{
    QDialog::reject();
}

void TParentEditRecord::GoBackClick()
{
    // Set before closing, so that the caller can tell this way of leaving from a plain close.
    m_wentBack = true;
    QDialog::reject();
}

void TParentEditRecord::ShowState()
{
    bool editing = IsEditing();
    // Read-only is enforced here, after the dataset has entered an edit, and not by locking the
    // controls. The local flag was read before Cancel, so it is corrected by hand for the button
    // states below.
    if (m_readOnly && editing) {
        DataSetOrNull()->Cancel();
        editing = false;
    }
    // Source's state is read again here, after a possible Cancel, so the text shows the state that
    // remains.
    ShowStatusLook(StatusText, RecordStatusLook(Source->State(), m_readOnly, palette()));
    // An empty go-back caption means there is no document to return to, and that is passed on as
    // the second argument.
    const EditorButtons buttons = RecordButtons(editing, !m_goBackText.isEmpty());
    PostButton->setEnabled(buttons.post);
    CancelButton->setEnabled(buttons.cancel);
    CloseButton->setEnabled(buttons.close);
    goBackButton->setEnabled(buttons.goBack);
    OptionsPanel->setVisible(buttons.options);
}

} // namespace tolmar
