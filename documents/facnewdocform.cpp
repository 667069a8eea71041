/*
 * Asks the user to confirm a new document and collects the choices that go with it. The
 * constructor reads the templates and builds all the rows once; the setters then fit the question
 * and the method row to the case, and Run shows the dialog modally. SimClicked has the selected
 * entries judged by AnswerNewDoc and copies the result to the output members, which hold a valid
 * answer only once Run has returned true.
 */
#include "facnewdocform.h"

#include "ktconfig.h"
#include "ktwin7.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqlconnection.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// Keeps the position in the method list: 0 for the normal calculation, 1 for the one with VAT
// included.
const QString kPvpSelected = QStringLiteral("fac\\pvpselected");

} // namespace

QList<FacTemplateRow> ReadFacTemplates(SqlConnection &db)
{
    QList<FacTemplateRow> rows;
    for (const QVariantList &row :
         db.Select(QStringLiteral("SELECT SERIE, NOME, SERIEFAC, SELECCIONAVEL FROM FACTEMPL ORDER BY SERIE")))
        rows.append({row.value(0).toInt(), row.value(1).toString().trimmed(), row.value(2).toString().trimmed(),
                     BoolFromSql(row.value(3))});
    return rows;
}

TFACNewDocForm::TFACNewDocForm(SqlConnection &db, TKTConfig *store, QWidget *parent)
    : QDialog(parent), m_store(store), m_choices(NewDocChoices(ReadFacTemplates(db)))
{
    setObjectName(QStringLiteral("FACNewDocForm"));
    setWindowTitle(QStringLiteral("Novo Documento"));
    KeepTitleWhole(this);

    m_question = new QLabel(this);
    m_question->setObjectName(QStringLiteral("Question"));
    m_question->setWordWrap(true);

    const auto row = [this](const QString &caption, QComboBox *&combo, const QString &name) {
        auto *widget = new QWidget(this);
        auto *layout = new QFormLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        combo = new QComboBox(widget);
        combo->setObjectName(name);
        layout->addRow(caption, combo);
        return widget;
    };
    m_tipoSerieRow = row(QStringLiteral("Tipo/Série"), m_tipoSerie, QStringLiteral("TipoSerie"));
    // The entries follow the order of m_choices, because SimClicked passes the selected position
    // together with that list.
    for (const NewDocChoice &choice : std::as_const(m_choices))
        m_tipoSerie->addItem(choice.caption, choice.serie);
    // A combo box selects the first entry added to it. Clearing that makes AnswerNewDoc receive -1
    // until the user picks one.
    m_tipoSerie->setCurrentIndex(-1);
    m_tipoSerieRow->setVisible(NewDocChoiceVisible(m_choices));

    m_metodoRow = row(QStringLiteral("Método de cálculo"), m_metodo, QStringLiteral("Metodo"));
    m_metodo->addItems({QStringLiteral("Cálculo normal"), QStringLiteral("Cálculo com IVA incluído")});
    // Without a store, or with any stored value other than 1, the normal calculation is
    // preselected.
    m_metodo->setCurrentIndex(m_store && m_store->ReadInteger(kPvpSelected) == 1 ? 1 : 0);
    m_metodoRow->setVisible(false);

    m_sim = new QPushButton(QStringLiteral("Sim"), this);
    m_sim->setObjectName(QStringLiteral("Sim"));
    m_sim->setDefault(true);
    m_nao = new QPushButton(QStringLiteral("Não"), this);
    m_nao->setObjectName(QStringLiteral("Nao"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_sim);
    buttons->addWidget(m_nao);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_question);
    layout->addWidget(m_tipoSerieRow);
    layout->addWidget(m_metodoRow);
    layout->addLayout(buttons);

    connect(m_sim, &QPushButton::clicked, this, [this] { RunGuarded([this] { SimClicked(); }); });
    connect(m_nao, &QPushButton::clicked, this, [this] {
        Accepted = false;
        reject();
    });
}

// Changes the flag and the row together; setting PvpAllowed directly would leave the row's
// visibility as it was.
void TFACNewDocForm::SetOfferPriceMethod(bool offer)
{
    PvpAllowed = offer;
    m_metodoRow->setVisible(offer);
}

void TFACNewDocForm::SetQuestion(const QString &text)
{
    m_question->setText(text);
}

bool TFACNewDocForm::Run()
{
    exec();
    return Accepted;
}

void TFACNewDocForm::SimClicked()
{
    if (m_store)
        m_store->WriteInteger(kPvpSelected, m_metodo->currentIndex());
    const NewDocAnswer answer = AnswerNewDoc(m_choices, m_tipoSerie->currentIndex(), m_metodo->currentIndex(), PvpAllowed);
    // A refused answer leaves the dialog open and the output members untouched, so the user can
    // choose again.
    if (!answer.error.isEmpty()) {
        ShowMessage(answer.error);
        return;
    }
    PvpChosen = answer.pvpChosen;
    TemplateChosen = answer.templateChosen;
    TemplateSerie = answer.templateSerie;
    Accepted = true;
    accept();
}

} // namespace tolmar
