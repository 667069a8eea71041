/*
 * Shows a dialog that backs up the selected company to a chosen target and lets administrators
 * restore an archive. Button clicks go through Guarded to Create, AskRestore or ChooseFolder; the
 * first two lead to MakeBackup and RestoreBackup, which hold the form busy while BackupService
 * works. The service reports back through OnMember and OnTotal, which update the status line and
 * progress bar and let the window repaint. The company id and m_busy together decide which buttons
 * work, and m_busy also blocks closing. Saved choices are read at the first show and written only
 * after a backup started from Create succeeds.
 */
#include "backupnewform.h"

#include "econtrol.h"
#include "globals.h"
#include "ktconfig.h"
#include "ktdialogs.h"
#include "ktwin7.h"
#include "prompter.h"
#include "startformlogic.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolmar {

namespace {

const QString kDriveKey = QStringLiteral("backup\\drive");
const QString kShowAllKey = QStringLiteral("backup\\showalldrives");
const QString kAltFormatKey = QStringLiteral("backup\\altformat");
// The file dialogs remember the folder chosen for backups under this kind.
const QString kFolderKind = QStringLiteral("backup");

// Runs a button's work; its failure is shown and the window stays open.
template <typename F> void Guarded(F &&work)
{
    // Qt does not support exceptions passing out of a slot through its signal delivery, so they
    // are caught here.
    try {
        work();
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    }
}

} // namespace

// The drive list stays empty until the first showEvent, so building the form reads neither the
// volumes nor the settings.
TBackupNewForm::TBackupNewForm(TEControl &control, QWidget *parent, BackupEnvironment environment, VolumeSource volumes)
    : QDialog(parent)
    , m_control(control)
    , m_service(control, std::move(environment))
    , m_volumes(std::move(volumes))
{
    setWindowTitle(QStringLiteral("Cópias de Segurança"));
    auto *layout = new QVBoxLayout(this);

    auto *make = new QGroupBox(QStringLiteral("Fazer cópia"), this);
    auto *grid = new QGridLayout(make);
    grid->addWidget(new QLabel(QStringLiteral("Empresa"), make), 0, 0);
    m_company = new QLabel(make);
    m_company->setObjectName(QStringLiteral("Empresa"));
    grid->addWidget(m_company, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Destino (Pendrive ou disco externo)"), make), 1, 0);
    m_drives = new QComboBox(make);
    m_drives->setObjectName(QStringLiteral("Destino"));
    m_drives->setMinimumContentsLength(18); // mount paths are longer than drive letters
    m_drives->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    grid->addWidget(m_drives, 1, 1);
    // Any folder will do too: a disk mounted elsewhere, a synchronised folder, the home folder.
    m_chooseFolder = new QPushButton(QStringLiteral("Escolher pasta..."), make);
    m_chooseFolder->setObjectName(QStringLiteral("EscolherPasta"));
    grid->addWidget(m_chooseFolder, 1, 2);
    m_showAll = new QCheckBox(QStringLiteral("Mostrar todos os discos (incluindo fixos)"), make);
    grid->addWidget(m_showAll, 2, 0, 1, 3);
    m_altFormat = new QCheckBox(QStringLiteral("Formato alternativo"), make);
    grid->addWidget(m_altFormat, 3, 0, 1, 3);
    m_criar = new QPushButton(QStringLiteral("Criar"), make);
    m_criar->setObjectName(QStringLiteral("Criar"));
    grid->addWidget(m_criar, 4, 2, Qt::AlignRight);
    layout->addWidget(make);

    auto *restore = new QGroupBox(QStringLiteral("Repor Cópia"), this);
    auto *restoreLayout = new QHBoxLayout(restore);
    m_repor = new QPushButton(QStringLiteral("Repor"), restore);
    m_repor->setObjectName(QStringLiteral("Repor"));
    restoreLayout->addStretch();
    restoreLayout->addWidget(m_repor);
    layout->addWidget(restore);
    // A restore replaces a company's data: administration. Backups are for every user.
    restore->setVisible(control.IsAdmin());

    m_status = new QLabel(QStringLiteral("-"), this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);

    // Created without a parent; addLayout below hands it to the main layout.
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("5.0"), this));
    bottom->addStretch();
    m_sair = new QPushButton(QStringLiteral("Sair"), this);
    m_sair->setObjectName(QStringLiteral("Sair"));
    bottom->addWidget(m_sair);
    layout->addLayout(bottom);

    // Both callbacks capture this, which holds because the service is a member and does not
    // outlive the form.
    m_service.OnMember = [this](const QString &member, int percent) { ShowMember(member, percent); };
    m_service.OnTotal = [this](int percent) {
        m_progress->setValue(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };

    connect(m_criar, &QPushButton::clicked, this, [this] { Guarded([this] { Create(); }); });
    connect(m_repor, &QPushButton::clicked, this, [this] { Guarded([this] { AskRestore(); }); });
    connect(m_sair, &QPushButton::clicked, this, &TBackupNewForm::reject);
    // Refilling keeps the current target selected if the new list still has it.
    connect(m_showAll, &QCheckBox::toggled, this, [this] { FillDrives(); });
    connect(m_chooseFolder, &QPushButton::clicked, this, [this] { Guarded([this] { ChooseFolder(); }); });

    SetBusy(false);
    SetCompany(QString());
    SetVistaFonts(this);
}

