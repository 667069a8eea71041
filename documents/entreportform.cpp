/*
 * Offers a range of entity numbers and one of three orders, and prints the matching entity list.
 * The constructor builds the widgets and wires the buttons; the print step reads the widgets, has
 * the query built from them, lays a report over it and hands that to printSink, which can be
 * replaced before printing. The dialog closes only after the sink returns.
 */
#include "entreportform.h"

#include "entreport.h"
#include "globals.h"
#include "parenteditrecord.h"
#include "printdocform.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tolmar {

namespace {

constexpr int kLastNumber = 999999;

QSpinBox *NumberBox(QWidget *parent, const QString &name, int value)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    // The range goes in before the value: a new QSpinBox stops at 99, so 999999 set first would be
    // cut to 99.
    box->setRange(0, kLastNumber);
    box->setValue(value);
    return box;
}

} // namespace

TEntReportForm::TEntReportForm(TD &td, QWidget *parent)
    : QDialog(parent), printSink(&TPrintDocForm::PrintOnDefaultPrinter), m_td(td)
{
    setObjectName(QStringLiteral("EntReportForm"));
    setWindowTitle(QStringLiteral("Listagem de Entidades"));

    auto *numeros = new QGroupBox(QStringLiteral("Números"), this);
    m_de = NumberBox(numeros, QStringLiteral("De"), 1);
    m_a = NumberBox(numeros, QStringLiteral("A"), kLastNumber);
    auto *numerosLayout = new QFormLayout(numeros);
    numerosLayout->addRow(QStringLiteral("De"), m_de);
    numerosLayout->addRow(QStringLiteral("a"), m_a);

    auto *ordem = new QGroupBox(QStringLiteral("Ordenar por"), this);
    m_porNome = new QRadioButton(QStringLiteral("Nome"), ordem);
    m_porPaisNome = new QRadioButton(QStringLiteral("Pais, Nome"), ordem);
    m_porNumero = new QRadioButton(QStringLiteral("Número"), ordem);
    // The three buttons share one group box as parent, which makes them exclusive, so exactly one
    // stays checked.
    m_porNome->setChecked(true);
    auto *ordemLayout = new QVBoxLayout(ordem);
    for (QRadioButton *option : {m_porNome, m_porPaisNome, m_porNumero})
        ordemLayout->addWidget(option);

    m_imprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    m_imprimir->setObjectName(QStringLiteral("Imprimir"));
    m_imprimir->setDefault(true);
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancelar->setObjectName(QStringLiteral("Cancelar"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_imprimir);
    buttons->addWidget(m_cancelar);

    auto *layout = new QVBoxLayout(this);
    auto *options = new QHBoxLayout;
    options->addWidget(numeros);
    options->addWidget(ordem);
    layout->addLayout(options);
    layout->addLayout(buttons);

    connect(m_imprimir, &QPushButton::clicked, this, [this] { RunGuarded([this] { ImprimirExecute(); }); });
    connect(m_cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TEntReportForm::~TEntReportForm() = default;

void TEntReportForm::ImprimirExecute()
{
    // Name order is the fallback: it is taken when neither of the other two buttons is checked.
    const EntReportOrder order = m_porPaisNome->isChecked() ? EntReportOrder::PaisNome
                                 : m_porNumero->isChecked() ? EntReportOrder::Numero
                                                            : EntReportOrder::Nome;
    {
        // The inner block ends the busy state before the dialog closes, and also when the report
        // or the sink throws. The report is declared after the guard, so it is destroyed first,
        // still within the busy state.
        BeginBusy();
        const auto done = qScopeGuard([] { EndBusy(); });
        TEntReport report(m_td, BuildEntReportQuery(m_de->value(), m_a->value(), order));
        printSink(report);
    }
    // Not reached when printing throws, so the dialog stays open with its choices.
    accept();
}

void RunEntReportForm(QWidget *parent)
{
    if (TD *td = Globals().MainData) {
        TEntReportForm form(*td, parent);
        form.exec();
    }
}

} // namespace tolmar
