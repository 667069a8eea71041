/*
 * Builds the modal dialogs that maintain a company's small tables: currencies, VAT, billing lists,
 * countries, projects and document templates. RunCompanyWindow is the way in: it turns a class
 * name into a dialog, or runs an export directly. The dialogs work on table objects borrowed from
 * TD or TFAC, so the current record and an unfinished edit are shared state that outlives the
 * window. That is why closing handlers post or cancel a pending edit before accept(). The template
 * dialog differs: it copies the record into widgets and writes it back on OK.
 */
#include "tablewindows.h"

#include "ccoconvform.h"
#include "currency.h"
#include "companysession.h"
#include "dataset.h"
#include "detailgrid.h"
#include "econtrol.h"
#include "empresa.h"
#include "fac.h"
#include "globals.h"
#include "letterforms.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "spreadsheetexports.h"
#include "sqltable.h"
#include "tablewindowslogic.h"
#include "td.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// A table that is already open is left as it is. TFacTemplForm depends on this, since it edits
// whichever record is current.
void OpenTable(TSqlTable &table)
{
    if (!table.Active())
        table.Open();
}

// A grid over a table; without a navigator when rows are neither added nor deleted here.
TDetailGrid *TableGrid(TSqlTable &table, const QStringList &fields, const QStringList &captions, bool navigator,
                  QWidget *parent)
{
    OpenTable(table);
    auto *grid = new TDetailGrid(&table, fields, captions, parent);
    // Hiding the buttons only takes away adding and deleting. Cells can still be edited unless the
    // caller also names their fields in SetReadOnlyFields.
    grid->AddButton()->setVisible(navigator);
    grid->DeleteButton()->setVisible(navigator);
    return grid;
}

// The click is left unconnected because the dialogs differ in what they do before closing. The
// stretch goes in front of the button, so widgets already in the row stay on the left and those
// added later stand to the right of it.
QPushButton *CloseButton(QDialog *dialog, const QString &text, QBoxLayout *row)
{
    auto *button = new QPushButton(text, dialog);
    button->setDefault(true);
    row->addStretch(1);
    row->addWidget(button);
    return button;
}

// Stores the edit of a grid's table in progress before the window goes.
void PostPending(TSqlTable &table)
{
    if (IsEditing(table))
        table.Post();
}

// The exemption code column offers the tax authority's codes.
class ExemptionCodeDelegate : public QStyledItemDelegate
{
public:
    // Each row of codes holds the code first and its name second, the order in which TIVAISEForm
    // selects them.
    ExemptionCodeDelegate(const QList<QVariantList> &codes, QObject *parent)
        : QStyledItemDelegate(parent), m_codes(codes)
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *combo = new QComboBox(parent);
        combo->setMaxVisibleItems(12);
        // The blank entry lets the user remove a code, and it is also the place setEditorData
        // falls back to, so it must stay first.
        combo->addItem(QString(), QString());
        // The name is shown with the code behind it, while the item's data is the code alone: a
        // row of "A1" and "Texto" reads "Texto (A1)" and carries "A1".
        for (const QVariantList &c : m_codes)
            combo->addItem(c.value(1).toString() + QStringLiteral(" (") + c.value(0).toString() + QLatin1Char(')'),
                           c.value(0).toString());
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *combo = static_cast<QComboBox *>(editor);
        // The stored text is trimmed so that padding does not prevent a match. findData gives -1
        // for a code not in the list, which qMax turns into 0, the blank entry.
        combo->setCurrentIndex(qMax(0, combo->findData(index.data(Qt::EditRole).toString().trimmed())));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // The item's data is written rather than its text. The base class would store the visible
        // caption, name and brackets included.
        model->setData(index, static_cast<QComboBox *>(editor)->currentData(), Qt::EditRole);
    }

private:
    QList<QVariantList> m_codes;
};

} // namespace

// --- currencies -----------------------------------------------------------------------------------------

