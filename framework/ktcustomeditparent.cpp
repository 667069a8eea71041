/*
 * Builds a record editor dialog and keeps its buttons, status and hidden controls in step with its
 * data sources. Registered sources report state changes to UpdateMode, which computes one mode
 * from all of them. The buttons lead to PostAll and CancelAll, which act on the sources being
 * edited. Showing the dialog opens the data through OpenData, so the sources and parameters it
 * uses must be in place before that. Sources and controls are held by weak pointers, and those
 * already destroyed are skipped.
 */
#include "ktcustomeditparent.h"

#include "fieldbindings.h"
#include "formtools.h"
#include "ktconfig.h"
#include "ktlang.h"
#include "parenteditrecord.h"
#include "prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolmar {

// Members are built in the order the header declares them, so _BottomPanel must stay declared
// ahead of the labels and buttons created inside it. The window flags give a title bar without a
// close button.
TKTCustomEditParent::TKTCustomEditParent(const QString &caption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , Source(new TDataSource(this))
    , _TopPanel(new QWidget(this))
    , _LeftPanel(new QWidget(this))
    , _RightPanel(new QWidget(this))
    , _PageControl(new QTabWidget(this))
    , _BottomPanel(new QWidget(this))
    , _StatusPanel(new QLabel(_BottomPanel))
    , ObjIDLabel(new QLabel(_BottomPanel))
    , _btnCancel(new QPushButton(TranslateCaption(QStringLiteral(":KTSKEL:cancel")), _BottomPanel))
    , _btnExit(new QPushButton(TranslateCaption(QStringLiteral(":KTSKEL:exit")), _BottomPanel))
    , _btnPost(new QPushButton(TranslateCaption(QStringLiteral(":KTSKEL:save")), _BottomPanel))
    , _btnOptions(new QToolButton(_BottomPanel))
    , _OptionsPopup(new QMenu(this))
    , m_params(std::make_unique<TKTConfig>(QStringLiteral("params")))
{
    _TopPanel->setObjectName(QStringLiteral("_TopPanel"));
    _LeftPanel->setObjectName(QStringLiteral("_LeftPanel"));
    _RightPanel->setObjectName(QStringLiteral("_RightPanel"));
    _PageControl->setObjectName(QStringLiteral("_PageControl"));
    _BottomPanel->setObjectName(QStringLiteral("_BottomPanel"));
    _StatusPanel->setObjectName(QStringLiteral("_StatusPanel"));
    _StatusPanel->setAlignment(Qt::AlignCenter);
    _StatusPanel->setMinimumWidth(90);
    ObjIDLabel->setObjectName(QStringLiteral("ObjIDLabel"));
    ObjIDLabel->setAlignment(Qt::AlignCenter);
    _btnCancel->setObjectName(QStringLiteral("_btnCancel"));
    _btnExit->setObjectName(QStringLiteral("_btnExit"));
    _btnPost->setObjectName(QStringLiteral("_btnPost"));
    _btnOptions->setObjectName(QStringLiteral("_btnOptions"));
    _btnOptions->setText(TranslateCaption(QStringLiteral(":KTSKEL:options")));
    _btnOptions->setMenu(_OptionsPopup);
    _btnOptions->setPopupMode(QToolButton::InstantPopup);
    _OptionsPopup->setObjectName(QStringLiteral("_OptionsPopup"));
    // Otherwise Enter in a field could press one of them, as QDialog does with auto-default
    // buttons.
    for (QPushButton *button : {_btnCancel, _btnExit, _btnPost})
        button->setAutoDefault(false);

    auto *bottom = new QHBoxLayout(_BottomPanel);
    bottom->addWidget(_StatusPanel);
    bottom->addWidget(ObjIDLabel, 1);
    bottom->addWidget(_btnCancel);
    bottom->addWidget(_btnExit);
    bottom->addWidget(_btnPost);
    bottom->addWidget(_btnOptions);

    auto *middle = new QHBoxLayout;
    middle->addWidget(_LeftPanel);
    middle->addWidget(_PageControl, 1);
    middle->addWidget(_RightPanel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_TopPanel);
    layout->addLayout(middle, 1);
    layout->addWidget(_BottomPanel);

    connect(_btnPost, &QPushButton::clicked, this, [this] { RunGuarded([this] { PostClick(); }); });
    connect(_btnCancel, &QPushButton::clicked, this, [this] { RunGuarded([this] { CancelClick(); }); });
    connect(_btnExit, &QPushButton::clicked, this, [this] { RunGuarded([this] { ExitClick(); }); });

    // Source is registered first, so PostAll saves it before the detail sources that derived
    // editors add.
    RegisterSource(Source);
    setWindowTitle(caption);
    TranslateForm(this);
    // During construction this reaches only the base EditingChanged; a derived override is first
    // called by a later update, such as the one in showEvent.
    UpdateMode();
}

TKTCustomEditParent::~TKTCustomEditParent()
{
    // Datasets that die with the dialog's children announce it through their sources: the
    // editor is no longer there to show a mode.
    for (const QPointer<TDataSource> &source : std::as_const(m_sources)) {
        if (source)
            disconnect(source, nullptr, this, nullptr);
    }
}

void TKTCustomEditParent::RegisterSource(TDataSource *source)
{
    m_sources << source;
    connect(source, &TDataSource::StateChanged, this, &TKTCustomEditParent::UpdateMode);
}

void TKTCustomEditParent::AddHiddenOnNew(QWidget *control)
{
    m_hiddenOnNew << control;
}

void TKTCustomEditParent::AddLanguageEditor(TFieldBinding *binding, const QString &baseField)
{
    m_languageEditors.append({binding, baseField});
}

void TKTCustomEditParent::SetLanguage(const QString &suffix)
{
    // With base field "nome" and suffix "_en" the binding moves to "nome_en".
    for (const auto &[binding, baseField] : std::as_const(m_languageEditors)) {
        if (binding)
            binding->SetFieldName(baseField + suffix);
    }
}

void TKTCustomEditParent::PostAll()
{
    for (const QPointer<TDataSource> &source : std::as_const(m_sources)) {
        if (source && source->IsEditing())
            source->DataSet()->Post();
    }
    RefreshObjID();
}

void TKTCustomEditParent::CancelAll()
{
    for (const QPointer<TDataSource> &source : std::as_const(m_sources)) {
        if (source && source->IsEditing())
            source->DataSet()->Cancel();
    }
}

void TKTCustomEditParent::reject()
{
    // QDialog sends both Escape and close() through here, so this refusal also stops a queued
    // close while the record is being changed.
    if (m_mode != EditMode::Consulta)
        return;
    QDialog::reject();
}

void TKTCustomEditParent::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // the window manager showing it again, not the editor opening
    _btnOptions->setVisible(!_OptionsPopup->actions().isEmpty());
    // A failed opening is meant to end inside RunGuarded, so that the id and the mode are still
    // refreshed.
    RunGuarded([this] { OpenData(); });
    RefreshObjID();
    UpdateMode();
}

