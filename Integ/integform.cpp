/*
 * Shows the pending documents and the lines of the current one in two grids, lets the user tick
 * which to create and choose a PDF folder, and starts the creation. SetIntegrator supplies the
 * data and comes before the first show, because that show event runs the check. Only a check that
 * ends without an exception enables the create button. A click on it then stores and tests the
 * folder, creates the ticked documents through the integrator and opens the folder. The integrator
 * is shared with the caller and is not freed here.
 */
#include "integform.h"

#include "companysession.h"
#include "detailgrid.h"
#include "empresa.h"
#include "integbase.h"
#include "integrun.h"
#include "ktdialogs.h"
#include "ktfiles.h"
#include "ktlog2.h"
#include "ktnumbers.h"
#include "ktwait.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "td.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// ",0.00%;-,0.00%" and ",0.00 %;-,0.00 %": two decimals, grouped, zero shown.
TDataSetModel::DisplayFormat PercentFormat(const QString &suffix)
{
    // The suffix is captured by value because the returned formatter is used long after this call
    // has ended.
    return [suffix](const QVariant &value, int) {
        // A null value stays blank, which keeps it apart from a real zero, shown as "0,00" plus
        // the suffix.
        if (value.isNull())
            return QString();
        // A value already held as Currency is taken as it is; any other type goes through double
        // first.
        const Currency money = value.metaType() == QMetaType::fromType<Currency>() ? value.value<Currency>()
                                                                                     : Currency(value.toDouble());
        const QString text = FormatNumber(2, true, money);
        return (text.isEmpty() ? QStringLiteral("0,00") : text) + suffix;
    };
}

QTableView *NewGrid(QWidget *parent, const QString &name)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSortingEnabled(false);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionsMovable(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

QPushButton *NewButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Qt makes push buttons in a dialog auto-default, so Enter in the folder field would otherwise
    // press one of them.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The models and widgets get this dialog as parent, so Qt frees them with it.
TInteg::TInteg(QWidget *parent)
    : QDialog(parent), m_docsModel(new TEditableDataSetModel(this)), m_linesModel(new TDataSetModel(this)),
      m_docsGrid(NewGrid(this, QStringLiteral("gridDocs"))), m_linesGrid(NewGrid(this, QStringLiteral("gridLines"))),
      m_folder(new QLineEdit(this)), m_create(NewButton(this, QStringLiteral("btnCriar"),
                                                        QStringLiteral("Criar Documentos")))
{
    setObjectName(QStringLiteral("integ"));
    setWindowTitle(QStringLiteral("Emissão de Documentos"));
    m_folder->setObjectName(QStringLiteral("xDIR"));
    // Stays off until CheckOnShow has finished the check, so nothing can be created from unchecked
    // documents.
    m_create->setEnabled(false);

    // Only the tick is the user's to change; everything else is what the outside system sent.
    m_docsModel->SetCheckFields({QStringLiteral("doCreate")});
    m_docsModel->SetReadOnlyFields({QStringLiteral("dt"), QStringLiteral("doctype"), QStringLiteral("cli"),
                                    QStringLiteral("cliName"), QStringLiteral("cliNIF")});
    // This stops cell editors from opening. A checkable cell still reacts to a click, which Qt's
    // item delegate handles without an edit trigger.
    m_docsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_linesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One document's lines are few: every caption and value can be shown whole.
    m_linesGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_linesGrid->horizontalHeader()->setStretchLastSection(true);

    QPushButton *cancel = NewButton(this, QStringLiteral("btnCancelar"), QStringLiteral("Cancelar"));
    QPushButton *tickAll = NewButton(this, QStringLiteral("btnMarcar"), QStringLiteral("Marcar todos"));
    QPushButton *untickAll = NewButton(this, QStringLiteral("btnDesmarcar"), QStringLiteral("Desmarcar todos"));
    QPushButton *validate =
        NewButton(this, QStringLiteral("btnValidar"), QStringLiteral("Validação de integridade"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tickAll, &QPushButton::clicked, this, [this] { RunGuarded([this] { SetAllTicks(true); }); });
    connect(untickAll, &QPushButton::clicked, this, [this] { RunGuarded([this] { SetAllTicks(false); }); });
    connect(validate, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            if (m_integ)
                m_integ->ValidateLinks();
        });
    });
    connect(m_create, &QPushButton::clicked, this, [this] { RunGuarded([this] { CreateDocumentsClick(); }); });

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Criar PDFs na pasta:"), this));
    folderRow->addWidget(m_folder, 1);
    // The folder field picks its folder too, as a directory field does.
    QPushButton *browse = NewButton(this, QStringLiteral("btnPasta"), QStringLiteral("..."));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = KTChooseFolderDialog(QStringLiteral("Criar PDFs na pasta:"), QStringLiteral("pdf"), m_folder->text());
        // An empty result leaves the present folder in place.
        if (!chosen.isEmpty())
            m_folder->setText(QDir::toNativeSeparators(chosen) + QDir::separator());
    });
    folderRow->addWidget(browse);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(tickAll);
    buttons->addWidget(untickAll);
    buttons->addWidget(validate);
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Documentos"), this));
    layout->addWidget(m_docsGrid, 3);
    layout->addWidget(new QLabel(QStringLiteral("Linhas do documento seleccionado"), this));
    layout->addWidget(m_linesGrid, 2);
    layout->addLayout(folderRow);
    layout->addLayout(buttons);
    resize(900, 600);
}

