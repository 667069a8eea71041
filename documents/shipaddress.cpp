/*
 * Provides the address panel of a transport document and the dialog that finds earlier addresses.
 * The panel edits the document's fields through bindings, which BindFields creates from the data
 * source and the ship-from or ship-to side, so both must be set before it is called. The two
 * buttons bypass the boxes: they write to the data set with WriteShipAddress. The search dialog
 * runs its query when shown, and keeps the chosen values in its own members for the panel to read
 * after exec() returns.
 */
#include "shipaddress.h"

#include "datasetmodel.h"
#include "empresa.h"
#include "fieldbindings.h"
#include "gridparts.h"
#include "ktwait.h"
#include "parenteditrecord.h"
#include "shipaddressrules.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tolmar {

TshipAddress::TshipAddress(TD &td, QWidget *parent)
    : QGroupBox(QStringLiteral("Local de Carga"), parent)
    , m_td(td)
    , m_address(new QPlainTextEdit(this))
    , m_zipcode(new QLineEdit(this))
    , m_country(new QComboBox(this))
    , m_fill(new QPushButton(QStringLiteral("Sede"), this))
    , m_search(new QPushButton(QStringLiteral("Procurar"), this))
{
    m_address->setObjectName(QStringLiteral("Morada"));
    // Tab would otherwise insert a tab character into the address instead of moving on to the
    // postal code.
    m_address->setTabChangesFocus(true);
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 3 + 12);
    m_zipcode->setObjectName(QStringLiteral("Zipcode"));
    m_zipcode->setPlaceholderText(QStringLiteral("Ex: 1200-129 LISBOA"));
    m_country->setObjectName(QStringLiteral("CodPais"));
    m_fill->setObjectName(QStringLiteral("FillButton"));
    m_search->setObjectName(QStringLiteral("SearchButton"));
    // Inside a dialog, push buttons are auto-default, so Enter could trigger one of these and
    // overwrite the address.
    for (QPushButton *button : {m_fill, m_search})
        button->setAutoDefault(false);

    // The country list is a small reference table: read whole, by name.
    for (const QVariantList &row :
         td.Company().Database().Select(QStringLiteral("SELECT Serie, Nome FROM PAI ORDER BY Nome COLLATE NOCASE")))
        m_country->addItem(row.at(1).toString(), row.at(0));

    auto *form = new QFormLayout;
    form->addRow(m_address);
    form->addRow(QStringLiteral("Cód.Postal"), m_zipcode);
    form->addRow(QStringLiteral("País"), m_country);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_fill);
    buttons->addWidget(m_search);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(m_address, &QPlainTextEdit::textChanged, this, &TshipAddress::KeepAddressShort);
    connect(m_fill, &QPushButton::clicked, this, [this] { RunGuarded([this] { FillClick(); }); });
    connect(m_search, &QPushButton::clicked, this, [this] { RunGuarded([this] { SearchClick(); }); });
}

TshipAddress::~TshipAddress() = default;

// Only the flag and the captions change here. Bindings already made keep their old field names
// until BindFields runs again.
void TshipAddress::SetShipTo(bool shipTo)
{
    m_shipTo = shipTo;
    setTitle(shipTo ? QStringLiteral("Local de Descarga") : QStringLiteral("Local de Carga"));
    m_fill->setText(shipTo ? QStringLiteral("Morada do Cliente") : QStringLiteral("Sede"));
}

void TshipAddress::SetDataSource(TDataSource *source)
{
    m_source = source;
}

// Can be called again after the side or the source changes: the old bindings are deleted first, so
// a box is never tied to two fields. Without a source the boxes are left unbound.
void TshipAddress::BindFields()
{
    qDeleteAll(m_bindings);
    m_bindings.clear();
    if (!m_source)
        return;
    const QString prefix = ShipPrefix(m_shipTo);
    // The codes are gathered in the order of the box's items, so that position i in this list is
    // the country code of item i.
    QVariantList codes;
    for (int i = 0; i < m_country->count(); ++i)
        codes << m_country->itemData(i);
    m_bindings << BindPlainTextEdit(m_address, m_source, prefix + QStringLiteral("Morada"))
               << BindLineEdit(m_zipcode, m_source, prefix + QStringLiteral("Zipcode"))
               << BindComboBox(m_country, m_source, prefix + QStringLiteral("CodPais"), codes);
    // New bindings know nothing of an earlier SetEditable call, so the current state is applied to
    // them.
    ShowEditable();
}

void TshipAddress::SetEditable(bool editable)
{
    m_editable = editable;
    ShowEditable();
}

// The list of bindings is empty before BindFields, so the two text boxes are also set directly.
// The country box is reached through its binding alone.
void TshipAddress::ShowEditable()
{
    for (TFieldBinding *binding : std::as_const(m_bindings))
        binding->SetReadOnly(!m_editable);
    m_address->setReadOnly(!m_editable);
    m_zipcode->setReadOnly(!m_editable);
    m_fill->setEnabled(m_editable);
    m_search->setEnabled(m_editable);
}

