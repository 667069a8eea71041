/*
 * Builds the maintenance window for one company and runs DBMaintenance from its start button. Show
 * constructs the form on the stack and runs it modally; the click leads to StartVerification,
 * which gives the company folder and the check box state to a DBMaintenance and feeds its
 * callbacks into the report box and the error label. A failure of the run travels back out of
 * StartVerification to the click handler, which passes it to the application's error handling.
 */
#include "dbmanutform.h"

#include "dbmaintenance.h"
#include "econtrol.h"
#include "ktwin7.h"
#include "prompter.h"
#include "useradminlogic.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolmar {

TDBManutForm::TDBManutForm(TEControl &control, const QString &id, QWidget *parent)
    : BusyDialog(parent)
    , m_folder(control.CompanyFolder(id))
{
    RequireAdministrator(control);
    setWindowTitle(QStringLiteral("Manutenção de Base de Dados: ") + id);
    resize(560, 420);
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("Esta rotina vai verificar a sua base de dados e efectuar correcções se "
                                            "necessário. Deve utilizar esta rotina só por indicação do suporte técnico."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_repair = new QCheckBox(QStringLiteral("Corrigir automáticamente, caso existam erros"), this);
    m_repair->setObjectName(QStringLiteral("Corrigir"));
    layout->addWidget(m_repair);
    m_report = new QPlainTextEdit(this);
    m_report->setObjectName(QStringLiteral("Relatorio"));
    m_report->setReadOnly(true);
    m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_report, 1);

    auto *row = new QHBoxLayout;
    m_errors = new QLabel(this);
    m_errors->setObjectName(QStringLiteral("Erros"));
    row->addWidget(m_errors, 1);
    m_start = new QPushButton(QStringLiteral("Iniciar verificação"), this);
    m_start->setObjectName(QStringLiteral("Iniciar"));
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("Cancelar"));
    row->addWidget(m_start);
    row->addWidget(m_cancel);
    layout->addLayout(row);

    // An exception must not leave a slot into Qt's event loop, so a failed run is caught here. The
    // start button stays disabled after a failure too; another try needs a new window.
    connect(m_start, &QPushButton::clicked, this, [this] {
        try {
            StartVerification();
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    SetVistaFonts(this);
}

void TDBManutForm::Show(TEControl &control, const QString &id, QWidget *parent)
{
    TDBManutForm form(control, id, parent);
    form.exec();
}

void TDBManutForm::StartVerification()
{
    m_start->setEnabled(false); // one run per opening
    BusyScope busy(*this);
    m_cancel->setEnabled(false);
    // Gives Cancelar back on every way out, including a throw from Start(). Locals are destroyed
    // in reverse order, so maintenance goes first, then this, then busy.
    struct Enable
    {
        QPushButton *button;
        ~Enable() { button->setEnabled(true); }
    } enableCancel{m_cancel};
    DBMaintenance maintenance(m_folder, m_repair->isChecked());
    // Both callbacks are set before Start(), otherwise the first lines of the run would be missing
    // from the window. They capture the form, which outlives the local maintenance object.
    maintenance.onLine = [this](const QString &line) { m_report->appendPlainText(line); };
    maintenance.onErrors = [this](int errors) {
        m_errors->setText(QString::number(errors) + QStringLiteral(" erro(s) encontrado(s)"));
    };
    maintenance.Start();
}

} // namespace tolmar
