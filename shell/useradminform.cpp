/*
 * Lets an administrator manage users through a grid, a box of actions on the current user and an
 * edit box for new or changed ones. The grid and the dataset follow each other's current row, and
 * dataset signals reach CurrentChanged, which refreshes the action box and closes the edit box
 * when the user changes. Button handlers that change data run through Guarded, which shows errors
 * and then redraws the action box from the stored record. The changes themselves are made by
 * m_users; the form collects input and shows the result.
 */
#include "useradminform.h"

#include "datasetmodel.h"
#include "econtrol.h"
#include "ktwin7.h"
#include "prompter.h"
#include "sqltable.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tolmar {

namespace {

const QString kNewTitle = QStringLiteral("NOVO UTILIZADOR");
const QString kEditTitlePrefix = QStringLiteral("Editar: ");
// Position of "isenabled" in the SetColumns list of BuildControls; moving that column means
// changing this number too.
constexpr int kEnabledColumn = 2;

// "Ligado" holds 1 or 0, not a boolean: shown as a check box like "Administrador".
class EnabledAsCheck : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() != kEnabledColumn)
            return QIdentityProxyModel::data(index, role);
        // Reads the raw number through the edit role. Just 1 is ticked, the same test
        // RefreshUserBox uses, so the grid and the buttons agree.
        if (role == Qt::CheckStateRole)
            return QIdentityProxyModel::data(index, Qt::EditRole).toInt() == 1 ? Qt::Checked : Qt::Unchecked;
        // Blank text, or the digit would be drawn beside the check box.
        if (role == Qt::DisplayRole)
            return QVariant();
        return QIdentityProxyModel::data(index, role);
    }
};

QPushButton *NewButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit field
    // would then press one of them.
    button->setAutoDefault(false);
    return button;
}

QLineEdit *NewEdit(const QString &name, QWidget *parent, bool secret)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

TUserAdminForm::TUserAdminForm(TEControl &control, QWidget *parent)
    : QDialog(parent)
    , m_control(control)
    , m_users(control)
{
    // Comes before the controls are built and the table is opened, so an exception here ends
    // construction before any user is shown.
    RequireAdministrator(control);
    setWindowTitle(QStringLiteral("Gestão de Utilizadores"));
    BuildControls();
    SetVistaFonts(this);
    TSqlTable &u = m_users.Users();
    if (!u.Active())
        u.Open();
    u.First();
    // Connected after BuildControls because the handler uses the widgets. Opening the table and
    // moving to the first record happened before this, so CurrentChanged is called by hand below
    // to fill the box.
    connect(&u, &TDataSet::RecordChanged, this, [this] { CurrentChanged(); });
    connect(&u, &TDataSet::DataSetChanged, this, [this] { CurrentChanged(); });
    HideEditBox();
    CurrentChanged();
    resize(640, 480);
}

TUserAdminForm::~TUserAdminForm() = default;

