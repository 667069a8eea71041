/*
 * Shows the dialog that edits the company's export parameters and period and starts a build.
 * BuildForm creates the pages and loads the parameters, then LoadPeriod fills the dates.
 * Button2Click saves, checks, asks for a file name and calls the virtual RunBuild, so a derived
 * form can write another version through the same path. The company settings are the shared state:
 * checks and builders read them, so edited values must be saved there first. The button handlers
 * report errors themselves, while CreateForDocuments lets them reach its caller.
 */
#include "saft2013form.h"

#include "empresa.h"
#include "installation.h"
#include "ktconfig.h"
#include "ktdates.h"
#include "ktdialogs.h"
#include "ktflexclass.h"
#include "ktflexfield.h"
#include "ktflexform.h"
#include "prompter.h"
#include "saftexport.h"
#include "saftformat.h"
#include "saftparameters.h"
#include "td.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tolmar {

namespace {

const QString kTitle = QStringLiteral("Criar ficheiro SAFT-PT");

QDateEdit *NewDateEdit(QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return edit;
}

} // namespace

Tsaft2013Form::Tsaft2013Form(TD &td, QWidget *parent, SaftBuildServices services)
    : Tsaft2013Form(td, parent, std::move(services), {QStringLiteral("SAF-T PT 1.04 Portaria 302/2016")})
{
    setObjectName(QStringLiteral("saft2013Form"));
}

// BuildForm has to run before LoadPeriod, which writes into the date editors created there.
Tsaft2013Form::Tsaft2013Form(TD &td, QWidget *parent, SaftBuildServices services, const Layout &layout)
    : QDialog(parent)
    , m_td(td)
    , m_services(std::move(services))
    , m_proposeName(layout.proposeName)
{
    setWindowTitle(QStringLiteral("Produção de ficheiro SAFT-PT"));
    BuildForm(layout);
    LoadPeriod();
}

// Defined here, where TKTFlexForm is complete: the header merely declares it, and unique_ptr needs
// the full type to delete it.
Tsaft2013Form::~Tsaft2013Form() = default;

void Tsaft2013Form::done(int result)
{
    // The parameters go back to the company settings however the shown form is closed; a form
    // that was never shown writes nothing.
    try {
        m_flex->SaveToCFG(m_td.CompanyConfig());
    } catch (const std::exception &e) {
        // The error is shown and the dialog still closes, so settings that cannot be saved do not
        // trap the user in the form.
        HandleApplicationError(e);
    }
    QDialog::done(result);
}