TMOEForm::TMOEForm(TD &td, QWidget *parent)
    : QDialog(parent), m_td(td), m_amount(new QLineEdit(QStringLiteral("200.482"), this)),
      m_from(new QComboBox(this)), m_to(new QComboBox(this)), m_result(new QLabel(this))
{
    // The right is checked before the dialog is laid out or a table opened. A missing control
    // database counts as no right, and throwing from the constructor means there is no dialog to
    // show.
    if (!Globals().ControlDB || !Globals().ControlDB->IsAdmin())
        throw EKTRefusal(QStringLiteral("Acesso negado"));
    setObjectName(QStringLiteral("MOEForm"));
    setWindowTitle(QStringLiteral("Tabela de Moedas"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Atenção: O câmbio é relativo ao EURO (X de moeda por 1 EURO)"), this));
    TSqlTable &moe = td.MOETable();
    auto *grid = TableGrid(moe, {"Serie", "UEM", "Nome", "Cambio", "Data", "Simbolo", "Decimais", "SimboloAntes"},
                      {"ID", "Z €", "Nome", "Cambio", "Data", "Simbolo", "Decimais", "SimboloAntes"}, false, this);
    // Of the eight columns only Data is left out, so the date is the one cell that can be changed
    // here.
    grid->Model()->SetReadOnlyFields({"Serie", "UEM", "Nome", "Cambio", "Simbolo", "Decimais", "SimboloAntes"});
    layout->addWidget(grid, 1);

    auto *converter = new QGroupBox(QStringLiteral("Calcular câmbios"), this);
    auto *form = new QFormLayout(converter);
    m_amount->setObjectName(QStringLiteral("amount"));
    m_from->setObjectName(QStringLiteral("from"));
    m_to->setObjectName(QStringLiteral("to"));
    m_result->setObjectName(QStringLiteral("result"));
    // Both lists are filled in the same pass and so offer the same codes in the same order.
    for (const QVariantList &row : td.Company().Database().Select(QStringLiteral("SELECT Serie FROM MOE ORDER BY Serie"))) {
        m_from->addItem(row.value(0).toString());
        m_to->addItem(row.value(0).toString());
    }
    // If the code is not in the table, findText gives -1 and the first currency is chosen instead.
    // The same holds for EUR below.
    m_from->setCurrentIndex(qMax(0, m_from->findText(QStringLiteral("PTE"))));
    m_to->setCurrentIndex(qMax(0, m_to->findText(QStringLiteral("EUR"))));
    form->addRow(QStringLiteral("Importância"), m_amount);
    form->addRow(QStringLiteral("De"), m_from);
    form->addRow(QStringLiteral("Para"), m_to);
    form->addRow(QStringLiteral("Resultado"), m_result);
    layout->addWidget(converter);
    auto *buttons = new QHBoxLayout;
    connect(CloseButton(this, QStringLiteral("&Fechar"), buttons), &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons);

    // The signals are connected after the lists are filled and preselected, so setting up does not
    // trigger half-ready conversions. The explicit Recalculate() further down then produces the
    // first result.
    connect(m_amount, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { Recalculate(); }); });
    for (QComboBox *list : {m_from, m_to})
        connect(list, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { Recalculate(); }); });
    Recalculate();
    resize(720, 520);
}

void TMOEForm::Recalculate()
{
    // Runs on each change of the amount or of either currency. The amount is passed as typed, so
    // partly typed text gets here too.
    m_result->setText(ConvertedAmountText(m_td, m_amount->text(), m_from->currentText(), m_to->currentText()));
}

// --- VAT --------------------------------------------------------------------------------------------------