void TUserAdminForm::BuildControls()
{
    auto *layout = new QVBoxLayout(this);

    m_model = new TDataSetModel(this);
    m_model->SetDataSet(&m_users.Users());
    m_model->SetColumns({QStringLiteral("un"), QStringLiteral("nome"), QStringLiteral("isenabled"), QStringLiteral("isAdmin")},
                        {QStringLiteral("Username"), QStringLiteral("Nome"), QStringLiteral("Ligado"),
                         QStringLiteral("Administrador")});
    auto *shown = new EnabledAsCheck(this);
    shown->setSourceModel(m_model);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->setModel(shown);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(1, 220);
    layout->addWidget(m_grid, 1);
    // The view shows the proxy; the link moves the dataset through the proxy's identical rows.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Comparing rows first stops the two links from chasing each other: a click moves
                // the dataset, the model then reports the same row, and the link below finds the
                // grid already there.
                if (current.isValid() && current.row() != m_model->CurrentRow())
                    Guarded([this, row = current.row()] { m_model->MoveDataSetToRow(row); });
            });
    connect(m_model, &TDataSetModel::CurrentRowChanged, this, [this](int row) {
        // A negative row means no current record and leaves the grid's selection alone.
        if (row >= 0 && m_grid->currentIndex().row() != row)
            m_grid->setCurrentIndex(m_grid->model()->index(row, 0));
    });

    auto *middle = new QHBoxLayout;
    m_userBox = new QGroupBox(this);
    m_userBox->setObjectName(QStringLiteral("UserBox"));
    auto *userLayout = new QHBoxLayout(m_userBox);
    m_activar = NewButton(QStringLiteral("Activar"), QStringLiteral("Activar"), m_userBox);
    m_desactivar = NewButton(QStringLiteral("Desactivar"), QStringLiteral("Desactivar"), m_userBox);
    auto *level = new QGroupBox(QStringLiteral("Nível de Acesso"), m_userBox);
    level->setObjectName(QStringLiteral("Nivel"));
    auto *levelLayout = new QVBoxLayout(level);
    // The two radio buttons share this parent, which is what makes Qt treat them as mutually
    // exclusive.
    m_levelAdmin = new QRadioButton(QStringLiteral("Administrador"), level);
    m_levelAdmin->setObjectName(QStringLiteral("LevelAdmin"));
    m_levelRestricted = new QRadioButton(QStringLiteral("Restrito (sem valores)"), level);
    m_levelRestricted->setObjectName(QStringLiteral("LevelRestricted"));
    levelLayout->addWidget(m_levelAdmin);
    levelLayout->addWidget(m_levelRestricted);
    m_editar = NewButton(QStringLiteral("Editar"), QStringLiteral("Editar"), m_userBox);
    auto *onOff = new QVBoxLayout;
    onOff->addWidget(m_activar);
    onOff->addWidget(m_desactivar);
    userLayout->addLayout(onOff);
    userLayout->addWidget(level);
    userLayout->addWidget(m_editar);
    middle->addWidget(m_userBox, 1);
    m_novo = NewButton(QStringLiteral("Novo"), QStringLiteral("Novo Utilizador"), this);
    middle->addWidget(m_novo, 0, Qt::AlignTop);
    layout->addLayout(middle);

    m_editBox = new QGroupBox(QStringLiteral("Edição"), this);
    m_editBox->setObjectName(QStringLiteral("EditBox"));
    auto *form = new QFormLayout(m_editBox);
    m_username = NewEdit(QStringLiteral("Username"), m_editBox, false);
    m_nome = NewEdit(QStringLiteral("NomeEdit"), m_editBox, false);
    m_password = NewEdit(QStringLiteral("Password"), m_editBox, true);
    m_confirmation = NewEdit(QStringLiteral("Confirmation"), m_editBox, true);
    form->addRow(QStringLiteral("Username"), m_username);
    form->addRow(QStringLiteral("Nome"), m_nome);
    form->addRow(QStringLiteral("Palavra-passe"), m_password);
    form->addRow(QStringLiteral("Confirmar P.Passe"), m_confirmation);
    m_gravar = NewButton(QStringLiteral("Gravar"), QStringLiteral("Gravar"), m_editBox);
    m_cancelar = NewButton(QStringLiteral("Cancelar"), QStringLiteral("Cancelar"), m_editBox);
    auto *editButtons = new QHBoxLayout;
    editButtons->addStretch();
    editButtons->addWidget(m_gravar);
    editButtons->addWidget(m_cancelar);
    form->addRow(editButtons);
    layout->addWidget(m_editBox);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    m_sair = NewButton(QStringLiteral("Sair"), QStringLiteral("Sair"), this);
    bottom->addWidget(m_sair);
    layout->addLayout(bottom);

    // Typed or pasted, the name keeps to lower case without blanks.
    connect(m_username, &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited fires for the user's edits but not for setText, so the correction below does
        // not call this handler again.
        const QString normal = NormalizeUserName(text);
        if (normal != text) {
            // Normalising just the text left of the cursor gives its new place: "Ana M" with the
            // cursor at 5 becomes "anam" with the cursor at 4. It is worked out before setText,
            // which moves the cursor to the end.
            const int cursor = int(NormalizeUserName(text.left(m_username->cursorPosition())).size());
            m_username->setText(normal);
            m_username->setCursorPosition(cursor);
        }
    });
    connect(m_activar, &QPushButton::clicked, this, [this] { Guarded([this] { m_users.SetEnabled(true); }); });
    connect(m_desactivar, &QPushButton::clicked, this, [this] { Guarded([this] { m_users.SetEnabled(false); }); });
    // clicked, not toggled: a refresh that sets the radio is not a user's choice.
    connect(m_levelAdmin, &QRadioButton::clicked, this, [this] {
        if (!m_refreshing)
            Guarded([this] { m_users.SetAdministrator(true); });
    });
    connect(m_levelRestricted, &QRadioButton::clicked, this, [this] {
        if (!m_refreshing)
            Guarded([this] { m_users.SetAdministrator(false); });
    });
    connect(m_editar, &QPushButton::clicked, this, [this] { Guarded([this] { Edit(); }); });
    connect(m_novo, &QPushButton::clicked, this, [this] { Guarded([this] { New(); }); });
    connect(m_gravar, &QPushButton::clicked, this, [this] { Guarded([this] { Save(); }); });
    connect(m_cancelar, &QPushButton::clicked, this, [this] { HideEditBox(); });
    connect(m_sair, &QPushButton::clicked, this, &QDialog::accept);
}

