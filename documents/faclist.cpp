/*
 * Lets the user choose which documents to list and sends the resulting report to one of two sinks.
 * The widgets hold the choices, and Options turns them into a plain structure. BuildQuery makes
 * the statement from it, keeps it in m_query and checks that it finds something. Output runs
 * BuildQuery first, then builds the report from m_query and passes it to the print or preview
 * sink. An entity is optional and has to be set before the dialog is shown if the list should
 * start restricted to it.
 */
#include "faclist.h"

#include "empresa.h"
#include "faclistreport.h"
#include "globals.h"
#include "parenteditrecord.h"
#include "printdocform.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "td.h"

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// The year-first format is fixed, so the boxes look the same under every locale.
QDateEdit *DateBox(QWidget *parent, const QString &name, const QDate &date)
{
    auto *box = new QDateEdit(date, parent);
    box->setObjectName(name);
    box->setCalendarPopup(true);
    box->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    return box;
}

QRadioButton *Radio(const QString &caption, QWidget *parent, const QString &name)
{
    auto *radio = new QRadioButton(caption, parent);
    radio->setObjectName(name);
    return radio;
}

// A titled group of two options, the first chosen; answers the group.
template <class Layout>
QGroupBox *TwoOptions(const QString &title, QWidget *parent, QRadioButton *&first, const QString &firstCaption,
                      const QString &firstName, QRadioButton *&second, const QString &secondCaption,
                      const QString &secondName)
{
    auto *group = new QGroupBox(title, parent);
    // Qt makes radio buttons with the same parent exclude one another, so giving both options
    // their own group box keeps this choice independent of the other groups. The references hand
    // the new buttons back to the caller's members.
    first = Radio(firstCaption, group, firstName);
    second = Radio(secondCaption, group, secondName);
    first->setChecked(true);
    auto *layout = new Layout(group);
    layout->addWidget(first);
    layout->addWidget(second);
    return group;
}

} // namespace

void PreviewReport(rpt::Report &report)
{
    // The active window is looked up at the moment of the call and is null when no window of the
    // application is active.
    report.Preview(QApplication::activeWindow());
}

