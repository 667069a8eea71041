#pragma once

#include "backupservice.h"
#include "backupvolumes.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tolmar {

class TEControl;

// "Cópias de Segurança": a backup of the selected company onto a removable (or any) volume or a
// folder the user chooses, and,
// for administrators, the restore of a backup archive. The work is BackupService's; while it runs the window cannot
// be closed.
class TBackupNewForm : public QDialog
{
    Q_OBJECT
public:
    TBackupNewForm(TEControl &control, QWidget *parent = nullptr, BackupEnvironment environment = BackupEnvironment::System(),
                   VolumeSource volumes = SystemVolumes);
    ~TBackupNewForm() override;

    // The company a backup is made of; empty: none, and nothing to back up.
    void SetCompany(const QString &id);
    void MakeBackup(const QString &id, const QString &file, bool silent);
    void RestoreBackup(const QString &file);
    QString BackupFileExt() const;
    void SetBusy(bool busy);
    bool Busy() const { return m_busy; }

    QLabel *CompanyLabel() const { return m_company; }
    QComboBox *Drives() const { return m_drives; }
    QPushButton *EscolherPasta() const { return m_chooseFolder; }
    QCheckBox *ShowAllDrives() const { return m_showAll; }
    QCheckBox *AltFormat() const { return m_altFormat; }
    QPushButton *Criar() const { return m_criar; }
    QPushButton *Repor() const { return m_repor; }
    QPushButton *Sair() const { return m_sair; }
    QLabel *Status() const { return m_status; }
    QProgressBar *Progress() const { return m_progress; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FillDrives();
    void ChooseFolder();
    void Create();
    void AskRestore();
    void ShowMember(const QString &member, int percent);

    TEControl &m_control;
    BackupService m_service;
    VolumeSource m_volumes;
    QString m_id;
    bool m_busy = false;
    bool m_settingsRead = false;

    QLabel *m_company = nullptr;
    QComboBox *m_drives = nullptr;
    QPushButton *m_chooseFolder = nullptr;
    QCheckBox *m_showAll = nullptr;
    QCheckBox *m_altFormat = nullptr;
    QPushButton *m_criar = nullptr;
    QPushButton *m_repor = nullptr;
    QPushButton *m_sair = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
};

// Lets the start form open the window on its selected company.
void RegisterBackupWindow();

} // namespace tolmar