void Tsaft2013Form::BuildForm(const Layout &form)
{
    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    layout->addWidget(m_pages);

    auto *page1 = new QWidget;
    page1->setObjectName(QStringLiteral("cxTabSheet1"));
    auto *page1Layout = new QVBoxLayout(page1);
    auto *period = new QGroupBox(QStringLiteral("Periodo"), page1);
    auto *periodLayout = new QFormLayout(period);
    m_dt1 = NewDateEdit(period);
    m_dt1->setObjectName(QStringLiteral("dt1"));
    m_dt2 = NewDateEdit(period);
    m_dt2->setObjectName(QStringLiteral("dt2"));
    periodLayout->addRow(QStringLiteral("Início"), m_dt1);
    periodLayout->addRow(QStringLiteral("Fim"), m_dt2);
    page1Layout->addWidget(period);
    m_inclImported = new QCheckBox(QStringLiteral("Incluir documentos importados (só efatura)"), page1);
    m_inclImported->setObjectName(QStringLiteral("inclImported"));
    if (!form.importedOnParameters)
        page1Layout->addWidget(m_inclImported);
    page1Layout->addStretch();
    m_pages->addTab(page1, QStringLiteral("Gerar ficheiro"));

    auto *page2 = new QWidget;
    page2->setObjectName(QStringLiteral("cxTabSheet2"));
    auto *page2Layout = new QVBoxLayout(page2);
    m_groupBox1 = new QGroupBox(QStringLiteral("Parâmetros da empresa"), page2);
    m_groupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // Fixed before the flex form is made, because its row width is computed from this width: 480 -
    // 20 = 460.
    m_groupBox1->setFixedSize(480, 320);
    page2Layout->addWidget(m_groupBox1);
    // Adding the check box to this layout moves it from the first page to this one, as a Qt layout
    // reparents its widgets. The opposite test above ensures that it is placed once.
    if (form.importedOnParameters)
        page2Layout->addWidget(m_inclImported);
    page2Layout->addStretch();
    m_pages->addTab(page2, form.parametersCaption);

    auto *page3 = new QWidget;
    page3->setObjectName(QStringLiteral("cxTabSheet3"));
    m_pages->addTab(page3, QStringLiteral("Ficheiro produzido"));
    m_pages->setTabVisible(2, false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_button2 = new QPushButton(QStringLiteral("Criar ficheiro"), this);
    m_button2->setObjectName(QStringLiteral("Button2"));
    m_button1 = new QPushButton(QStringLiteral("Sair"), this);
    m_button1->setObjectName(QStringLiteral("Button1"));
    buttons->addWidget(m_button2);
    buttons->addWidget(m_button1);
    layout->addLayout(buttons);
    connect(m_button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(m_button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // The company parameters as flex rows, loaded from the company settings with their defaults.
    m_flex = std::make_unique<TKTFlexForm>(QStringLiteral("SAFT"), m_groupBox1);
    m_flex->SetLeft(10);
    m_flex->SetTop(15);
    m_flex->SetRowWidth(m_groupBox1->width() - 20);
    m_flex->SetCaptionWidth(95);
    const QList<SaftParameter> &parameters = SaftParameters();
    // A negative count means the whole list. A count of 8 keeps the first eight entries, so the
    // order of SaftParameters decides what a shorter form edits; the count must not exceed the
    // list's size.
    const qsizetype shown = form.parameterCount < 0 ? parameters.size() : form.parameterCount;
    for (const SaftParameter &p : parameters.first(shown)) {
        // The heading is opened just before the first address field, so the fields that follow it
        // depend on the parameters' order.
        if (p.key == QLatin1String("emp_address"))
            m_flex->BeginSection(QStringLiteral("Morada"));
        TKTFlexField *row = m_flex->AddField(p.key, QStringLiteral("EDIT"), p.caption, p.help);
        if (p.key == QLatin1String("emp_country"))
            row->SetControlMaxWidth(120);
    }
    TKTConfig &settings = m_td.CompanyConfig();
    m_flex->LoadFromCFG(settings);
    // Blank parameters show their defaults; the settings take them only when the user keeps them.
    const QString companyName = m_td.Company().EmpresaStore().ReadString(QStringLiteral("nome"));
    for (const SaftParameter &p : parameters.first(shown)) {
        TKTFlexField *row = m_flex->FieldByName(p.key);
        // Tests the stored setting, not the editor, so a value the company has filled in is not
        // replaced by a default.
        if (row && row->Editor() && settings.ReadString(p.key).isEmpty())
            row->Editor()->SetAsString(SaftParameterValue(settings, p.key, companyName));
    }
    m_pages->setCurrentIndex(1);
}

// Starts from 1 January of the current year up to today: on 15/05/2024 that is 01/01/2024 to
// 15/05/2024. Each stored date then replaces its own default independently of the other.
void Tsaft2013Form::LoadPeriod()
{
    const QDate today = m_td.Company().Clock.now().date();
    QDate start(today.year(), 1, 1);
    QDate end = today;
    // Only a date after the first days of the calendar's epoch counts as kept.
    const QDate kept = DayNumberToDate(10);
    const TKTConfig &settings = m_td.CompanyConfig();
    if (const QDate d = settings.ReadDate(QStringLiteral("saft_dt1")); d.isValid() && d > kept)
        start = d;
    if (const QDate d = settings.ReadDate(QStringLiteral("saft_dt2")); d.isValid() && d > kept)
        end = d;
    m_dt1->setDate(start);
    m_dt2->setDate(end);
}

// Locks the dates and both buttons during a build. The builder processes window events as it runs,
// so a click could otherwise start a second build or close the form in the middle of the first.
void Tsaft2013Form::SetControlsEnabled(bool enabled)
{
    for (QWidget *w : {static_cast<QWidget *>(m_dt1), static_cast<QWidget *>(m_dt2),
                       static_cast<QWidget *>(m_button1), static_cast<QWidget *>(m_button2)})
        w->setEnabled(enabled);
}

// Passes just the period and the check box, since Button2Click has already stored the parameters
// in the company settings.
void Tsaft2013Form::RunBuild(const QString &fileName)
{
    BuildSaftFile(m_td, {m_dt1->date(), m_dt2->date(), {}, m_inclImported->isChecked()}, fileName, m_services);
}

void Tsaft2013Form::Button2Click()
{
    try {
        TKTConfig &settings = m_td.CompanyConfig();
        // The checks below work on the settings, so the editors' values have to be stored before
        // them; a failed check leaves the values stored.
        m_flex->SaveToCFG(settings);
        ValidateCompanyFields(settings);
        CheckProducerSettings(Installation::Current());
        m_flex->LoadFromCFG(settings); // the trimmed values
        const QString proposed =
            m_proposeName ? ProposedPeriodFileName(m_td.Company().EmpresaStore().ReadString(QStringLiteral("nif")),
                                                   m_dt1->date(), m_dt2->date())
                          : QString();
        const QString fileName =
            KTSaveFileDialog(kTitle, QStringLiteral("*.xml"), QStringLiteral("Ficheiro XML SAFT-PT|*.xml"), false, proposed);
        // Cancelling the dialog keeps the saved parameters but leaves the stored period unchanged,
        // because the dates are written further down.
        if (fileName.isEmpty())
            return;

        SetControlsEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the cursor and controls on each way out of the block. When the build throws,
        // this destructor runs before the handler below, so the error appears with a normal cursor
        // and enabled buttons.
        struct Restore
        {
            Tsaft2013Form *form;
            ~Restore()
            {
                QApplication::restoreOverrideCursor();
                form->SetControlsEnabled(true);
            }
        } restore{this};
        // Stored before the build starts, so the chosen period is remembered even if the build
        // fails.
        settings.WriteDate(QStringLiteral("saft_dt1"), m_dt1->date());
        settings.WriteDate(QStringLiteral("saft_dt2"), m_dt2->date());
        RunBuild(fileName);
        ShowMessage(QStringLiteral("O ficheiro foi criado em ") + fileName);
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    }
}

// Stores the values, has the company configuration saved, then accepts. A failure skips accept, so
// the form stays open with the user's input; on success accept leads to done, which stores the
// same values again.
void Tsaft2013Form::Button1Click()
{
    try {
        m_flex->SaveToCFG(m_td.CompanyConfig());
        m_td.SaveCompanyConfig();
        accept();
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    }
}

// Works from the given keys and does not use the period shown in the form.
void Tsaft2013Form::CreateForDocuments(const QString &keys)
{
    CreateSaftForDocuments(m_td, ParseSelectionKeys(keys), m_services);
}

} // namespace tolmar
