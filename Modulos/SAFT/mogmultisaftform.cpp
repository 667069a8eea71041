/*
 * Shows transport documents as a checkable list and creates one SAF-T file from the ticked ones.
 * Each showing refills the list through FormShow, which stores every document's key in m_keys at
 * the position of its list item. Button2Click relies on that pairing to turn ticks back into keys
 * for CreateSaftForDocuments.
 */
#include "mogmultisaftform.h"

#include "empresa.h"
#include "ktexception.h"
#include "mogresult.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "saftexport.h"
#include "td.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolmar {

TMOGMultiSaftForm::TMOGMultiSaftForm(TD &td, QWidget *parent, SaftBuildServices services)
    : QDialog(parent), m_td(td), m_services(std::move(services))
{
    setWindowTitle(QStringLiteral("Criar SAF-T com múltiplos documentos de transporte"));
    auto *layout = new QVBoxLayout(this);
    m_label1 = new QLabel(
        QStringLiteral("Esta rotina permite criar um único ficheiro SAF-T com vários documentos de transporte para "
                       "enviar diretamente no portal das finanças na opção \"Comunicar por Ficheiro\" na área de "
                       "\"Documentos de Transporte\".\n\nSeleccione, na lista em baixo, os documentos de transporte "
                       "que deseja incluir. Na lista estão incluídos os documentos de transporte que ainda não têm "
                       "código AT."),
        this);
    m_label1->setWordWrap(true);
    layout->addWidget(m_label1);
    m_cl = new QListWidget(this);
    layout->addWidget(m_cl, 1);
    auto *buttons = new QHBoxLayout;
    m_button3 = new QPushButton(QStringLiteral("Marcar todos"), this);
    m_button4 = new QPushButton(QStringLiteral("Desmarcar todos"), this);
    m_button2 = new QPushButton(QStringLiteral("Criar SAF-T"), this);
    m_button1 = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(m_button3);
    buttons->addWidget(m_button4);
    buttons->addStretch(1);
    buttons->addWidget(m_button2);
    buttons->addWidget(m_button1);
    layout->addLayout(buttons);
    resize(560, 420);

    connect(m_button1, &QPushButton::clicked, this, &QDialog::reject);
    // Creating the file can raise, for example when nothing is ticked, so this click runs inside
    // RunGuarded. The two marking buttons just set check states and are connected directly.
    connect(m_button2, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button2Click(); }); });
    connect(m_button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(m_button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

TMOGMultiSaftForm::~TMOGMultiSaftForm() = default;

void TMOGMultiSaftForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RunGuarded([this] { FormShow(); });
}

void TMOGMultiSaftForm::FormShow()
{
    // List and keys are emptied together, because a leftover key would shift the positions
    // Button2Click relies on. Showing the form again therefore also drops earlier ticks.
    m_cl->clear();
    m_keys.clear();
    // Off until the list is filled: if the query raises, the button stays disabled.
    m_button2->setEnabled(false);
    const QDate today = m_td.Company().Clock.now().date();
    for (const TransportDocWithoutCode &doc : TransportDocsWithoutCode(m_td, today)) {
        m_keys << doc.serie;
        // Giving m_cl as parent appends the item and makes the list its owner, so its row equals
        // the index of the key just added.
        auto *item = new QListWidgetItem(doc.text, m_cl);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_button2->setEnabled(!m_keys.isEmpty());
}

void TMOGMultiSaftForm::SetAllChecked(bool checked)
{
    for (int i = 0; i < m_cl->count(); ++i)
        m_cl->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TMOGMultiSaftForm::Button3Click()
{
    SetAllChecked(true);
}

void TMOGMultiSaftForm::Button4Click()
{
    SetAllChecked(false);
}

void TMOGMultiSaftForm::Button2Click()
{
    QList<qint64> keys;
    // The row is the index into m_keys: with keys 90, 88, 85 and ticks on rows 0 and 2, the result
    // is 90 and 85.
    for (int i = 0; i < m_cl->count(); ++i)
        if (m_cl->item(i)->checkState() == Qt::Checked)
            keys << m_keys.value(i);
    if (keys.isEmpty())
        throw Exception(QStringLiteral("Seleccione um ou mais documentos e transporte antes de enviar."));
    CreateSaftForDocuments(m_td, keys, m_services);
}

} // namespace tolmar
