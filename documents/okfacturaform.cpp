/*
 * Shows the posting summary in a modal window and reports the answer as a tag. The setters must
 * run before Execute, which loads the summary, blocks in exec() and then answers the tag the
 * buttons left.
 */
#include "okfacturaform.h"

#include "ktwin7.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tolmar {

TOKFacturaForm::TOKFacturaForm(TD &td, const TDataSet &doc, QWidget *parent) : QDialog(parent), m_td(td), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Confirme"));
    setModal(true);
    ht = new QTextBrowser(this);
    // With both settings off, a click on a link in the summary opens nothing and the summary stays
    // in view.
    ht->setOpenLinks(false);
    ht->setOpenExternalLinks(false);
    Button1 = new QPushButton(QStringLiteral("Sim"), this);
    Button2 = new QPushButton(QString::fromUtf8("Não"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ht);
    layout->addLayout(buttons);
    resize(460, 300);
    connect(Button1, &QPushButton::clicked, this, [this] {
        m_tag = 1;
        accept();
    });
    connect(Button2, &QPushButton::clicked, this, [this] {
        m_tag = 0;
        reject();
    });
    SetVistaFonts(this);
}

void TOKFacturaForm::LoadSummary()
{
    CheckConfirmMode(m_mode);
    // Cleared on each load, so closing the window without pressing a button counts as no, even on
    // a form that was answered yes before.
    m_tag = 0;
    ht->setHtml(BuildConfirmHtml(ConfirmSummaryOf(m_td, m_doc, m_number, m_cashVat)));
}

int TOKFacturaForm::Execute()
{
    LoadSummary();
    exec();
    return m_tag;
}

bool RunConfirmPostWindow(TD &td, const TDataSet &doc, int number, bool cashVat)
{
    TOKFacturaForm form(td, doc);
    // Needed before Execute: m_mode starts empty, and CheckConfirmMode raises for that.
    form.SetMode(QStringLiteral("lancar"));
    form.SetNumber(number);
    form.SetCashVat(cashVat);
    return form.Execute() == 1;
}

} // namespace tolmar