TBackupNewForm::~TBackupNewForm() = default;

// Goes by the id alone and does not look at m_busy, so call it before or after a run, not during
// one.
void TBackupNewForm::SetCompany(const QString &id)
{
    m_id = id;
    m_company->setText(id.isEmpty() ? QStringLiteral("- nenhuma seleccionada -") : id);
    m_drives->setEnabled(!id.isEmpty());
    m_chooseFolder->setEnabled(!id.isEmpty());
    m_criar->setEnabled(!id.isEmpty());
}

QString TBackupNewForm::BackupFileExt() const
{
    return BackupService::BackupFileExt(m_altFormat->isChecked());
}

// The status and progress are reset in both directions, so a second run does not start with the
// figures of the first.
void TBackupNewForm::SetBusy(bool busy)
{
    m_busy = busy;
    m_sair->setEnabled(!busy);
    m_criar->setEnabled(!busy && !m_id.isEmpty());
    m_chooseFolder->setEnabled(!busy && !m_id.isEmpty());
    m_repor->setEnabled(!busy && m_control.IsAdmin());
    m_status->setText(QStringLiteral("-"));
    m_status->setVisible(busy);
    m_progress->setValue(0);
    m_progress->setVisible(busy);
}

void TBackupNewForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; reading the settings again would overwrite what the
    // user has ticked since.
    if (m_settingsRead)
        return;
    m_settingsRead = true;
    if (TKTConfig *config = Globals().ProgramConfig.get()) {
        // Without the blocker, a saved tick would fire toggled and fill the list here, and then
        // again below. The other check box has no toggled handler and needs none.
        const QSignalBlocker blockShowAll(m_showAll);
        m_showAll->setChecked(config->ReadBool(kShowAllKey));
        m_altFormat->setChecked(config->ReadBool(kAltFormatKey));
    }
    FillDrives();
}

void TBackupNewForm::FillDrives()
{
    // Must be read before clear() empties the list. The saved target counts only while the list is
    // still empty, as at the first show; later the current selection wins, even if it is blank.
    const QString wanted = m_drives->count() > 0 ? m_drives->currentText()
        : Globals().ProgramConfig              ? Globals().ProgramConfig->ReadString(kDriveKey)
                                               : QString();
    m_drives->clear();
    m_drives->addItems(BackupTargets(m_volumes ? m_volumes() : QList<MountedVolume>(), m_showAll->isChecked()));
    // The folder the user chose last time stays on offer.
    const QString folder = LastChosenFolder(kFolderKind);
    // The remembered folder may also be one of the volumes just listed; it must not appear twice.
    if (!folder.isEmpty() && m_drives->findText(folder) < 0)
        m_drives->addItem(folder);
    // A combo box selects its first entry by itself when filled. If the wanted target is gone,
    // findText gives -1, which clears that selection, so Create asks for a target instead of
    // writing to whichever came first.
    m_drives->setCurrentIndex(m_drives->findText(wanted));
}

