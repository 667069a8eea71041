/*
 * Two dialogs that turn the user's choices into calls of the conversion and recalculation
 * functions and show their progress through lambdas. The work runs inside the button's click
 * handler, on the window's own thread. The conversion runs through without a way to stop it, while
 * the recalculation handles waiting events between steps so that its stop button can work. Both
 * forms hold references to the TD and the ledger, which must outlive them.
 */
#include "ccoconvform.h"

#include "ccoconversion.h"
#include "globals.h"
#include "empresa.h"
#include "ktstrings.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "td.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// The account types by name, yielding their code.
void FillAccountTypes(QComboBox *list, TD &td)
{
    // The blank first entry is what the list shows at the start. Its empty code makes
    // ConversionRefusal refuse until an account type is chosen.
    list->addItem(QString(), QString());
    for (const QVariantList &row :
         td.Company().Database().Select(QStringLiteral("SELECT SERIE, NOME FROM ENTROL ORDER BY NOME")))
        list->addItem(row.value(1).toString(), row.value(0).toString().trimmed());
}

} // namespace

TDCCOCONVForm::TDCCOCONVForm(TD &td, TDCCO &ledger, QWidget *parent)
    : QDialog(parent), m_td(td), m_ledger(ledger), m_single(new QRadioButton(QStringLiteral("Entidade"), this)),
      m_range(new QRadioButton(QStringLiteral("Entidades de "), this)), m_entity(new QLineEdit(this)),
      m_from(new QLineEdit(this)), m_to(new QLineEdit(this)), m_origin(new QComboBox(this)),
      m_destination(new QComboBox(this)),
      m_swap(new QCheckBox(QStringLiteral("Trocar Débitos com Créditos (no case de converter para forn.)"), this)),
      m_state(new QLabel(this))
{
    setObjectName(QStringLiteral("DCCOCONVForm"));
    setWindowTitle(QStringLiteral("Conversão de conta corrente"));
    // Both radio buttons have the dialog as parent, which is what makes Qt treat them as
    // exclusive. Moving one into a group box would let both be checked.
    m_single->setChecked(true);
    m_swap->setChecked(true);
    FillAccountTypes(m_origin, td);
    FillAccountTypes(m_destination, td);

    auto *layout = new QVBoxLayout(this);
    auto *single = new QHBoxLayout;
    single->addWidget(m_single);
    single->addWidget(m_entity);
    layout->addLayout(single);
    auto *range = new QHBoxLayout;
    range->addWidget(m_range);
    range->addWidget(m_from);
    range->addWidget(new QLabel(QStringLiteral("até"), this));
    range->addWidget(m_to);
    layout->addLayout(range);
    auto *accounts = new QFormLayout;
    accounts->addRow(QStringLiteral("Conta de origem"), m_origin);
    accounts->addRow(QStringLiteral("Conta de destino"), m_destination);
    layout->addLayout(accounts);
    auto *options = new QGroupBox(QStringLiteral("Opções"), this);
    (new QVBoxLayout(options))->addWidget(m_swap);
    layout->addWidget(options);
    auto *stateBox = new QGroupBox(QStringLiteral("Estado da conversão"), this);
    (new QVBoxLayout(stateBox))->addWidget(m_state);
    layout->addWidget(stateBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // OkClick lets exceptions through; the guard is around the click only, so code calling OkClick
    // directly receives them itself.
    connect(ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { OkClick(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDCCOCONVForm::OkClick()
{
    // In single mode one field gives both ends of the range: "12" becomes 12 to 12. The fields of
    // the other mode are ignored, whatever they contain.
    const int first = StrToIntLenient(m_single->isChecked() ? m_entity->text() : m_from->text());
    const int last = StrToIntLenient(m_single->isChecked() ? m_entity->text() : m_to->text());
    const QString origin = m_origin->currentData().toString();
    const QString destination = m_destination->currentData().toString();
    const QString refusal = ConversionRefusal(first, last, origin, destination);
    // Refused before the question, so the user is never asked to confirm a conversion that cannot
    // run.
    if (!refusal.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    if (!AskYesNo(QStringLiteral("ATENÇÃO: ESTA OPERAÇÃO É IRREVERSÍVEL. Confirma?")))
        return;
    // Created after the question so that it covers only the conversion, and ended by leaving the
    // scope, also when an exception is thrown.
    BusyScope busy;
    ConvertAccounts(m_td, m_ledger, first, last, origin, destination, m_swap->isChecked(),
                    [this](const QString &text) { m_state->setText(text); });
}

TRecalcSaldos::TRecalcSaldos(TD &td, TDCCO &ledger, QWidget *parent)
    : QDialog(parent), m_td(td), m_ledger(ledger), m_gauge(new QProgressBar(this)), m_name(new QLabel(this)),
      m_state(new QLabel(this)), m_start(new QPushButton(QStringLiteral("Começar"), this)),
      m_stop(new QPushButton(QStringLiteral("Parar"), this)), m_exit(new QPushButton(QStringLiteral("Sair"), this))
{
    setObjectName(QStringLiteral("RecalcSaldos"));
    setWindowTitle(QStringLiteral("A recalcular saldos de clientes..."));
    m_stop->setEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_gauge);
    layout->addWidget(m_name);
    layout->addWidget(m_state);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_exit);
    layout->addLayout(buttons);
    connect(m_start, &QPushButton::clicked, this, [this] { RunGuarded([this] { StartClick(); }); });
    // Only leaves a request: the walk sees it at its next stop check. Disabling the button shows
    // that the press was taken.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_stopRequested = true;
        m_stop->setEnabled(false);
    });
    // Goes to accept, which has no check for a running walk as reject does. Keeping this button
    // disabled during the run is what stops it from closing the window then.
    connect(m_exit, &QPushButton::clicked, this, &QDialog::accept);
    resize(420, 160);
}

// The walk occupies the window's thread, so a click on the stop button is delivered only by the
// processEvents here. The hook runs before the flag is read, so a stop requested in it takes
// effect at once.
bool TRecalcSaldos::StopRequested()
{
    QApplication::processEvents();
    if (onStep)
        onStep();
    return m_stopRequested;
}

// Escape and the window's close button both arrive here. While the walk runs the dialog stays
// open, because the walk's lambdas still use its widgets; the user closes it again afterwards.
void TRecalcSaldos::reject()
{
    // Closing while running counts as "Parar"; the walk ends after its current step.
    if (m_running) {
        m_stopRequested = true;
        m_stop->setEnabled(false);
        return;
    }
    QDialog::reject();
}

void TRecalcSaldos::StartClick()
{
    // Must happen before the walk starts: its stop checks deliver events, and a second click on an
    // enabled start button would begin another walk inside this one.
    m_start->setEnabled(false);
    m_exit->setEnabled(false);
    m_stop->setEnabled(true);
    m_running = true;
    // Clears what an earlier run left, or that run's stop would end this one at its first check.
    m_stopRequested = false;
    // Puts the buttons and the running flag back when the function is left, also by an exception.
    // The closing message is shown from inside the walk, so the form still counts as running while
    // it is open.
    struct Restore
    {
        TRecalcSaldos *form;
        ~Restore()
        {
            form->m_running = false;
            form->m_start->setEnabled(true);
            form->m_exit->setEnabled(true);
            form->m_stop->setEnabled(false);
        }
    } restore{this};
    // The result is not needed here, since the state texts already tell a finished walk from a
    // cancelled one.
    RecalcAllBalances(
        m_td, m_ledger,
        [this](const QString &name, int done, int total) {
            // The maximum goes first because QProgressBar ignores a value outside its range: 150
            // of 200 would be lost against the default maximum of 100. The floor of 1 avoids the
            // range 0 to 0, which Qt draws as a busy bar.
            m_gauge->setMaximum(qMax(total, 1));
            m_gauge->setValue(done);
            m_name->setText(name);
        },
        [this](const QString &text) {
            m_state->setText(text);
            // These must equal the closing texts of RecalcAllBalances letter for letter, or the
            // message no longer appears. Others, such as "Verificar...", only change the label.
            if (text == QStringLiteral("Fim de operação") || text == QStringLiteral("Operação cancelada"))
                ShowMessage(text);
        },
        [this] { return StopRequested(); });
}

} // namespace tolmar