// Runs a handler so that a std::exception ends in a message instead of escaping into Qt's event
// loop. The refresh follows success and failure alike: a clicked radio button has already changed
// on screen by the time the change is refused.
void TUserAdminForm::Guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    }
    // A refused change leaves the box showing what is stored.
    RefreshUserBox();
}

void TUserAdminForm::CurrentChanged()
{
    // Signals that arrive in the middle of an edit or insert are ignored; the fields may then hold
    // values that are not stored yet.
    if (m_users.Users().State() != TDataSetState::dsBrowse)
        return;
    const QString user = m_users.CurrentUser();
    // Compares names because the signals also arrive when the same record is refreshed. Disabling
    // "ana" while her edit box is open keeps it open; moving to "rui" closes it, so her details do
    // not stay beside another user.
    if (user != m_shownUser) {
        m_shownUser = user;
        HideEditBox();
    }
    RefreshUserBox();
}

void TUserAdminForm::RefreshUserBox()
{
    TSqlTable &u = m_users.Users();
    if (!u.Active() || u.State() != TDataSetState::dsBrowse)
        return;
    // With no users there is no record to read, so the box is hidden and the fields are left
    // untouched.
    const bool any = !u.IsEmpty();
    m_userBox->setVisible(any);
    if (!any)
        return;
    // Set while the controls are filled, so that the radio handlers do not write the displayed
    // level back to the table.
    m_refreshing = true;
    const bool enabled = u.FieldByName(QStringLiteral("isenabled"))->AsInteger() == 1;
    m_userBox->setTitle(u.FieldByName(QStringLiteral("nome"))->AsString());
    m_activar->setEnabled(!enabled);
    m_desactivar->setEnabled(enabled);
    const bool admin = u.FieldByName(QStringLiteral("isAdmin"))->AsBoolean();
    m_levelAdmin->setChecked(admin);
    // Both calls are needed. Qt refuses to uncheck the checked button of an exclusive group, so
    // going from administrator to restricted takes effect here, when checking this button releases
    // the other.
    m_levelRestricted->setChecked(!admin);
    m_refreshing = false;
}

void TUserAdminForm::Edit()
{
    // Runs before any field is touched: if it throws, the edit box stays as it was. EditedUser is
    // read after it.
    const QString nome = m_users.StartEdit();
    m_username->setText(m_users.EditedUser());
    // The name identifies the user being edited, so it can be read but not changed; New lifts this
    // again.
    m_username->setReadOnly(true);
    m_nome->setText(nome);
    m_password->clear();
    m_confirmation->clear();
    m_editBox->setTitle(kEditTitlePrefix + m_users.EditedUser());
    m_editBox->show();
    m_nome->setFocus();
}

void TUserAdminForm::New()
{
    m_users.StartNew();
    for (QLineEdit *edit : {m_username, m_nome, m_password, m_confirmation})
        edit->clear();
    // Undoes the read-only state that an earlier Edit may have left on the field.
    m_username->setReadOnly(false);
    m_editBox->setTitle(kNewTitle);
    m_editBox->show();
    m_username->setFocus();
}

void TUserAdminForm::Save()
{
    UserSaveInput input;
    input.userName = m_username->text();
    input.fullName = m_nome->text();
    input.password = m_password->text();
    input.confirmation = m_confirmation->text();
    // The form does not compare the two passwords itself; both go along in the input. If this
    // throws, the next line is skipped, and Guarded shows the error without the typed values being
    // cleared here.
    m_users.Save(input);
    HideEditBox();
}

// Used at start-up, on cancel, after a save and when the current user changes; calling it on a
// hidden box does no harm. Name fields keep their text, since Edit and New fill or clear them
// before showing the box.
void TUserAdminForm::HideEditBox()
{
    m_editBox->hide();
    // Typed passwords do not linger in a hidden box.
    m_password->clear();
    m_confirmation->clear();
}

} // namespace tolmar