TIVAForm::TIVAForm(TD &td, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IVAForm"));
    setWindowTitle(QStringLiteral("IVA"));
    OpenTable(td.IVA());
    OpenTable(td.IVAVAL());
    // The codes are shown through a bare model and view instead of TableGrid, so this side has no
    // buttons for adding or deleting; those belong to the rates on the right.
    auto *codes = new TDataSetModel(this);
    codes->SetDataSet(&td.IVA());
    codes->SetColumns({QStringLiteral("NOME")}, {QStringLiteral("Taxas")});
    auto *codeList = new QTableView(this);
    codeList->setObjectName(QStringLiteral("codes"));
    codeList->setModel(codes);
    // This must follow setModel, which gives the view a new selection model; anything tied to the
    // earlier one would no longer see the user's choice.
    SyncViewWithDataSet(codeList, codes);
    codeList->setSelectionBehavior(QAbstractItemView::SelectRows);
    codeList->verticalHeader()->hide();
    codeList->horizontalHeader()->setStretchLastSection(true);

    m_rates = TableGrid(td.IVAVAL(), {"SINCE", "VALOR"}, {"Desde", "Taxa"}, true, this);
    m_rates->AddButton()->setText(QStringLiteral("Nova actualização"));
    m_rates->Model()->SetDisplayFormat(QStringLiteral("SINCE"), [](const QVariant &v, int) {
        return v.toDate().toString(QStringLiteral("dd-MM-yyyy"));
    });
    m_rates->Model()->SetDisplayFormat(QStringLiteral("VALOR"), [](const QVariant &v, int) {
        // A rate not yet filled in shows as blank, which keeps it distinct from a real rate of
        // zero.
        if (v.isNull())
            return QString();
        // The value may arrive as Currency or as another numeric type, and both are brought to a
        // double. With the Portuguese locale 23 is shown as "23,00 %".
        const double rate = v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().toDouble() : v.toDouble();
        return QLocale(QLocale::Portuguese).toString(rate, 'f', 2) + QStringLiteral(" %");
    });

    auto *pages = new QHBoxLayout;
    auto *left = new QGroupBox(QStringLiteral("Taxas"), this);
    (new QVBoxLayout(left))->addWidget(codeList);
    auto *right = new QGroupBox(QStringLiteral("Actualizações"), this);
    (new QVBoxLayout(right))->addWidget(m_rates);
    pages->addWidget(left, 1);
    pages->addWidget(right, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pages, 1);
    auto *buttons = new QHBoxLayout;
    // td refers to an object that exists outside this constructor, so capturing it by reference
    // remains valid when the button is clicked later.
    connect(CloseButton(this, QStringLiteral("OK"), buttons), &QPushButton::clicked, this, [this, &td] {
        RunGuarded([this, &td] {
            // Posting comes first: if it throws, accept() is skipped and the rate being typed is
            // not taken for stored.
            PostPending(td.IVAVAL());
            accept();
        });
    });
    layout->addLayout(buttons);
    resize(560, 360);
}

TIVAISEForm::TIVAISEForm(TD &td, QWidget *parent) : QDialog(parent), m_table(td.IVAISE())
{
    setObjectName(QStringLiteral("IVAISEForm"));
    setWindowTitle(QStringLiteral("Isenções (IVA)"));
    OpenTable(td.IsencaoIVAATTable());
    m_grid = TableGrid(m_table, {"SERIE", "NOME", "ATCODE"}, {"ID", "Descrição", "Código AT"}, false, this);
    m_grid->Model()->SetReadOnlyFields({"SERIE"});
    const QList<QVariantList> codes =
        td.Company().Database().Select(QStringLiteral("SELECT ID, NOME FROM IsencaoIVAAT ORDER BY ID"));
    // Column 2 is ATCODE by its place in the field list above, so reordering those fields means
    // changing this number. The view does not take ownership of a delegate; giving it m_grid as
    // parent is what frees it.
    m_grid->Grid()->setItemDelegateForColumn(2, new ExemptionCodeDelegate(codes, m_grid));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Novo"), this);
    add->setObjectName(QStringLiteral("new"));
    buttons->addWidget(add);
    connect(add, &QPushButton::clicked, this, [this] { RunGuarded([this] { NewClick(); }); });
    connect(CloseButton(this, QStringLiteral("Sair"), buttons), &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ExitClick(); }); });
    layout->addLayout(buttons);
    resize(620, 380);
}

// Covers ways of closing that do not pass through ExitClick, such as Escape or the title bar.
// Without it a half-entered row would stay pending in the shared table.
TIVAISEForm::~TIVAISEForm()
{
    if (IsEditing(m_table))
        m_table.Cancel();
}

void TIVAISEForm::NewClick()
{
    // The row in progress is stored before the cursor moves. If that throws, no new row is begun.
    PostPending(m_table);
    m_table.Last();
    // The number must be read before Append(), while the last row is still current. A last SERIE
    // of 7 gives 8, and an empty table starts at 1. This relies on the table's order ending with
    // the highest SERIE.
    const int next = m_table.IsEmpty() ? 1 : m_table.FieldByName(QStringLiteral("SERIE"))->AsInteger() + 1;
    m_table.Append();
    m_table.FieldByName(QStringLiteral("SERIE"))->SetAsInteger(next);
    // The row is stored when the user has typed its description (TD refuses a blank one).
}

// Leaving discards the row in progress, unlike the dialogs that post on closing, so a new row
// without a description does not hold the user here. Rows already posted are kept.
void TIVAISEForm::ExitClick()
{
    if (IsEditing(m_table))
        m_table.Cancel();
    accept();
}

