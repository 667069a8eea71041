#pragma once

#include "parenteditrecord.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tolmar {

class TD;
class TDetailGrid;
class TLettersPage;

// The entity record editor ("ENT"): the entity's data, its phones and e-mails, and the roles
// client, supplier and bank as check boxes. Saving composes the roles, stores the entity and makes
// its current accounts follow its roles. The editor works on the main data module's entity table
// and opens its phone and e-mail tables while it is shown.
class TENTEditForm : public TParentEditRecord
{
    Q_OBJECT
public:
    explicit TENTEditForm(TD &td, QWidget *parent = nullptr);
    ~TENTEditForm() override;

    // The defaults of a new entity, after the table's own: a client.
    void SetDefaults();
    void InitNewRecord() override { SetDefaults(); }
    // The check boxes from the entity's roles.
    void LoadRoles();

    QLineEdit *SerieEdit() const { return m_serie; }
    QLineEdit *NomeEdit() const { return m_nome; }
    QLineEdit *ContactoEdit() const { return m_contacto; }
    QLineEdit *ContribEdit() const { return m_contrib; }
    QComboBox *PaisCombo() const { return m_pais; }
    QComboBox *IsencaoCombo() const { return m_isencao; }
    QTabWidget *Pages() const { return m_pages; }
    QGroupBox *TelefonesGroup() const { return m_phonesGroup; }
    QGroupBox *EmailsGroup() const { return m_emailsGroup; }
    TDetailGrid *Telefones() const { return m_phones; }
    TDetailGrid *Emails() const { return m_emails; }
    TLettersPage *Letters() const { return m_letters; }
    QCheckBox *Cliente() const { return m_client; }
    QCheckBox *Fornecedor() const { return m_supplier; }
    QCheckBox *Banco() const { return m_bank; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void PostClick() override;
    void CancelClick() override;

private:
    void BuildControls();
    QWidget *BuildContactsPage();
    void FillLookup(QComboBox *combo, const QString &sql, const QString &emptyText, const QVariant &emptyValue);
    void RoleClicked();
    void ShowDetails(bool shown);

    TD &m_td;
    bool m_loadingRoles = false;
    QLineEdit *m_serie = nullptr;
    QLineEdit *m_nome = nullptr;
    QLineEdit *m_contacto = nullptr;
    QPlainTextEdit *m_morada = nullptr;
    QLineEdit *m_zipcode = nullptr;
    QPushButton *m_procurar = nullptr;
    QComboBox *m_pais = nullptr;
    QLineEdit *m_homepage = nullptr;
    QComboBox *m_moeda = nullptr;
    QLineEdit *m_contrib = nullptr;
    QComboBox *m_isencao = nullptr;
    QComboBox *m_protbl = nullptr;
    QComboBox *m_doclang = nullptr;
    QPlainTextEdit *m_obs = nullptr;
    QTabWidget *m_pages = nullptr;
    QGroupBox *m_phonesGroup = nullptr;
    QGroupBox *m_emailsGroup = nullptr;
    TDetailGrid *m_phones = nullptr;
    TDetailGrid *m_emails = nullptr;
    TLettersPage *m_letters = nullptr;
    QGroupBox *m_rolesGroup = nullptr;
    QCheckBox *m_client = nullptr;
    QCheckBox *m_supplier = nullptr;
    QCheckBox *m_bank = nullptr;
};

} // namespace tolmar