void TBackupNewForm::ChooseFolder()
{
    const QString folder = KTChooseFolderDialog(QStringLiteral("Destino da cópia de segurança"), kFolderKind);
    if (folder.isEmpty())
        return;
    // A folder already on offer is selected, not added again.
    if (m_drives->findText(folder) < 0)
        m_drives->addItem(folder);
    m_drives->setCurrentIndex(m_drives->findText(folder));
}

void TBackupNewForm::ShowMember(const QString &member, int percent)
{
    m_status->setText(member + QStringLiteral(" (") + QString::number(percent) + QStringLiteral("%)"));
    // The window keeps painting; its buttons are off and it refuses to close meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TBackupNewForm::MakeBackup(const QString &id, const QString &file, bool silent)
{
    SetBusy(true);
    struct Done
    {
        TBackupNewForm *form;
        ~Done()
        {
            // The order matters: SetBusy(false) turns Criar on when a company is set, and the next
            // line turns it off again. The destructor runs on success and on an exception alike.
            form->SetBusy(false);
            form->m_criar->setEnabled(false);
        }
    } done{this};
    // Unless silent, the service shows its closing message before this returns, so the form is
    // still busy behind it.
    m_service.MakeBackup(id, file, silent);
}

void TBackupNewForm::RestoreBackup(const QString &file)
{
    SetBusy(true);
    struct Done
    {
        TBackupNewForm *form;
        ~Done() { form->SetBusy(false); }
    } done{this};
    // The service asks its confirmations inside this call, with the form already busy. A declined
    // one returns an empty code without throwing, and the form simply becomes idle again.
    m_service.RestoreBackup(file);
}

void TBackupNewForm::Create()
{
    if (m_drives->currentIndex() < 0 || m_drives->currentText().isEmpty()) {
        ShowMessage(QStringLiteral("Seleccione o destino da cópia de segurança"));
        return;
    }
    const QString drive = m_drives->currentText();
    // Target /media/usb/ and company C1 give /media/usb/C1.yyyyMMddHHmm.tolmar.zip with the moment
    // filled in, or .jar when the alternative format is ticked.
    MakeBackup(m_id, BackupService::BackupFileName(drive, m_id, m_service.Environment().now(), m_altFormat->isChecked()),
               false);
    // A failed backup throws past this point, so its choices are not saved and the window is not
    // accepted.
    if (TKTConfig *config = Globals().ProgramConfig.get()) {
        config->WriteString(kDriveKey, drive);
        config->WriteBool(kShowAllKey, m_showAll->isChecked());
        config->WriteBool(kAltFormatKey, m_altFormat->isChecked());
    }
    accept();
}

void TBackupNewForm::AskRestore()
{
    const QString file = KTOpenFileDialog(QStringLiteral("Repor segurança"), QStringLiteral("zip"),
                                          QStringLiteral("Cópias de segurança|*.tolmar.zip;*.tolmar.jar"), QString());
    if (!file.isEmpty())
        RestoreBackup(file);
}

// Sair and the Escape key both end here.
void TBackupNewForm::reject()
{
    if (!m_busy)
        QDialog::reject();
}

void TBackupNewForm::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void RegisterBackupWindow()
{
    RegisterStartFormWindow(kBackupWindow, [](TEControl &control, const QString &code, QWidget *parent) {
        // The form lives on the stack for one exec(), so each opening reads the settings afresh.
        TBackupNewForm form(control, parent);
        form.SetCompany(code);
        form.exec();
    });
}

} // namespace tolmar