TInteg::~TInteg() = default;

// Accepts null, which detaches both models. The pointer is only borrowed, so the integrator must
// stay alive while the window uses it, or be detached first.
void TInteg::SetIntegrator(TIntegBase *integ)
{
    m_integ = integ;
    m_docsModel->SetDataSource(integ ? &integ->DocumentsSource() : nullptr);
    m_docsModel->SetColumns({QStringLiteral("doCreate"), QStringLiteral("dt"), QStringLiteral("doctype"),
                             QStringLiteral("cli"), QStringLiteral("cliName"), QStringLiteral("cliNIF")},
                            {QStringLiteral("Criar"), QStringLiteral("Data"), QStringLiteral("Tipo"),
                             QStringLiteral("Nº Cliente"), QStringLiteral("Cliente"), QStringLiteral("NIF")});
    m_linesModel->SetDataSet(integ ? &integ->Lines() : nullptr);
    m_linesModel->SetColumns({QStringLiteral("QUANT"), QStringLiteral("DESCR"), QStringLiteral("PRECUNIT"),
                              QStringLiteral("DESCONTO_PERC"), QStringLiteral("INCIDENCIA"), QStringLiteral("TXIVA"),
                              QStringLiteral("IVAISENOME")},
                             {QStringLiteral("Quant."), QStringLiteral("Designação"),
                              QStringLiteral("Preço Unit. (S/IVA)"), QStringLiteral("Desc%"),
                              QStringLiteral("Incidência"), QStringLiteral("Tx.IVA"), QStringLiteral("Isenção IVA")});
    m_linesModel->SetDisplayFormat(QStringLiteral("DESCONTO_PERC"), PercentFormat(QStringLiteral("%")));
    m_linesModel->SetDisplayFormat(QStringLiteral("TXIVA"), PercentFormat(QStringLiteral(" %")));
    // True only on the first call. Later calls change the data behind the same models, and
    // skipping this block keeps the grid from being synchronised twice. The sync follows setModel
    // because setModel gives the view a new selection model.
    if (m_docsGrid->model() != m_docsModel) {
        m_docsGrid->setModel(m_docsModel);
        SyncViewWithDataSet(m_docsGrid, m_docsModel);
        m_linesGrid->setModel(m_linesModel);
    }
}

void TInteg::SetPDFFolderText(const QString &text)
{
    m_folder->setText(IntegPdfFolderFromText(text));
}

// Goes through the same conversion as SetPDFFolderText, so typed text and a stored folder come out
// in the same form.
QString TInteg::GetPDFFolderText() const
{
    return IntegPdfFolderFromText(m_folder->text());
}

