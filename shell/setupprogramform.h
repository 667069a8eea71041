#pragma once

#include "setupparent.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QTableView;

namespace tolmar {

class TD;
class TDataSetModel;

// "Configurações: Geral": the company settings of invoicing, printing and integration, and the
// document templates. Opened by the main window for administrators.
class TSetupProgramForm : public TSetupParent
{
    Q_OBJECT
public:
    explicit TSetupProgramForm(TD &td, QWidget *parent = nullptr);
    ~TSetupProgramForm() override;

    void LoadControls() override;
    void SaveControls() override;

    SetupRadioGroup *IntegrationType() const { return m_integType; }
    QGroupBox *QorGroup() const { return m_qorGroup; }
    QGroupBox *XNetGroup() const { return m_xnetGroup; }
    QPushButton *TestButton() const { return m_test; }
    QTableView *TemplateGrid() const { return m_templates; }
    QPushButton *NewTemplateButton() const { return m_newTemplate; }
    QPushButton *EditTemplateButton() const { return m_editTemplate; }

    // "Testar": the page's values into the settings in memory, then the Qor connection tried; its
    // answer is shown, its error raised.
    void TestClick();
    // "Novo": asks a name; a template of that name is added and opened in its editor.
    void NewTemplateClick();
    // "Editar": the current template in its editor.
    void EditTemplateClick();

    // How "Testar" tries the connection (the Qor integration's test by default).
    std::function<QString(const TKTConfig &settings)> testConnection;

private:
    void BuildProductCodesPage();
    void BuildInvoicingPages();
    void BuildTemplatesPage();
    void BuildIntegrationPage();
    void ShowIntegrationGroups(int type);
    QCheckBox *BoundCheck(const QString &caption, const QString &key, QLayout *layout);
    QLineEdit *BoundEdit(const QString &key);

    TD &m_td;
    SetupRadioGroup *m_integType = nullptr;
    QGroupBox *m_qorGroup = nullptr;
    QGroupBox *m_xnetGroup = nullptr;
    QLineEdit *m_separator = nullptr;
    QLineEdit *m_qorConnection = nullptr;
    QPushButton *m_test = nullptr;
    QTableView *m_templates = nullptr;
    TDataSetModel *m_templateModel = nullptr;
    QPushButton *m_newTemplate = nullptr;
    QPushButton *m_editTemplate = nullptr;
    // The connection text as stored when the page was loaded: its password stays unless a new one
    // is typed.
    QString m_storedConnection;
};

// Registers "TSetupProgramForm", opened modally over the main window's company.
void RegisterSetupWindows();

} // namespace tolmar
