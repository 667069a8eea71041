#pragma once

#include "useradminlogic.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace tolmar {

class TDataSetModel;
class TEControl;

// "Gestão de Utilizadores": the users of the program in a read-only grid, a box that enables,
// disables, re-levels or edits the current one, and a box that edits or adds a user. Only an
// administrator opens it.
class TUserAdminForm : public QDialog
{
    Q_OBJECT
public:
    explicit TUserAdminForm(TEControl &control, QWidget *parent = nullptr);
    ~TUserAdminForm() override;

    QTableView *Grid() const { return m_grid; }
    QGroupBox *UserBox() const { return m_userBox; }
    QPushButton *Activar() const { return m_activar; }
    QPushButton *Desactivar() const { return m_desactivar; }
    QRadioButton *LevelAdmin() const { return m_levelAdmin; }
    QRadioButton *LevelRestricted() const { return m_levelRestricted; }
    QPushButton *Editar() const { return m_editar; }
    QPushButton *Novo() const { return m_novo; }
    QGroupBox *EditBox() const { return m_editBox; }
    QLineEdit *Username() const { return m_username; }
    QLineEdit *Nome() const { return m_nome; }
    QLineEdit *Password() const { return m_password; }
    QLineEdit *Confirmation() const { return m_confirmation; }
    QPushButton *Gravar() const { return m_gravar; }
    QPushButton *Cancelar() const { return m_cancelar; }
    QPushButton *Sair() const { return m_sair; }

private:
    void BuildControls();
    // Runs a handler: a refusal is shown and the window stays open.
    void Guarded(const std::function<void()> &handler);
    void CurrentChanged();
    void RefreshUserBox();
    void Edit();
    void New();
    void Save();
    void HideEditBox();

    TEControl &m_control;
    TUserAdmin m_users;
    QString m_shownUser;
    bool m_refreshing = false;

    TDataSetModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QGroupBox *m_userBox = nullptr;
    QPushButton *m_activar = nullptr;
    QPushButton *m_desactivar = nullptr;
    QRadioButton *m_levelAdmin = nullptr;
    QRadioButton *m_levelRestricted = nullptr;
    QPushButton *m_editar = nullptr;
    QPushButton *m_novo = nullptr;
    QGroupBox *m_editBox = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_nome = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirmation = nullptr;
    QPushButton *m_gravar = nullptr;
    QPushButton *m_cancelar = nullptr;
    QPushButton *m_sair = nullptr;
};

} // namespace tolmar