void TshipAddress::KeepAddressShort()
{
    // A plain-text box has no length limit of its own.
    const QString text = m_address->toPlainText();
    if (text.size() <= kMaxAddressLength)
        return;
    // setPlainText emits textChanged and so calls this method again; that inner call finds the
    // text within the limit and returns. A pasted text of 65 characters is cut to its first 60.
    m_address->setPlainText(text.left(kMaxAddressLength));
    // Replacing the text puts the cursor at the start, which would make further typing land before
    // the address.
    m_address->moveCursor(QTextCursor::End);
}

// The ship-to side takes the address of the client named in the document's Entidade field, and
// writes nothing when that client has no record. The ship-from side takes the company's address
// from its settings.
void TshipAddress::FillClick()
{
    if (!m_source || !m_source->DataSet())
        return;
    TDataSet &document = *m_source->DataSet();
    if (m_shipTo) {
        const qint64 client = document.FieldByName(QStringLiteral("Entidade"))->AsLargeInt();
        if (const std::optional<ShipAddressValues> address = ClientShipTo(m_td.Company().Database(), client))
            WriteShipAddress(document, true, *address);
        return;
    }
    WriteShipAddress(document, false, CompanyShipFrom(m_td.CompanyConfig()));
}

void TshipAddress::SearchClick()
{
    if (!m_source || !m_source->DataSet())
        return;
    TshipAddressSearch search(m_td, this);
    // The side must be set before exec(), because showing the dialog already runs the search.
    search.SetShipTo(m_shipTo);
    search.exec();
    // A cancelled search leaves the document untouched and does not even put it into edit mode.
    if (search.Chosen())
        WriteShipAddress(*m_source->DataSet(), m_shipTo,
                         {search.Address(), search.Zipcode(), search.CountryCode()});
}

// --- the search of earlier addresses -------------------------------------------------------------

TshipAddressSearch::TshipAddressSearch(TD &td, QWidget *parent)
    : QDialog(parent)
    , m_td(td)
    , m_query(std::make_unique<TSqlQuery>(td.Company().Database()))
    , m_model(new TDataSetModel(this))
    , m_grid(new QTableView(this))
    , m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setWindowTitle(QStringLiteral("Moradas recentes"));
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_ok->setObjectName(QStringLiteral("OkButton"));
    // OK stays disabled until a search has returned at least one row.
    m_ok->setEnabled(false);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));

    m_model->SetDataSet(m_query.get());
    m_model->SetColumns({QStringLiteral("_morada"), QStringLiteral("_zipcode"), QStringLiteral("nome")},
                        {QStringLiteral("Morada"), QStringLiteral("Cód.Postal"), QStringLiteral("País")});
    SetUpPickGrid(m_grid, m_model);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Seleccione a morada e clique em OK"), this));
    layout->addWidget(m_grid, 1);
    layout->addLayout(RightAlignedRow({m_ok, cancel}));
    resize(560, 320);

    connect(m_ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { OkClick(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TshipAddressSearch::~TshipAddressSearch()
{
    // The model lets go of the query before the query goes.
    m_model->SetDataSet(nullptr);
}

void TshipAddressSearch::SetShipTo(bool shipTo)
{
    m_shipTo = shipTo;
}

void TshipAddressSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show made by the program starts a search; restoring the window must not run the query
    // again and lose the selected row.
    if (!event->spontaneous())
        RunGuarded([this] { Search(); });
}

// The client is read from the current FAC record, not from the panel's data source, and it narrows
// the search only on the ship-to side.
void TshipAddressSearch::Search()
{
    const qint64 client = m_td.FACTable().FieldByName(QStringLiteral("Entidade"))->AsLargeInt();
    const ShipAddressQuery query = ShipAddressSearchQuery(m_shipTo, client);
    const int wait = KTWaitStart(QStringLiteral("A procurar moradas anteriores..."), 0, false);
    try {
        // A repeated show finds the query still open from the last search, so it is closed before
        // its SQL is replaced.
        m_query->Close();
        m_query->SetSQL(query.sql, query.params);
        m_query->Open();
    } catch (...) {
        // The wait notice must be stopped on failure as well, before the exception travels on to
        // RunGuarded.
        KTWaitStop(wait);
        throw;
    }
    KTWaitStop(wait);
    m_ok->setEnabled(!m_query->IsEmpty());
}

void TshipAddressSearch::OkClick()
{
    if (!m_query->Active() || m_query->IsEmpty())
        return;
    m_address = m_query->FieldByName(QStringLiteral("_morada"))->AsString();
    m_zipcode = m_query->FieldByName(QStringLiteral("_zipcode"))->AsString();
    m_country = m_query->FieldByName(QStringLiteral("_codpais"))->AsString();
    // Set after the three reads, so an exception in one of them leaves the dialog without a choice
    // rather than with a partial one.
    m_chosen = true;
    accept();
}

} // namespace tolmar
