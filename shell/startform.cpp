/*
 * Lets the user choose a company at program start and leaves it open in Globals(). The constructor
 * builds and fills the list; the first show sets the buttons to the user's rights and starts the
 * check for a newer version, and until UpdateResult brings its answer the label blinks and
 * EnterCompany refuses to go on. A successful entry ends the dialog with accept(), leaving it with
 * reject(). The buttons and the list run their handlers through Guarded, so a failure is logged
 * and shown and the window stays. Other windows are reached by name, through registered openers.
 */
#include "startform.h"

#include "econtrol.h"
#include "empresa.h"
#include "globals.h"
#include "installation.h"
#include "ktappdata.h"
#include "ktconfig.h"
#include "ktexception.h"
#include "ktfiles.h"
#include "ktlog2.h"
#include "ktwin7.h"
#include "programfolder.h"
#include "prompter.h"
#include "sqlconnection.h"

#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tolmar {

namespace {

constexpr int kWidth = 700;
// kSpacing is the growth less this height and serves as the spacing of the whole outer layout, so
// a taller panel also narrows the gaps between the rows. It has to stay below the growth.
constexpr int kPanelHeight = 55;
// The panel and one spacing take exactly what the window grows by.
constexpr int kSpacing = TStartForm::kHeightWithUpdate - TStartForm::kHeight - kPanelHeight;

QPushButton *NewButton(const QString &name, const QString &caption, const QString &hint, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    // Dialog buttons are auto-default in Qt: one with the focus would take Enter. Turned off here,
    // Enter stays with "&Entrar", the one button made default.
    button->setAutoDefault(false);
    return button;
}

void SetColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

TStartForm::TStartForm(TEControl &control, QWidget *parent)
    : QDialog(parent)
    , m_control(control)
    , m_startUpdateCheck([](QObject *context, const TKTUpdateCallback &callback) {
        TKTPelvane1Thread::Create(context, callback); // no user text: the logon user name is sent
    })
{
    // A title and the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Início"));
    BuildControls();
    SetVistaFonts(this);
    FillCompanies();
    setFixedSize(kWidth, kHeight);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(kBlinkMs);
    connect(m_timer1, &QTimer::timeout, this, [this] { Blink(); });
    m_timer1->start();
}

TStartForm::~TStartForm() = default;

void TStartForm::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(kSpacing);