// Both sinks get their defaults here, but they are public and are read only when a listing is
// started, so a caller can replace them after construction.
TFACList::TFACList(TD &td, QWidget *parent)
    : QDialog(parent), printSink(&TPrintDocForm::PrintOnDefaultPrinter), previewSink(&PreviewReport), m_td(td)
{
    setObjectName(QStringLiteral("FACList"));
    setWindowTitle(QStringLiteral("Listagem de Facturação"));
    // The day comes from TD's clock, not directly from the system's, and all three date boxes
    // start on it.
    const QDate today = m_td.Now().date();

    auto *tiposGroup = new QGroupBox(QStringLiteral("Tipos de Documento"), this);
    m_tipos = new QListWidget(tiposGroup);
    m_tipos->setObjectName(QStringLiteral("Tipos"));
    for (const FacListTypeItem &type : FacListTypeItems()) {
        // The caption is more than display text: Options later cuts the type code out of it.
        auto *item = new QListWidgetItem(type.caption, m_tipos);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(type.tickedByDefault ? Qt::Checked : Qt::Unchecked);
    }
    (new QVBoxLayout(tiposGroup))->addWidget(m_tipos);

    auto *datasGroup = new QGroupBox(QStringLiteral("Datas"), this);
    // These three share datasGroup as parent, which is what makes them exclusive; the date boxes
    // between them do not matter.
    m_hoje = Radio(QStringLiteral("Hoje"), datasGroup, QStringLiteral("Hoje"));
    m_noDia = Radio(QStringLiteral("No dia"), datasGroup, QStringLiteral("NoDia"));
    m_entre = Radio(QStringLiteral("Entre"), datasGroup, QStringLiteral("Entre"));
    m_dia = DateBox(datasGroup, QStringLiteral("Dia"), today);
    m_de = DateBox(datasGroup, QStringLiteral("De"), today);
    m_ate = DateBox(datasGroup, QStringLiteral("Ate"), today);
    m_hoje->setChecked(true);
    auto *datas = new QVBoxLayout(datasGroup);
    datas->addWidget(m_hoje);
    auto *dayRow = new QHBoxLayout;
    dayRow->addWidget(m_noDia);
    dayRow->addWidget(m_dia);
    dayRow->addStretch();
    datas->addLayout(dayRow);
    auto *betweenRow = new QHBoxLayout;
    betweenRow->addWidget(m_entre);
    betweenRow->addWidget(m_de);
    betweenRow->addWidget(new QLabel(QStringLiteral("e"), datasGroup));
    betweenRow->addWidget(m_ate);
    betweenRow->addStretch();
    datas->addLayout(betweenRow);

    auto *outrasGroup = new QGroupBox(QStringLiteral("Outras Opções"), this);
    auto *estado = TwoOptions<QVBoxLayout>(QStringLiteral("Estado"), outrasGroup, m_excluiAnulados,
                                           QStringLiteral("Exclui anulados"), QStringLiteral("ExcluiAnulados"),
                                           m_soAnulados, QStringLiteral("Só anulados"), QStringLiteral("SoAnulados"));
    // Escudos are history: the choice stays, hidden on euros.
    m_totaisEm = TwoOptions<QVBoxLayout>(QStringLiteral("Totais em"), outrasGroup, m_escudos,
                                         QStringLiteral("Escudos (PTE)"), QStringLiteral("Escudos"), m_euros,
                                         QStringLiteral("Euros (EUR)"), QStringLiteral("Euros"));
    // TwoOptions ticks its first button, here Escudos, so Euros has to be ticked explicitly. With
    // the group hidden, this is the setting that Output reads unless code changes it.
    m_euros->setChecked(true);
    m_totaisEm->setObjectName(QStringLiteral("TotaisEm"));
    m_totaisEm->setVisible(false);
    auto *outras = new QHBoxLayout(outrasGroup);
    outras->addWidget(estado);
    outras->addWidget(m_totaisEm);

    m_entidadeGroup = TwoOptions<QHBoxLayout>(QStringLiteral("Entidade"), this, m_todas, QStringLiteral("Todas"),
                                              QStringLiteral("Todas"), m_so, QStringLiteral("Só"),
                                              QStringLiteral("So"));
    m_entidadeGroup->setObjectName(QStringLiteral("EntidadeGroup"));
    // While the group is hidden "Todas" stays ticked, so the listing covers every entity until
    // SetEntity is called.
    m_entidadeGroup->setVisible(false);

    m_imprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    m_imprimir->setObjectName(QStringLiteral("Imprimir"));
    m_imprimir->setToolTip(QStringLiteral("Imprimir directamente para impressora"));
    m_visualizar = new QPushButton(QStringLiteral("Visualizar"), this);
    m_visualizar->setObjectName(QStringLiteral("Visualizar"));
    m_visualizar->setToolTip(QStringLiteral("Visualizar antes"));
    m_fechar = new QPushButton(QStringLiteral("Fechar"), this);
    m_fechar->setObjectName(QStringLiteral("Fechar"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_imprimir);
    buttons->addWidget(m_visualizar);
    buttons->addWidget(m_fechar);

    auto *right = new QVBoxLayout;
    right->addWidget(datasGroup);
    right->addWidget(outrasGroup);
    right->addWidget(m_entidadeGroup);
    right->addStretch();
    auto *body = new QHBoxLayout;
    body->addWidget(tiposGroup);
    body->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);

    // Connected after the initial tick on "Hoje", which therefore did not trigger the slot; the
    // direct call at the end of the constructor sets the first state. A switch fires toggled on
    // both the old and the new button, and running twice does no harm.
    for (QRadioButton *option : {m_hoje, m_noDia, m_entre})
        connect(option, &QRadioButton::toggled, this, [this] { UpdateDateBoxes(); });
    // Moving the first date past the second pulls the second along: with the second on the 5th,
    // choosing the 10th sets both to the 10th, whereas a second date on the 20th stays.
    connect(m_de, &QDateEdit::dateChanged, this,
            [this](const QDate &first) { m_ate->setDate(SecondDateAfterFirstMoved(first, m_ate->date())); });
    connect(m_imprimir, &QPushButton::clicked, this, [this] { RunGuarded([this] { ImprimirExecute(); }); });
    connect(m_visualizar, &QPushButton::clicked, this, [this] { RunGuarded([this] { VisualizarExecute(); }); });
    connect(m_fechar, &QPushButton::clicked, this, &QDialog::reject);
    UpdateDateBoxes();
}