TRICForm::TRICForm(TD &td, QWidget *parent) : QDialog(parent), m_table(td.RIC())
{
    setObjectName(QStringLiteral("RICForm"));
    setWindowTitle(QStringLiteral("Regime de IVA de caixa"));
    auto *note = new QLabel(
        QStringLiteral("Ligue a opção \"Adesão\" no(s) ano(s) em que a sua empresa aderiu ao regime de IVA de caixa. As "
                       "faturas dos anos seleccionados, ao emitir, terão uma série separada, indicada com \"IC\". Só deve "
                       "ligar a opção \"Adesão\" se a sua empresa aderiu ao regime - esta opção não está relacionada com a "
                       "adesão, ou não, dos seus clientes ao regime de IVA de caixa."),
        this);
    note->setWordWrap(true);
    m_grid = TableGrid(m_table, {"ANO", "ADESAO"}, {"Ano", "Adesão"}, false, this);
    // With no add or delete buttons and the year locked, only the ADESAO tick can be changed for
    // the years already in the table.
    m_grid->Model()->SetReadOnlyFields({"ANO"});
    m_grid->Model()->SetCheckFields({"ADESAO"});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    connect(CloseButton(this, QStringLiteral("OK"), buttons), &QPushButton::clicked, this,
            [this] { RunGuarded([this] { OkClick(); }); });
    layout->addLayout(buttons);
    resize(460, 380);
}

// A tick can still be an unposted edit when OK is pressed, so it is stored before the dialog
// closes.
void TRICForm::OkClick()
{
    PostPending(m_table);
    accept();
}

// --- billing tables, countries, projects ---------------------------------------------------------------

TTabelasForm::TTabelasForm(TFAC &fac, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TabelasForm"));
    setWindowTitle(QStringLiteral("Tabelas de Facturação"));
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    // The captions and tables are paired once, and this list drives both the building of the tabs
    // and the posting on close. Another table added here gets both.
    const std::pair<const char *, TSqlTable *> tables[] = {
        {"Pagamento", &fac.FACpagamento()},   {"Bancos", &fac.FACbancos()},      {"Local de Carga", &fac.FAClcarga()},
        {"Local de Descarga", &fac.FACldescarga()}, {"Embarque", &fac.FACEmbarque()},
    };
    for (const auto &[caption, table] : tables)
        tabs->addTab(TableGrid(*table, {"Nome"}, {"Descrição"}, true, tabs), QString::fromUtf8(caption));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    auto *buttons = new QHBoxLayout;
    // The array is captured by value because the local one is gone when the constructor returns.
    // The copy holds pointers to the tables themselves, which belong to fac.
    connect(CloseButton(this, QStringLiteral("Fechar"), buttons), &QPushButton::clicked, this, [this, tables] {
        RunGuarded([this, tables] {
            // Every table is visited, not just the one on the visible tab, since an edit may have
            // been left pending on another. If one Post throws, the tables after it are not posted
            // and the dialog is not accepted.
            for (const auto &[caption, table] : tables)
                PostPending(*table);
            accept();
        });
    });
    layout->addLayout(buttons);
    resize(460, 400);
}

TPaisesForm::TPaisesForm(TD &td, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PaisesForm"));
    setWindowTitle(QStringLiteral("Paises"));
    auto *layout = new QVBoxLayout(this);
    // Without the navigator, names can be corrected but countries are neither added nor deleted
    // through its buttons.
    layout->addWidget(TableGrid(td.PaiTable(), {"Nome"}, {"Nome"}, false, this), 1);
    auto *buttons = new QHBoxLayout;
    connect(CloseButton(this, QStringLiteral("&Fechar"), buttons), &QPushButton::clicked, this, [this, &td] {
        RunGuarded([this, &td] {
            PostPending(td.PaiTable());
            accept();
        });
    });
    layout->addLayout(buttons);
    resize(380, 460);
}

TProjForm::TProjForm(TD &td, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProjForm"));
    setWindowTitle(QStringLiteral("Tabela de Projectos Internos"));
    auto *layout = new QVBoxLayout(this);
    // SERIE is left editable here because it is an abbreviation the user types, whereas
    // TIVAISEForm numbers its own rows.
    layout->addWidget(TableGrid(td.proj(), {"SERIE", "NOME"}, {"Abreviatura", "Descrição"}, true, this), 1);
    auto *buttons = new QHBoxLayout;
    connect(CloseButton(this, QStringLiteral("Ok"), buttons), &QPushButton::clicked, this, [this, &td] {
        RunGuarded([this, &td] {
            PostPending(td.proj());
            accept();
        });
    });
    layout->addLayout(buttons);
    resize(460, 380);
}

