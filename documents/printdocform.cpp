#include "printdocform.h"

#include "empresa.h"
#include "globals.h"
#include "ktconfig.h"
#include "prompter.h"
#include "report.h"
#include "td.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tolmar {

namespace {

TKTConfig &StoreOrProgram(TKTConfig *store)
{
    if (store)
        return *store;
    if (!Globals().ProgramConfig)
        Globals().ProgramConfig = std::make_unique<TKTConfig>(QStringLiteral("TOLMAR"));
    return *Globals().ProgramConfig;
}

} // namespace

TPrintDocForm::TPrintDocForm(TD &td, TFAC &fac, const QString &deliveryNotes, QWidget *parent, TKTConfig *store)
    : QDialog(parent), printSink(&TPrintDocForm::PrintOnDefaultPrinter), m_td(td), m_fac(fac),
      m_deliveryNotes(deliveryNotes), m_store(StoreOrProgram(store))
{
    setWindowTitle(QStringLiteral("Imprimir documento"));
    setModal(true);
    m_original = new QCheckBox(QStringLiteral("Original"), this);
    m_secondCopy = new QCheckBox(QStringLiteral("Segunda Via"), this);
    m_duplicates = new QSpinBox(this);
    m_duplicates->setRange(0, 10);
    m_measures = new QComboBox(this);
    m_measures->addItems({QStringLiteral("Centímetros"), QStringLiteral("Metros")});

    m_original->setChecked(m_store.ReadBool(QStringLiteral("printdoc\\original")));
    m_secondCopy->setChecked(m_store.ReadBool(QStringLiteral("printdoc\\segundavia")));
    m_duplicates->setValue(qBound(0, m_store.ReadInteger(QStringLiteral("printdoc\\duplicados")), 10));
    m_measures->setCurrentIndex(m_store.ReadInteger(QStringLiteral("printdoc\\unitmedidas")) == 1 ? 1 : 0);
    m_measures->setEnabled(td.Company().Profile() != QLatin1String("COMERCIAL"));

    auto *form = new QFormLayout;
    form->addRow(m_original);
    form->addRow(m_secondCopy);
    form->addRow(QStringLiteral("Duplicados"), m_duplicates);
    form->addRow(QStringLiteral("Medidas"), m_measures);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *print = buttons->addButton(QStringLiteral("&Imprimir"), QDialogButtonBox::AcceptRole);
    print->setObjectName(QStringLiteral("imprimir"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelar"));
    connect(print, &QPushButton::clicked, this, [this] {
        try {
            PrintChosen();
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

TPrintDocForm::~TPrintDocForm() = default;

void TPrintDocForm::PrintChosen()
{
    PrintChoice choice;
    choice.original = m_original->isChecked();
    choice.secondCopy = m_secondCopy->isChecked();
    choice.duplicates = m_duplicates->value();
    choice.metres = m_measures->currentIndex() == 1;
    if (PrintDocumentCopies(m_td, m_fac, m_deliveryNotes, choice, m_store, printSink))
        accept();
}

void TPrintDocForm::PrintOnDefaultPrinter(rpt::Report &report)
{
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    report.Print(printer);
}

} // namespace tolmar
