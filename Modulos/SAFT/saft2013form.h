#pragma once

#include "saftbuilder.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QTabWidget;

namespace tolmar {

class TD;
class TKTFlexForm;

// "Produção de ficheiro SAFT-PT": the company parameters of the audit file and the period of a
// period export ("Criar ficheiro"). The work is BuildSaftFile's; the form checks, asks for the file
// and reports. Constructing it writes no setting; the parameters are kept when the shown form
// closes, and "Criar ficheiro" keeps them with the period.
class Tsaft2013Form : public QDialog
{
    Q_OBJECT
public:
    explicit Tsaft2013Form(TD &td, QWidget *parent = nullptr, SaftBuildServices services = {});
    ~Tsaft2013Form() override;

    // CreateSaftForDocuments of a comma text of FAC.Serie keys (whole numbers only); an unreadable
    // list raises ESaftError too.
    void CreateForDocuments(const QString &keys);

    void done(int result) override;

    // "Criar ficheiro" and "Sair".
    void Button2Click();
    void Button1Click();

    QDateEdit *dt1() const { return m_dt1; }
    QDateEdit *dt2() const { return m_dt2; }
    QPushButton *Button1() const { return m_button1; }
    QPushButton *Button2() const { return m_button2; }
    QCheckBox *inclImported() const { return m_inclImported; }
    QTabWidget *Pages() const { return m_pages; }
    TKTFlexForm &FlexForm() const { return *m_flex; }

protected:
    // What the export form of another version of the file changes: the parameters page's caption,
    // how many of the parameters it edits (from the first), whether "Incluir documentos
    // importados" stands on that page, and whether the save dialog proposes a name.
    struct Layout
    {
        QString parametersCaption;
        qsizetype parameterCount = -1; // all
        bool importedOnParameters = false;
        bool proposeName = true;
    };
    Tsaft2013Form(TD &td, QWidget *parent, SaftBuildServices services, const Layout &layout);

    // Writes the file of the form's period and settings.
    virtual void RunBuild(const QString &fileName);

    TD &m_td;
    SaftBuildServices m_services;

private:
    void BuildForm(const Layout &layout);
    void LoadPeriod();
    void SetControlsEnabled(bool enabled);

    bool m_proposeName = true;
    QTabWidget *m_pages = nullptr;
    QDateEdit *m_dt1 = nullptr;
    QDateEdit *m_dt2 = nullptr;
    QPushButton *m_button1 = nullptr;
    QPushButton *m_button2 = nullptr;
    QCheckBox *m_inclImported = nullptr;
    QGroupBox *m_groupBox1 = nullptr;
    std::unique_ptr<TKTFlexForm> m_flex;
};

} // namespace tolmar