void TKTCustomEditParent::PostClick()
{
    PostAll();
}

void TKTCustomEditParent::CancelClick()
{
    if (!AskYesNo(TranslateCaption(QStringLiteral(":KTSKEL:cancel_record_confirm"))))
        return;
    // Read before CancelAll, whose state changes recompute m_mode. Cancelling must also come
    // before the close, which reject refuses while the mode is not Consulta.
    const bool wasNew = m_mode == EditMode::Novo;
    CancelAll();
    if (wasNew)
        PostCloseRequest();
}

void TKTCustomEditParent::ExitClick()
{
    PostCloseRequest();
}

void TKTCustomEditParent::PostCloseRequest()
{
    // The dialog is the call's context, so Qt drops the request if the dialog is destroyed first.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TKTCustomEditParent::UpdateMode()
{
    // The mode only drives what is shown: a source that cannot answer leaves it as it was.
    try {
        QList<RegisteredSourceState> states;
        for (const QPointer<TDataSource> &source : std::as_const(m_sources)) {
            // The first value tells the main source from the others.
            if (source)
                states.append({source == Source, source->State()});
        }
        // Set before anything is shown, so that an EditingChanged override reading Mode gets the
        // new one. Below, Novo passes true and hides the registered controls, Alterado passes true
        // and shows them, and Consulta passes false and shows them.
        m_mode = ComputeEditMode(states);
        ShowStatusLook(_StatusPanel, EditModeLook(m_mode, palette()));
        const EditorButtons buttons = EditModeButtons(m_mode);
        _btnPost->setEnabled(buttons.post);
        _btnCancel->setEnabled(buttons.cancel);
        _btnExit->setEnabled(buttons.close);
        _btnOptions->setEnabled(buttons.options);
        EditingChanged(m_mode != EditMode::Consulta);
        ShowHiddenOnNew(m_mode != EditMode::Novo);
    } catch (...) {
    }
}

void TKTCustomEditParent::ShowHiddenOnNew(bool show)
{
    for (const QPointer<QWidget> &control : std::as_const(m_hiddenOnNew)) {
        if (!control)
            continue;
        // A page is hidden through its tab, since QTabWidget itself decides which page is visible;
        // an index of -1 means the control sits elsewhere.
        const int tab = _PageControl->indexOf(control);
        if (tab >= 0)
            _PageControl->setTabVisible(tab, show);
        else
            control->setVisible(show);
    }
}

void TKTCustomEditParent::RefreshObjID()
{
    // Name "ENT" with key value 12 shows as "ent:12". Without a dataset, or when reading the key
    // throws, the label goes blank rather than keeping an old id.
    QString text;
    try {
        TDataSet *ds = Source->DataSet();
        if (ds)
            text = m_objName.toLower() + QLatin1Char(':') + DSField(*ds, m_keyField)->AsString();
    } catch (...) {
        text.clear();
    }
    ObjIDLabel->setText(text);
}

} // namespace tolmar