    m_label1 = new QLabel(QStringLiteral("A procurar actualizações..."), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = m_label1->font();
    bold.setBold(true);
    m_label1->setFont(bold);
    SetColour(m_label1, QColor(0x00, 0x00, 0x80));
    layout->addWidget(m_label1);

    auto *middle = new QHBoxLayout;
    m_groupBox1 = new QGroupBox(QStringLiteral("Empresas instaladas"), this);
    m_groupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // Lets eventFilter see clicks on the frame, which count towards the prompt for a new company.
    m_groupBox1->installEventFilter(this);
    auto *groupLayout = new QVBoxLayout(m_groupBox1);
    m_lv = new QTreeWidget(m_groupBox1);
    m_lv->setObjectName(QStringLiteral("LV"));
    m_lv->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Nome"), QStringLiteral("Tipo"), QStringLiteral("NIF")});
    // Headers, widths and the fields selected in FillCompanies share one order; a new column has
    // to be added to all three and to the loops' count of 4.
    const int widths[] = {100, 200, 80, 100};
    for (int column = 0; column < 4; ++column)
        m_lv->setColumnWidth(column, widths[column]);
    m_lv->header()->setStretchLastSection(false);
    m_lv->setRootIsDecorated(false);
    m_lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lv->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_lv, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded(QStringLiteral("TStartForm.EnterCompany"), [this] { EnterCompany(); }); });
    groupLayout->addWidget(m_lv);
    middle->addWidget(m_groupBox1, 1);

    auto *buttons = new QVBoxLayout;
    m_button1 = NewButton(QStringLiteral("Button1"), QStringLiteral("&Entrar"), QString(), this);
    m_button1->setDefault(true);
    m_button1->setFont(bold);
    m_button4 = NewButton(QStringLiteral("Button4"), QStringLiteral("&Sair"), QString(), this);
    m_button6 = NewButton(QStringLiteral("Button6"), QStringLiteral("Manutenção"),
                          QStringLiteral("Verifica e/ou corrige a base de dados"), this);
    m_button2 = NewButton(QStringLiteral("Button2"), QStringLiteral("Seguranças"), QStringLiteral("Cópias de Segurança"), this);
    m_button9 = NewButton(QStringLiteral("Button9"), QStringLiteral("Editar"), QStringLiteral("Edita a ficha da empresa"), this);
    m_button7 = NewButton(QStringLiteral("Button7"), QStringLiteral("Alterar palavra-passe"),
                          QStringLiteral("Altera a sua palavra-passe actual"), this);
    m_button8 = NewButton(QStringLiteral("Button8"), QStringLiteral("Gestão de Utilizadores"),
                          QStringLiteral("Permite criar, altera ou desactivar utilizadores"), this);
    for (QPushButton *button : {m_button1, m_button4})
        buttons->addWidget(button);
    buttons->addStretch();
    for (QPushButton *button : {m_button6, m_button2, m_button9, m_button7, m_button8})
        buttons->addWidget(button);
    middle->addLayout(buttons);
    layout->addLayout(middle, 1);

    // Below the visible height until a newer version is announced and the window grows to show it.
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    m_panel1 = panel;
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setFixedHeight(kPanelHeight);
    auto *panelLayout = new QHBoxLayout(m_panel1);
    auto *panelTexts = new QVBoxLayout;
    auto *available = new QLabel(QStringLiteral("Está disponível uma actualização"), m_panel1);
    available->setFont(bold);
    panelTexts->addWidget(available);
    panelTexts->addWidget(new QLabel(QStringLiteral("É recomendado que instale a nova actualização do TOLMAR"), m_panel1));
    panelLayout->addLayout(panelTexts, 1);
    m_button11 = NewButton(QStringLiteral("Button11"), QStringLiteral("Instalar Actualização"), QString(), m_panel1);
    panelLayout->addWidget(m_button11);
    m_panel1->hide();
    layout->addWidget(m_panel1);

    // Ties a button to a method of this window, with the place name that Guarded logs. The
    // captures are copies, as the inner lambda runs after BuildControls has returned.
    const auto on = [this](QPushButton *button, const char *place, void (TStartForm::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, place, handler] { Guarded(QString::fromLatin1(place), [this, handler] { (this->*handler)(); }); });
    };
    on(m_button1, "TStartForm.EnterCompany", &TStartForm::EnterCompany);
    on(m_button4, "TStartForm.Sair", &TStartForm::Sair);
    on(m_button6, "TStartForm.Manutencao", &TStartForm::Maintenance);
    on(m_button2, "TStartForm.Segurancas", &TStartForm::Backups);
    on(m_button9, "TStartForm.Editar", &TStartForm::EditCompany);
    on(m_button11, "TStartForm.InstalarActualizacao", &TStartForm::InstallUpdate);
    connect(m_button7, &QPushButton::clicked, this, [this] {
        Guarded(QStringLiteral("TStartForm.AlterarPalavraPasse"), [this] { OpenWindow(kChangePasswordWindow, QString()); });
    });
    connect(m_button8, &QPushButton::clicked, this, [this] {
        Guarded(QStringLiteral("TStartForm.GestaoUtilizadores"), [this] { OpenWindow(kUserAdminWindow, QString()); });
    });
}

// Two separate rules: visibility follows the user's rights, enabling follows whether an opener is
// registered. Openers have to be registered before the first show, as showEvent calls this just
// once.
void TStartForm::ApplyAccess()
{
    const bool admin = m_control.IsAdmin();
    m_button6->setVisible(admin);
    m_button9->setVisible(admin);
    m_button8->setVisible(admin && !m_control.OutsideLoginMode());
    // A window that is not part of this program yet leaves its button greyed, not a dead end.
    const std::pair<QPushButton *, QString> windows[] = {
        {m_button6, kMaintenanceWindow}, {m_button2, kBackupWindow},          {m_button9, kCompanyEditWindow},
        {m_button7, kChangePasswordWindow}, {m_button8, kUserAdminWindow},
    };
    for (const auto &[button, name] : windows)
        button->setEnabled(bool(StartFormWindowOpener(name)));
}

void TStartForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events come again whenever the window is hidden and shown; the flag keeps it from being
    // moved again and the check from being started twice.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    move(15, 15);
    ApplyAccess();
    // With no check set, m_answered stays false, and UpdateResult has to be called some other way
    // before a company can be entered.
    if (m_startUpdateCheck)
        m_startUpdateCheck(this, [this](const QString &answer) { UpdateResult(answer); });
}

bool TStartForm::eventFilter(QObject *watched, QEvent *event)
{
    // Clicks on the list reach the list; what reaches the frame itself is counted.
    if (watched == m_groupBox1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        Guarded(QStringLiteral("TStartForm.NewCompanyPrompt"), [this] { FrameClicked(); });
    return QDialog::eventFilter(watched, event);
}

void TStartForm::keyPressEvent(QKeyEvent *event)
{
    // A stray Escape must not end the program: leaving is "Sair" or the close box.
    if (event->key() == Qt::Key_Escape) {
        // QDialog answers Escape with reject(); accepting the event here stops that and keeps it
        // from travelling to a parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The close box arrives here too, through QDialog's close handling. EnterCompany sets the code
// before its last checks, so a refused backup question or a failed opening can leave one behind.
void TStartForm::reject()
{
    // Leaving without a company leaves no company code behind either.
    if (!Globals().Company)
        Globals().CompanyCode.clear();
    QDialog::reject();
}

void TStartForm::Guarded(const QString &place, const std::function<void()> &handler)
{
    // Qt does not support exceptions leaving a slot or event handler, so they end here. What is
    // caught is std::exception and its descendants; the rest of the failed handler is skipped.
    try {
        handler();
    } catch (const std::exception &e) {
        LogException(e, place);
        ShowError(ExceptionMessage(e));
    }
}

// Reads the list afresh and selects the company remembered in the program settings, so a row
// picked before the call loses its selection unless it is that one. Without program settings no
// company is remembered.
void TStartForm::FillCompanies()
{
    TKTConfig *config = Globals().ProgramConfig.get();
    const QString remembered = config ? config->ReadString(kLastCompanyKey) : QString();
    Globals().CompanyCode.clear();
    m_lv->clear();
    const QList<QVariantList> rows =
        m_control.Database().Select(QStringLiteral("SELECT id, Nome, tipo, NIF FROM E ORDER BY id"));
    for (const QVariantList &row : rows) {
        auto *item = new QTreeWidgetItem(m_lv);
        for (int column = 0; column < 4; ++column)
            item->setText(column, row.at(column).toString());
        if (item->text(0) == remembered) {
            m_lv->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

QString TStartForm::SelectedCode(bool showMessage)
{
    // An empty text stands for no selection. Callers that cannot work without a company pass true
    // and stop on an empty result; Backups passes false and goes on.
    const QList<QTreeWidgetItem *> selected = m_lv->selectedItems();
    return TakeSelectedCode(selected.isEmpty() ? QString() : selected.first()->text(0), showMessage,
                            Globals().ProgramConfig.get());
}

void TStartForm::EnterCompany()
{
    if (!m_answered) {
        Beep();
        ShowMessage(QStringLiteral("Por favor aguarde pela verificação de novas versões"));
        return;
    }
    const QString code = SelectedCode(true);
    if (code.isEmpty())
        return;
    GlobalsState &globals = Globals();
    globals.CompanyCode = code;
    if (!m_control.CompanyExists(code))
        throw Exception(QStringLiteral("Erro interno, empresa ") + code + QStringLiteral(" não encontrada."));

    const QDateTime lastBackup = DateTimeFromSql(
        m_control.Database().SelectValue(QStringLiteral("SELECT dt_backup FROM E WHERE id = ?"), {code}));
    const bool silenced = QFile::exists(ProgramFolder() + QLatin1Char('/') + kNoBackupReminderFile);
    // An empty result means there is nothing to ask. Answering no returns with the window still
    // open, so that the user can make a backup first.
    if (const auto question = BackupQuestion(lastBackup, QDateTime::currentDateTime(), m_control.IsAdmin(), silenced)) {
        Beep();
        if (!AskYesNo(*question))
            return;
    }

    // Held locally until opened: if this throws, Globals() keeps its previous company and Guarded
    // shows the error.
    std::unique_ptr<TEmpresa> company = m_control.OpenCompany(code, true);
    // A plain pointer into the company object. Moving the unique_ptr below does not move the
    // object, so it stays valid for as long as Globals() holds that company.
    globals.CompanyConfig = &company->Config();
    globals.Company = std::move(company);
    if (TKTConfig *config = globals.ProgramConfig.get()) {
        // Remembered after a successful opening, so a company that fails to open is not
        // preselected next time.
        config->WriteString(kLastCompanyKey, code);
        config->Save();
    }
    accept();
}

void TStartForm::UpdateResult(const QString &answer)
{
    // Set whatever the answer says, so even an answer of failure lets the user go on.
    m_answered = true;
    m_timer1->stop();
    const UpdateStatus status =
        UpdateStatusFor(answer, AppInfo().version, !Installation::Current().UpdateServer().trimmed().isEmpty());
    if (status.newVersion) {
        Beep();
        // The fixed height is raised by the panel and one spacing, so the list keeps its size when
        // the panel appears.
        setFixedHeight(kHeightWithUpdate);
        m_panel1->show();
    }
    m_label1->setText(status.text);
    if (status.colour.isValid())
        SetColour(m_label1, status.colour);
    // Blinking may have stopped with the label hidden.
    m_label1->show();
}

void TStartForm::Blink()
{
    if (!m_answered)
        m_label1->setVisible(!m_label1->isVisible());
}

void TStartForm::FrameClicked()
{
    if (m_clicks.Click())
        NewCompanyPrompt();
}

// Cancelling either question or leaving it blank ends this before CreateCompany, so no half-filled
// company is made. Surrounding spaces are dropped: " 123456789 " becomes "123456789".
void TStartForm::NewCompanyPrompt()
{
    const QString caption = QStringLiteral("Nova empresa");
    QString nif;
    if (!InputQuery(caption, QStringLiteral("Insira o NIF (nº de contribuinte): SEM ESPAÇOS"), nif))
        return;
    nif = nif.trimmed();
    if (nif.isEmpty())
        return;
    QString name;
    if (!InputQuery(caption, QStringLiteral("Insira o nome da empresa (") + nif + QStringLiteral("):"), name))
        return;
    name = name.trimmed();
    if (name.isEmpty())
        return;
    const QString code = m_control.CreateCompany(name, QStringLiteral("COMERCIAL"), QString(), nif);
    // The new company shows at once, chosen, so that "Entrar" enters it.
    FillCompanies();
    for (int row = 0; row < m_lv->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = m_lv->topLevelItem(row);
        if (item->text(0) == code) {
            // FillCompanies has selected the remembered company, if listed, and SelectedCode reads
            // the selection, so the choice has to be moved to the new row.
            m_lv->clearSelection();
            m_lv->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

// A name without an opener does nothing.
void TStartForm::OpenWindow(const QString &name, const QString &code)
{
    const StartFormWindow opener = StartFormWindowOpener(name);
    if (opener)
        opener(m_control, code, this);
}

void TStartForm::Maintenance()
{
    const QString code = SelectedCode(true);
    if (code.isEmpty())
        return;
    Beep();
    if (!AskYesNo(QStringLiteral("ATENÇÃO: É RECOMENDADO QUE FAÇA UMA CÓPIA DE SEGURANÇA ANTES DE CORRER ESTA ROTINA.\r"
                                 "Continua com a manutenção?\r(se não fez uma cópia de segurança clique em NO)")))
        return;
    OpenWindow(kMaintenanceWindow, code);
}

void TStartForm::Backups()
{
    OpenWindow(kBackupWindow, SelectedCode(false));
    // The list is read again when the opener returns, which also clears Globals().CompanyCode.
    FillCompanies();
}

void TStartForm::EditCompany()
{
    const QString code = SelectedCode(true);
    if (!code.isEmpty())
        OpenWindow(kCompanyEditWindow, code);
    // Runs even when nothing was chosen, putting the selection back on the remembered company.
    FillCompanies();
}

void TStartForm::InstallUpdate()
{
    // If this throws, reject() is not reached, and the program goes on with the error shown by
    // Guarded.
    StartUpdater();
    // No company is entered: the program ends and the updater can replace its files.
    reject();
}

void TStartForm::Sair()
{
    m_clicks.Reset();
    reject();
}

} // namespace tolmar
