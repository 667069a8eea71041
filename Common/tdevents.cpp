// The rules every write of an entity, phone, document, line or exemption follows.

#include "td.h"

#include "ktlog2.h"
#include "ktmemtable.h"
#include "sqlconnection.h"
#include "sqltable.h"

namespace tolmar {

namespace {

QString DigitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

} // namespace

void TD::SetUpEvents()
{
    // Entities: the next number after the highest one, home country and euro. The highest number
    // is read from the table, whatever order the cursor shows.
    m_ent->BeforeInsert = [this](TDataSet &) {
        m_lastEntity = DB().SelectValue(QStringLiteral("SELECT COALESCE(MAX(Serie), 0) FROM ENT")).toInt();
    };
    m_ent->AfterInsert = [this](TDataSet &ds) {
        ds.FieldByName(QStringLiteral("Serie"))->SetAsInteger(m_lastEntity + 1);
        ds.FieldByName(QStringLiteral("CodPais"))->SetAsString(QStringLiteral("054400"));
        ds.FieldByName(QStringLiteral("Moeda"))->SetAsString(QStringLiteral("EUR"));
    };
    m_ent->BeforePost = [this](TDataSet &ds) {
        TField *moeda = ds.FieldByName(QStringLiteral("Moeda"));
        if (IsEmuCurrency(moeda->AsString()))
            moeda->SetAsString(QStringLiteral("EUR"));
    };
    m_ent->AfterPost = [this](TDataSet &) {
        try {
            emit EntitiesChanged();
        } catch (...) {
            // A list that fails to refresh must not undo a saved entity.
        }
    };

    // Phones: the country's dialling code, and the full number as it is dialled from here.
    m_phones->AfterInsert = [this](TDataSet &ds) {
        const QString country = m_ent->FieldByName(QStringLiteral("CodPais"))->AsString();
        const int code = DigitsOf(LookupField(QStringLiteral("PAI") + country, QStringLiteral("Indicativo"))).toInt();
        if (code != 0)
            ds.FieldByName(QStringLiteral("Pais"))->SetAsInteger(code);
    };
    m_phones->BeforePost = [](TDataSet &ds) {
        const qint64 phone = ds.FieldByName(QStringLiteral("Telefone"))->AsLargeInt();
        TField *telStr = ds.FieldByName(QStringLiteral("TelStr"));
        if (phone == 0) {
            telStr->SetAsString(QString());
            return;
        }
        const int country = ds.FieldByName(QStringLiteral("Pais"))->AsInteger();
        const int zone = ds.FieldByName(QStringLiteral("Zona"))->AsInteger();
        const QString number = QString::number(phone);
        QString text;
        if (country != 0 && country != 351)
            text += QStringLiteral("00") + QString::number(country);
        if (zone != 0)
            text += QString::number(zone);
        else if (number.size() == 7)
            text += QStringLiteral("21");
        telStr->SetAsString(text + number);
    };

    SetUpDocumentRules(*m_fac);

    m_facLines->BeforePost = [this](TDataSet &ds) {
        if (m_valuation)
            m_valuation->ValueLine(ds);
    };

    m_ivaise->BeforePost = [](TDataSet &ds) {
        if (ds.FieldByName(QStringLiteral("NOME"))->AsString().trimmed().isEmpty())
            throw EKTRefusal(QStringLiteral("Preencha o descritivo da isenção"));
    };
}

// Documents: derived columns, and an audit row when the tax authority's code of a posted document
// changes. The shared table and every cursor of the fiscal core write documents under them.
void TD::SetUpDocumentRules(TSqlTable &documents)
{
    documents.BeforePost = [this](TDataSet &ds) {
        const QDate date = ds.FieldByName(QStringLiteral("Data"))->AsDate();
        TField *expira = ds.FieldByName(QStringLiteral("Expira"));
        TField *ano = ds.FieldByName(QStringLiteral("ANO"));
        if (date.isValid()) {
            expira->SetAsDate(date.addDays(ds.FieldByName(QStringLiteral("Dias"))->AsInteger()));
            ano->SetAsString(QString::number(date.year()).rightJustified(4, QLatin1Char('0')));
        } else {
            expira->Clear();
            ano->Clear();
        }
        const QString type = ds.FieldByName(QStringLiteral("Tipo"))->AsString();
        if (type != QLatin1String("FT") && type != QLatin1String("ND"))
            ds.FieldByName(QStringLiteral("Saldo"))->SetAsCurrency(Currency());
        const double rate = ds.FieldByName(QStringLiteral("Cambio"))->AsFloat();
        Currency totalEur;
        if (rate != 0) {
            try {
                totalEur = ds.FieldByName(QStringLiteral("Total"))->AsCurrency() / static_cast<long double>(rate);
            } catch (const ECurrencyOverflow &) {
                totalEur = Currency();
            }
        }
        ds.FieldByName(QStringLiteral("TOTALEUR"))->SetAsCurrency(totalEur);

        if (ds.State() == TDataSetState::dsEdit && ds.FieldByName(QStringLiteral("Lancado"))->AsBoolean()) {
            TField *code = ds.FieldByName(QStringLiteral("ATDocCodeID"));
            if (code->AsString() != code->OldValue().toString()) {
                try {
                    AuditDocument(QStringLiteral("Código AT alterado [") + MTGenSQLValue(ds, code->FieldName(), true)
                                      + QStringLiteral("] para [") + MTGenSQLValue(ds, code->FieldName(), false)
                                      + QStringLiteral("]"),
                                  ds.FieldByName(QStringLiteral("Serie"))->AsInteger());
                } catch (const std::exception &e) {
                    LogObject(this, QStringLiteral("ERRO de auto auditlog: ") + ExceptionMessage(e));
                }
            }
        }
    };
    documents.AfterPost = [this](TDataSet &) { emit DocumentsChanged(); };
}

std::unique_ptr<TSqlTable> TD::NewDocumentCursor()
{
    auto document = MakeTable(QStringLiteral("FAC"));
    SetUpDocumentRules(*document);
    return document;
}

void TD::OpenDocument(TSqlTable &cursor, qint64 serie)
{
    // An open cursor only turns to the document: its columns are not read again.
    if (IsEditing(cursor))
        cursor.Cancel();
    cursor.SetFilter(QStringLiteral("Serie = ?"), {serie});
    if (!cursor.Active())
        cursor.Open();
    if (cursor.IsEmpty())
        throw ETDError(QStringLiteral("Documento ") + QString::number(serie) + QStringLiteral(" não encontrado"));
}

std::unique_ptr<TSqlTable> TD::OpenDocument(qint64 serie)
{
    std::unique_ptr<TSqlTable> document = NewDocumentCursor();
    OpenDocument(*document, serie);
    return document;
}

} // namespace tolmar