TFACList::~TFACList() = default;

// Ticking m_so unticks "Todas" through their shared parent. The user may still go back to "Todas";
// m_entity is then kept but Options leaves it out.
void TFACList::SetEntity(int entity, const QString &caption)
{
    m_entity = entity;
    m_so->setText(caption);
    m_so->setChecked(true);
    m_entidadeGroup->setVisible(true);
}

// Works from the buttons' current state, so it can be called at any time. On "Hoje" all three
// boxes are disabled, yet they keep their dates.
void TFACList::UpdateDateBoxes()
{
    m_dia->setEnabled(m_noDia->isChecked());
    m_de->setEnabled(m_entre->isChecked());
    m_ate->setEnabled(m_entre->isChecked());
}

FacListOptions TFACList::Options() const
{
    FacListOptions options;
    for (int row = 0; row < m_tipos->count(); ++row)
        if (m_tipos->item(row)->checkState() == Qt::Checked)
            options.types << m_tipos->item(row)->text().left(2);
    options.period = m_noDia->isChecked() ? FacListPeriod::Day
                     : m_entre->isChecked() ? FacListPeriod::Between
                                            : FacListPeriod::Today;
    // Read again rather than taken from the constructor, so a dialog left open past midnight lists
    // the new day under "Hoje".
    options.today = m_td.Now().date();
    options.day = m_dia->date();
    options.from = m_de->date();
    options.to = m_ate->date();
    options.onlyCancelled = m_soAnulados->isChecked();
    options.entity = m_so->isChecked() ? m_entity : 0;
    return options;
}

bool TFACList::BuildQuery()
{
    BeginBusy();
    // The guard ends the busy state on every way out, including an exception from the database.
    const auto done = qScopeGuard([] { EndBusy(); });
    m_query = BuildListingQuery(Options());
    bool found = false;
    // Without a ticked type there is no statement to wrap. Otherwise the listing's own SQL goes
    // inside EXISTS, which adds no placeholder, so the same parameters fit in the same order and
    // the documents themselves are not fetched.
    if (!m_query.sql.isEmpty())
        found = m_td.Company()
                    .Database()
                    .SelectValue(QStringLiteral("SELECT EXISTS (") + m_query.sql + QLatin1Char(')'), m_query.params)
                    .toBool();
    if (!found)
        ShowMessage(QString::fromUtf8(kNothingToPrint));
    return found;
}

void TFACList::Output(const PrintSink &sink)
{
    if (!BuildQuery())
        return;
    // Starts after BuildQuery has ended its own busy state, and lasts until the sink returns.
    BeginBusy();
    const auto done = qScopeGuard([] { EndBusy(); });
    TFacListReport report(m_td, m_query, Options());
    // The report reads the entity's caption and the totals' currency from here.
    report.euros = !m_escudos->isChecked();
    // Both conditions are needed: "Só" ticked without a positive entity does not restrict the
    // query, so no caption is given either.
    if (m_so->isChecked() && m_entity > 0)
        report.entityCaption = m_so->text();
    sink(report);
}

void RunFACList(QWidget *parent, int entity, const QString &caption)
{
    if (TD *td = Globals().MainData) {
        // The dialog lives on the stack and is gone once exec returns; the entity has to be set
        // before that call.
        TFACList list(*td, parent);
        if (entity > 0)
            list.SetEntity(entity, caption);
        list.exec();
    }
}

void TFACList::ImprimirExecute()
{
    Output(printSink);
}

void TFACList::VisualizarExecute()
{
    Output(previewSink);
}

} // namespace tolmar