// --- document templates -------------------------------------------------------------------------------

TFacTemplForm::TFacTemplForm(TD &td, QWidget *parent)
    : QDialog(parent), m_td(td), m_name(new QLineEdit(this)), m_columns(new QTreeWidget(this)),
      m_series(new QLineEdit(this)), m_selectable(new QCheckBox(QStringLiteral("Mostrar como opção ao criar o documento"), this)),
      m_footer(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("FacTemplForm"));
    setWindowTitle(QStringLiteral("Tipo de Factura"));
    // The dialog edits the table's current record and does no searching, so the caller has to
    // stand on the wanted template beforehand.
    TSqlTable &t = td.FACTempl();
    OpenTable(t);
    m_name->setObjectName(QStringLiteral("name"));
    m_columns->setObjectName(QStringLiteral("columns"));
    m_series->setObjectName(QStringLiteral("series"));
    m_selectable->setObjectName(QStringLiteral("selectable"));
    m_footer->setObjectName(QStringLiteral("footer"));

    m_columns->setHeaderLabels({QStringLiteral("Opção"), QStringLiteral("Descrição")});
    m_columns->setRootIsDecorated(false);
    const QHash<QString, bool> hidden = ParseHiddenColumns(t.FieldByName(QStringLiteral("HIDDENCOLS"))->AsString());
    for (const auto &[key, name] : TemplateColumns()) {
        auto *item = new QTreeWidgetItem(m_columns);
        // The key is kept as hidden data because the visible text is only a sentence for the user;
        // OkClick reads it back to know which column each tick concerns.
        item->setData(0, Qt::UserRole, key);
        // A tick means the column is hidden. A key missing from the stored text yields false, so a
        // column not mentioned there starts unticked.
        item->setCheckState(0, hidden.value(key) ? Qt::Checked : Qt::Unchecked);
        item->setText(1, QStringLiteral("Esconder coluna \"") + name + QLatin1Char('"'));
    }
    m_name->setText(t.FieldByName(QStringLiteral("NOME"))->AsString());
    m_series->setText(t.FieldByName(QStringLiteral("SERIEFAC"))->AsString());
    // This also shortens text already in the field: a stored series of more than three characters
    // is cut, and OK would then store the shorter one.
    m_series->setMaxLength(3);
    // textEdited reports only the user's typing, so the setText below does not call this handler
    // again. Writing back only when something was filtered out avoids moving the cursor on
    // accepted input.
    connect(m_series, &QLineEdit::textEdited, this, [this](const QString &typed) {
        const QString kept = FilterSeriesText(typed);
        if (kept != typed)
            m_series->setText(kept);
    });
    m_selectable->setChecked(t.FieldByName(QStringLiteral("SELECCIONAVEL"))->AsBoolean());
    m_footer->setPlainText(t.FieldByName(QStringLiteral("RODAPE"))->AsString());

    auto *layout = new QVBoxLayout(this);
    auto *nameRow = new QFormLayout;
    nameRow->addRow(QStringLiteral("Nome"), m_name);
    layout->addLayout(nameRow);
    auto *columnsBox = new QGroupBox(QStringLiteral("Ocultar colunas nos documentos"), this);
    (new QVBoxLayout(columnsBox))->addWidget(m_columns);
    layout->addWidget(columnsBox, 1);
    auto *general = new QGroupBox(QStringLiteral("Geral"), this);
    auto *generalLayout = new QFormLayout(general);
    generalLayout->addRow(QStringLiteral("Série (opcional) até 3 caracteres"), m_series);
    generalLayout->addRow(m_selectable);
    generalLayout->addRow(QStringLiteral("Texto para rodapé (faturas)"), m_footer);
    layout->addWidget(general);
    auto *buttons = new QHBoxLayout;
    auto *ok = CloseButton(this, QStringLiteral("OK"), buttons);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { OkClick(); }); });
    // The widgets hold copies of the fields, so cancelling needs no undoing of what was typed.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    resize(520, 560);
}

