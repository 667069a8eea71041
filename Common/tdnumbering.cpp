// Numbers, series and new documents.

#include "td.h"

#include "commatext.h"
#include "empresa.h"
#include "globals.h"
#include "ktconfig.h"
#include "ktlog2.h"
#include "ktstrings.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "sqltable.h"

namespace tolmar {

int TD::NextDocNumber(const QString &type, const QString &origin, QString &suffix, const QDate &date, bool cashVat,
                      int templateId)
{
    return m_numbering->NextNumber(type, origin, suffix, date, cashVat, templateId);
}

int TD::getDocSerie(const QString &type, const QString &suffix, int templateId, bool cashVat, int year)
{
    bool created = false;
    const int series = m_numbering->Series(type, suffix, templateId, cashVat, year, &created);
    // A new series shows in the shared table, unless a row of it is being edited.
    if (created && m_facSerie->Active() && m_facSerie->State() == TDataSetState::dsBrowse)
        m_facSerie->Refresh();
    return series;
}

QString TD::ClientOrigin(const QString &countryCode, bool countryInEu)
{
    if (countryCode == QLatin1String("054400"))
        return QStringLiteral("nac");
    return countryInEu ? QStringLiteral("com") : QStringLiteral("exp");
}

QString TD::EntityOrigin(int entity, QString *currency)
{
    const QList<QVariantList> ent =
        DB().Select(QStringLiteral("SELECT CodPais, Moeda FROM ENT WHERE Serie = ?"), {entity});
    const QString country = ent.isEmpty() ? QString() : ent.first().value(0).toString();
    if (currency)
        *currency = ent.isEmpty() ? QString() : ent.first().value(1).toString();
    const bool inEu = country != QLatin1String("054400")
                      && BoolFromSql(DB().SelectValue(QStringLiteral("SELECT CEE FROM PAI WHERE Serie = ?"), {country}));
    return ClientOrigin(country, inEu);
}

QString TD::SuffixForOrigin(const QString &origin) const
{
    return m_numbering->SuffixFor(origin);
}

void TD::CreateDocument(const QString &type, int entity)
{
    const bool offerPriceMethod = CashVatPricingAllowed(CompanyConfig(), m_company.Profile()) && DocTypeHasVat(type);
    if (!UserSeesValues() && type != QLatin1String("GT"))
        throw EKTRefusal(QStringLiteral("Não tem permissões para criar este tipo de documento (") + DocTypeName(type)
                       + QStringLiteral(")"));

    bool priceWithVat = false;
    int templateId = 0;
    if (!m_unattended) {
        const QString question = QStringLiteral("Confirma criar novo documento do tipo \"") + DocTypeName(type)
            + QStringLiteral("\"?");
        if (std::unique_ptr<TDNewDocChooser> chooser = m_editors.CreateNewDocChooser()) {
            chooser->SetOfferPriceMethod(offerPriceMethod);
            chooser->SetQuestion(question);
            if (!chooser->Run())
                return;
            priceWithVat = offerPriceMethod && chooser->PriceWithVat();
            templateId = chooser->Template();
        } else if (!AskYesNo(question)) {
            // No chooser registered (a tool without the documents window): a plain question.
            return;
        }
    }

    BusyScope busy;
    QString currency;
    const QString origin = EntityOrigin(entity, &currency);
    QString suffix = SuffixForOrigin(origin);
    QString footer;
    if (templateId >= 1) {
        const QList<QVariantList> rows =
            DB().Select(QStringLiteral("SELECT SERIEFAC, RODAPE FROM FACTEMPL WHERE SERIE = ?"), {templateId});
        if (rows.isEmpty())
            throw ETDError(QStringLiteral("Erro interno: factempl ") + QString::number(templateId)
                           + QStringLiteral(" não encontrado."));
        if (!rows.first().value(0).toString().isEmpty())
            suffix = rows.first().value(0).toString();
        footer = rows.first().value(1).toString();
    }
    const bool invoiceLike = type == QLatin1String("FT") || type == QLatin1String("VD") || type == QLatin1String("FP");
    QString obs;
    if (invoiceLike) {
        obs = FromCommaText(Setting(QStringLiteral("fac\\obs") + origin)).join(QLatin1Char('\n'));
        if (!footer.isEmpty())
            obs = footer;
    }

    TSqlTable &fac = FACTable();
    fac.Append();
    try {
        const auto set = [&fac](const char *name, const QVariant &value) {
            fac.FieldByName(QString::fromLatin1(name))->SetValue(value);
        };
        set("Tipo", type);
        set("template", templateId);
        set("Tipo2", origin);
        set("SUFIXO", suffix);
        set("Entidade", entity);
        set("Moeda", currency);
        set("Cambio", ExchangeRate(currency));
        set("CAMBIOFIX", true);
        set("Data", Today());
        set("PVPCALC", priceWithVat ? 1 : 0);
        set("AFSTOCKS", type == QLatin1String("FT") || type == QLatin1String("VD"));
        if (invoiceLike) {
            set("LocalCarga", DB().SelectValue(QStringLiteral("SELECT Nome FROM faclcarga ORDER BY Serie LIMIT 1")));
            set("LocalDescarga", DB().SelectValue(QStringLiteral("SELECT Nome FROM facldescarga ORDER BY Serie LIMIT 1")));
        }
        if (invoiceLike || IsTransportDoc(type))
            set("ClassGroup", CompanyConfig().ReadInteger(QStringLiteral("fac\\agrupar")));
        set("Obs", obs);
        ApplyVatDefaults();
        fac.Post();
    } catch (...) {
        if (IsEditing(fac))
            fac.Cancel();
        throw;
    }
    AuditDocument(QStringLiteral("Documento criado"));
    busy.End();
    if (!m_unattended)
        EditRecord(QStringLiteral("FAC"), fac.FieldByName(QStringLiteral("Serie"))->AsString());
}

} // namespace tolmar