// Ticking moves through the whole table, so the current document is remembered by its ID and found
// again afterwards; otherwise the user's selection would be lost. In an empty table the ID stays
// null and there is nothing to go back to.
void TInteg::SetAllTicks(bool ticked)
{
    if (!m_integ)
        return;
    TKTMemTable &docs = m_integ->Documents();
    PostPendingEdit(docs);
    const QVariant current = docs.IsEmpty() ? QVariant() : docs.FieldByName(QStringLiteral("ID"))->Value();
    for (docs.First(); !docs.Eof(); docs.Next()) {
        docs.Edit();
        docs.FieldByName(QStringLiteral("doCreate"))->SetAsBoolean(ticked);
        docs.Post();
    }
    if (!current.isNull())
        docs.Locate(QStringLiteral("ID"), current);
}

void TInteg::CreateCurrentDocument()
{
    m_integ->CreateDocument();
}

// Needs an integrator, which CreateDocumentsClick has tested for. The helper gets the date from
// the session's own clock, a callback that creates the current document and another that processes
// pending events. The caller treats a result of 0 as nothing created.
int TInteg::CreateTickedDocuments()
{
    WaitPanelProgress panels;
    return CreateTickedPendingDocuments(
        *m_integ, &panels, m_integ->Session().Data().Now().date(), [this] { CreateCurrentDocument(); },
        [] { QCoreApplication::processEvents(); });
}

void TInteg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show event also comes when the window is shown again or restored, but the check deletes
    // rows and belongs to the first one only.
    if (m_checked)
        return;
    // Set before the check runs, since the check can show dialogs that process events and might
    // bring another show event. A failed check is therefore not repeated either.
    m_checked = true;
    RunGuarded([this] { CheckOnShow(); });
}

void TInteg::CheckOnShow()
{
    if (!m_integ)
        return;
    SetPDFFolderText(ReadIntegPdfFolder(m_integ->Session().Company()));
    // The check opens and updates its own "A verificar..." panel on the wait panels.
    WaitPanelProgress panels;
    try {
        m_integ->CheckDocuments(&panels);
        // Reached also when some documents were dropped for errors; the ones left can still be
        // created.
        m_create->setEnabled(true);
    } catch (const std::exception &e) {
        // Closed before the message appears, so that no panel covers it; the call at the end
        // serves the normal path.
        KTWaitStopAll();
        // The documents stay on show, for the user to see what the outside system sent.
        ShowError(QStringLiteral("Erro: ") + ExceptionMessage(e));
    }
    KTWaitStopAll();
}

void TInteg::CreateDocumentsClick()
{
    if (!m_integ)
        return;
    TKTMemTable &docs = m_integ->Documents();
    // A tick still being edited is posted first, so that it counts in this run.
    PostPendingEdit(docs);
    const QString folder = GetPDFFolderText();
    m_folder->setText(folder);
    SaveIntegPdfFolder(m_integ->Session().Company(), folder);
    // Comes before the button is disabled: if the folder is refused with an exception, no document
    // has been created and the user can choose another and try again.
    CheckPdfFolderWritable(folder);
    m_integ->SetPDFFolder(folder);

    // Once per opening: the pending documents must be read afresh after a run.
    m_create->setEnabled(false);
    // Events are processed during the run, and a click in a grid could move the current document
    // while it is being created.
    m_docsGrid->setEnabled(false);
    m_linesGrid->setEnabled(false);
    int created = 0;
    try {
        created = CreateTickedDocuments();
    } catch (...) {
        // The grids come back so the user can look at what is left, but the create button stays
        // off; the exception goes on to RunGuarded in the click handler.
        m_docsGrid->setEnabled(true);
        m_linesGrid->setEnabled(true);
        throw;
    }
    m_docsGrid->setEnabled(true);
    m_linesGrid->setEnabled(true);
    // The exception serves as the message to the user and also skips opening the folder, which
    // would hold nothing new.
    if (created == 0)
        throw EInteg(QStringLiteral("Não foram criados documentos"));
    ShellOpen(folder);
}

} // namespace tolmar