void TFacTemplForm::OkClick()
{
    TSqlTable &t = m_td.FACTempl();
    // The set is rebuilt from the ticks with an entry for each column shown, true or false, and
    // replaces the stored text as a whole.
    QHash<QString, bool> hidden;
    for (int i = 0; i < m_columns->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_columns->topLevelItem(i);
        hidden.insert(item->data(0, Qt::UserRole).toString(), item->checkState(0) == Qt::Checked);
    }
    // The record may already be in edit, for example when the caller has just added it; Edit() is
    // called only when it is not.
    if (!IsEditing(t))
        t.Edit();
    // The fields and the Post succeed or fail together. On an error the edit is cancelled so the
    // shared table is not left in the middle of it, and rethrowing skips accept(), leaving what
    // was typed in the widgets.
    try {
        t.FieldByName(QStringLiteral("NOME"))->SetAsString(m_name->text());
        t.FieldByName(QStringLiteral("HIDDENCOLS"))->SetAsString(HiddenColumnsText(hidden));
        t.FieldByName(QStringLiteral("SERIEFAC"))->SetAsString(m_series->text());
        t.FieldByName(QStringLiteral("SELECCIONAVEL"))->SetAsBoolean(m_selectable->isChecked());
        t.FieldByName(QStringLiteral("RODAPE"))->SetAsString(m_footer->toPlainText());
        t.Post();
    } catch (...) {
        // The state is tested again because the error may have come at a point where the table was
        // no longer editing.
        if (IsEditing(t))
            t.Cancel();
        throw;
    }
    accept();
}

// --- opening ---------------------------------------------------------------------------------------------

QStringList CompanyWindowNames()
{
    // These names are the ones RunCompanyWindow compares against. A new window has to be added in
    // both places, since a name listed only here would open nothing.
    return {QStringLiteral("TMOEForm"),    QStringLiteral("TIVAForm"),   QStringLiteral("TIVAISEForm"),
            QStringLiteral("TRICForm"),    QStringLiteral("TTabelasForm"), QStringLiteral("TPaisesForm"),
            QStringLiteral("TProjForm"),   QStringLiteral("TFacTemplForm"), QStringLiteral("TRecalcSaldos"),
            QStringLiteral("TDCCOCONVForm"), QStringLiteral("ExportEntityEmailsToExcel"),
            QStringLiteral("ExportProductsToExcel"), QStringLiteral("TNewWordDoc"), QStringLiteral("TFindDocs")};
}

void RunCompanyWindow(const QString &className, CompanySession *session, QWidget *parent)
{
    if (!session)
        return;
    TD &td = session->Data();
    // The pointer owns the dialog and deletes it on return, whatever its parent, so a destructor
    // such as TIVAISEForm's runs before the caller continues. A refusal thrown while constructing
    // leaves this function with nothing shown.
    std::unique_ptr<QDialog> dialog;
    if (className == QLatin1String("TMOEForm"))
        dialog = std::make_unique<TMOEForm>(td, parent);
    else if (className == QLatin1String("TIVAForm"))
        dialog = std::make_unique<TIVAForm>(td, parent);
    else if (className == QLatin1String("TIVAISEForm"))
        dialog = std::make_unique<TIVAISEForm>(td, parent);
    else if (className == QLatin1String("TRICForm"))
        dialog = std::make_unique<TRICForm>(td, parent);
    else if (className == QLatin1String("TTabelasForm"))
        dialog = std::make_unique<TTabelasForm>(session->Invoicing(), parent);
    else if (className == QLatin1String("TPaisesForm"))
        dialog = std::make_unique<TPaisesForm>(td, parent);
    else if (className == QLatin1String("TProjForm"))
        dialog = std::make_unique<TProjForm>(td, parent);
    else if (className == QLatin1String("TFacTemplForm"))
        dialog = std::make_unique<TFacTemplForm>(td, parent);
    else if (className == QLatin1String("TRecalcSaldos"))
        dialog = std::make_unique<TRecalcSaldos>(td, session->Accounts(), parent);
    else if (className == QLatin1String("TDCCOCONVForm"))
        dialog = std::make_unique<TDCCOCONVForm>(td, session->Accounts(), parent);
    else if (className == QLatin1String("TNewWordDoc"))
        dialog = std::make_unique<TNewWordDoc>(td, parent);
    else if (className == QLatin1String("TFindDocs"))
        dialog = std::make_unique<TFindDocs>(td, parent);
    else if (className == QLatin1String("ExportEntityEmailsToExcel"))
        ExportEntityEmailsToExcel(td);
    else if (className == QLatin1String("ExportProductsToExcel"))
        ExportProductsToExcel(td);
    // The two exports have done their work by now and set no dialog, and an unknown name matches
    // no branch; in both cases there is nothing to run.
    if (dialog)
        dialog->exec();
}

} // namespace tolmar
