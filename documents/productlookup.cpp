/*
 * An editable combo box over the product table that mirrors the product of the current document
 * line. Changes in the line source lead to ShowCurrent, which writes the text; a choice by the
 * user goes the other way, through ChooseRow to OnChosen, and the combo itself does not write to
 * the line.
 */
#include "productlookup.h"

#include "datasetmodel.h"
#include "datasource.h"
#include "parenteditrecord.h"
#include "sqlconnection.h"
#include "sqltable.h"

namespace tolmar {

ProductLookup::ProductLookup(SqlConnection &db, const QString &shownField, QWidget *parent)
    : QComboBox(parent)
    , m_db(db)
    , m_shownField(shownField)
    , m_products(std::make_unique<TSqlTable>(db, QStringLiteral("PRO")))
    , m_model(new TDataSetModel(this))
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_products->SetIndexFieldNames(shownField);
    m_model->SetDataSet(m_products.get());
    // The first column is the one displayed; SERIE is there for ChooseRow to read the key.
    m_model->SetColumns({shownField, QStringLiteral("SERIE")});
    setModel(m_model);
    setModelColumn(0);
    setCurrentIndex(-1);
    // Qt emits activated for a user's choice and not for index changes made in code, so
    // ShowCurrent cannot set off a choice.
    connect(this, &QComboBox::activated, this, [this](int row) { ChooseRow(row); });
}

ProductLookup::~ProductLookup()
{
    // The model is a child of the combo and is destroyed after m_products, so it must let go of
    // the table first.
    m_model->SetDataSet(nullptr);
}

void ProductLookup::SetDataSource(TDataSource *lines)
{
    if (m_lines)
        disconnect(m_lines, nullptr, this, nullptr);
    m_lines = lines;
    if (!lines)
        return;
    connect(lines, &TDataSource::DataChanged, this, [this](TField *field) {
        // A null field stands for a change not limited to one field, so the text is refreshed then
        // too.
        if (!field || field->FieldName().compare(QLatin1String("PRO"), Qt::CaseInsensitive) == 0)
            ShowCurrent();
    });
    ShowCurrent();
}

void ProductLookup::OpenProducts()
{
    if (!m_products->Active())
        m_products->Open();
    ShowCurrent();
}

void ProductLookup::ChooseRow(int row)
{
    const QVariant product = m_model->Value(row, QStringLiteral("SERIE"));
    if (!product.isValid() || product.isNull() || !OnChosen)
        return;
    RunGuarded([this, product] { OnChosen(product.toLongLong()); });
}

void ProductLookup::ShowCurrent()
{
    QString text;
    TField *pro = m_lines ? m_lines->FindField(QStringLiteral("PRO")) : nullptr;
    if (pro && !pro->IsNull()) {
        // The text is queried by key, so it appears even when the list is closed. The column name
        // goes into the statement as text and must therefore be a real field of PRO.
        const QVariant shown = m_db.SelectValue(
            QStringLiteral("SELECT %1 FROM PRO WHERE SERIE = ?").arg(m_shownField), {QVariant::fromValue<qint64>(pro->AsLargeInt())});
        text = shown.toString();
    }
    const QSignalBlocker quiet(this);
    // Clearing the index also empties the edit text, so the text has to be set afterwards.
    setCurrentIndex(-1);
    setEditText(text);
}

} // namespace tolmar
