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

#include <QFile>
#include <QFileInfo>

namespace tolmar {

namespace {

QString Dq(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The value of a name in a file of name=value lines; 0 when missing.
int ReadNumberFile(const QString &path, const QString &name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line.remove(QLatin1Char('\r'));
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return StrToIntLenient(line.mid(eq + 1));
    }
    return 0;
}

// EndBusy for every BeginBusy, also when creating fails.
class BusyScope
{
public:
    BusyScope() { BeginBusy(); }
    ~BusyScope() { End(); }
    void End()
    {
        if (m_active)
            EndBusy();
        m_active = false;
    }

private:
    bool m_active = true;
};

} // namespace

QString TD::SuffixSetting(const QString &origin) const
{
    const QString suffix = Setting(QStringLiteral("fac\\sufix\\") + origin);
    return suffix == QLatin1String("0") ? QString() : suffix;
}

int TD::NextDocNumber(const QString &type, const QString &origin, QString &suffix, const QDate &date, bool cashVat,
                      int templateId)
{
    suffix = SuffixSetting(origin);
    bool templateSeries = false;
    if (templateId >= 1) {
        const QList<QVariantList> rows =
            DB().Select(QStringLiteral("SELECT SERIEFAC FROM FACTEMPL WHERE SERIE = ?"), {templateId});
        if (rows.isEmpty())
            throw ETDError(QStringLiteral("Template não encontrado: ") + QString::number(templateId));
        const QString own = rows.first().value(0).toString();
        if (!own.isEmpty()) {
            suffix = own;
            templateSeries = true;
        }
    }

    // The logged text is the one the program always wrote; the statement run binds its values.
    const QString year = QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
    const bool byOrigin = CompanyConfig().ReadBool(QStringLiteral("fac\\sufix\\numeracoes"));
    QString text = QStringLiteral("select numero as lastnum, data, dt_sys from fac where ");
    QString sql = QStringLiteral("SELECT Numero, Data, dt_sys FROM FAC WHERE ");
    QVariantList params;
    if (CompanyConfig().ReadBool(QStringLiteral("fac\\resetnumano"))) {
        suffix += suffix.trimmed().isEmpty() ? QStringLiteral("A") + year : year;
        if (byOrigin) {
            text += QStringLiteral("(((tipo=") + Dq(type) + QStringLiteral(") and (tipo2=") + Dq(origin)
                + QStringLiteral(")) and (ano='") + year + QStringLiteral("'))");
            sql += QStringLiteral("(((Tipo=?) AND (Tipo2=?)) AND (ANO=?))");
            params << type << origin << year;
        } else {
            text += QStringLiteral("((tipo=") + Dq(type) + QStringLiteral(") and (ano='") + year + QStringLiteral("'))");
            sql += QStringLiteral("((Tipo=?) AND (ANO=?))");
            params << type << year;
        }
    } else if (byOrigin) {
        text += QStringLiteral("((tipo=") + Dq(type) + QStringLiteral(") and (tipo2=") + Dq(origin) + QStringLiteral("))");
        sql += QStringLiteral("((Tipo=?) AND (Tipo2=?))");
        params << type << origin;
    } else {
        text += QStringLiteral("(tipo=") + Dq(type) + QStringLiteral(")");
        sql += QStringLiteral("(Tipo=?)");
        params << type;
    }
    if (cashVat) {
        text += QStringLiteral(" AND (RIC=true)");
        sql += QStringLiteral(" AND (RIC=1)");
        suffix += QStringLiteral("IC");
    } else {
        text += QStringLiteral(" AND (RIC=false or RIC is null)");
        sql += QStringLiteral(" AND (RIC=0 OR RIC IS NULL)");
    }
    if (templateSeries) {
        text += QStringLiteral(" AND (SUFIXO=") + SQLQuote(suffix) + QStringLiteral(")");
        sql += QStringLiteral(" AND (SUFIXO=?)");
        params << suffix;
    }
    text += QStringLiteral(" order by numero desc");
    // Drafts have no number: they sort after every posted document.
    sql += QStringLiteral(" ORDER BY Numero DESC LIMIT 1");
    LogObject(this, text);
    const QList<QVariantList> rows = DB().Select(sql, params);

    int number = 0;
    if (!rows.isEmpty()) {
        const QVariantList &last = rows.first();
        number = last.value(0).toInt();
        const QDate lastDate = DateFromSql(last.value(1));
        const QDateTime lastSys = DateTimeFromSql(last.value(2));
        const QString lastDateText = lastDate.toString(QStringLiteral("yyyy/MM/dd"));
        const QString lastSysText = lastSys.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        LogObject(this, QStringLiteral("CheckFT: anterior:") + QString::number(number) + QStringLiteral(", dt=")
                            + lastDateText + QStringLiteral(", dt_sys=") + lastSysText);
        LogObject(this, QStringLiteral("         novo: dt=") + date.toString(QStringLiteral("yyyy/MM/dd")));
        if (lastDate.isValid() && date < lastDate) {
            Beep();
            ShowMessage(QStringLiteral("Erro de sequência de data - documento anterior: ") + lastDateText
                        + QStringLiteral("\rVerifique a data do computador."));
            return -1;
        }
        if (lastSys.isValid() && Now() < lastSys) {
            Beep();
            ShowMessage(QStringLiteral("Erro de sequência de data, o documento anterior foi lançado em ") + lastSysText
                        + QStringLiteral("\rVerifique a data do computador."));
            return -1;
        }
    }
    if (number == 0) {
        const QString file = m_company.Folder() + QStringLiteral("/docnum.ini");
        if (QFileInfo::exists(file))
            number = ReadNumberFile(file, type);
    }
    return number + 1;
}

int TD::getDocSerie(const QString &type, const QString &suffix, int templateId, bool cashVat, int year)
{
    const QString head = QStringLiteral("getDocSerie(doctype=") + type + QStringLiteral(", asufix=") + suffix
        + QStringLiteral(", ano=") + QString::number(year) + QStringLiteral(", ric=")
        + (cashVat ? QStringLiteral("1") : QStringLiteral("0"));
    LogObject(this, head + QStringLiteral(")"));

    QString key = CompanyConfig().ReadBool(QStringLiteral("fac\\sufix\\numeracoes")) ? suffix : QString();
    if (templateId >= 1) {
        const QString own =
            DB().SelectValue(QStringLiteral("SELECT SERIEFAC FROM FACTEMPL WHERE SERIE = ?"), {templateId}).toString();
        if (!own.isEmpty())
            key = own;
    }
    if (cashVat)
        key += QStringLiteral("IC");
    const QString ckey = type + QLatin1Char('-') + key + QLatin1Char('-') + QString::number(year);
    const QString skey = key + QLatin1Char('-') + QString::number(year);

    int number = 0;
    QString from;
    const QString cachePrefix = ckey + QLatin1Char('=');
    for (const QString &line : std::as_const(SeriesCache))
        if (line.startsWith(cachePrefix)) {
            number = line.mid(cachePrefix.size()).toInt();
            from = QStringLiteral(" (from cache)");
            break;
        }
    if (from.isEmpty()) {
        TSqlTable &series = FACSERIE();
        if (!series.Active())
            series.Open();
        series.Refresh();
        if (series.FindKey({type, skey})) {
            number = series.FieldByName(QStringLiteral("SERIE"))->AsInteger();
            from = QStringLiteral(" (from DB)");
        } else {
            number = DB().SelectValue(QStringLiteral("SELECT MAX(SERIE) AS OLDSERIE FROM FACSERIE WHERE DOCTYPE=?"), {type})
                         .toInt()
                + 1;
            series.Append();
            series.FieldByName(QStringLiteral("SERIE"))->SetAsInteger(number);
            series.FieldByName(QStringLiteral("DOCTYPE"))->SetAsString(type);
            series.FieldByName(QStringLiteral("SKEY"))->SetAsString(skey);
            series.Post();
            from = QStringLiteral(" (new)");
        }
        SeriesCache << ckey + QLatin1Char('=') + QString::number(number);
    }
    LogObject(this, head + QStringLiteral(" res=") + QString::number(number) + from + QStringLiteral(" (skey=") + skey
                        + QStringLiteral(") (ckey=") + ckey + QStringLiteral(")"));
    return number;
}

void TD::CreateDocument(const QString &type, int entity)
{
    const bool offerPriceMethod = CashVatPricingAllowed(CompanyConfig(), m_company.Profile()) && DocTypeHasVat(type);
    if (!UserSeesValues() && type != QLatin1String("GT"))
        throw ETDError(QStringLiteral("Não tem permissões para criar este tipo de documento (") + DocTypeName(type)
                       + QStringLiteral(")"));

    bool priceWithVat = false;
    int templateId = 0;
    if (!Unattended) {
        const QString question = QStringLiteral("Confirma criar novo documento do tipo \"") + DocTypeName(type)
            + QStringLiteral("\"?");
        if (NewDocChooser) {
            std::unique_ptr<TDNewDocChooser> chooser = NewDocChooser();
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
    const QList<QVariantList> ent =
        DB().Select(QStringLiteral("SELECT CodPais, Moeda FROM ENT WHERE Serie = ?"), {entity});
    const QString country = ent.isEmpty() ? QString() : ent.first().value(0).toString();
    const QString currency = ent.isEmpty() ? QString() : ent.first().value(1).toString();
    QString origin = QStringLiteral("exp");
    if (country == QLatin1String("054400"))
        origin = QStringLiteral("nac");
    else if (BoolFromSql(DB().SelectValue(QStringLiteral("SELECT CEE FROM PAI WHERE Serie = ?"), {country})))
        origin = QStringLiteral("com");

    QString suffix = SuffixSetting(origin);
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
    if (!Unattended)
        EditRecord(QStringLiteral("FAC"), fac.FieldByName(QStringLiteral("Serie"))->AsString());
}

} // namespace tolmar
