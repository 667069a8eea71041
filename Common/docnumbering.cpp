/*
 * Works out the number and the series of a document being posted. NextNumber looks up the highest
 * posted number in FAC, checks the document's date and the clock against that document, and
 * returns the number after it; Series turns a type and key into a FACSERIE number, looking in
 * m_cache before the table. NextNumber writes nothing, so a number is taken only once the caller
 * has stored the posted document. Series may insert a row, so RolledBack has to be told of a
 * rollback.
 */
#include "docnumbering.h"

#include "ktconfig.h"
#include "ktlog2.h"
#include "ktstrings.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "td.h"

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
        // The name must reach right up to the equals sign, with case ignored: "ft=120" gives 120
        // for FT, while "FT =120" is passed over.
        if (eq > 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return StrToIntLenient(line.mid(eq + 1));
    }
    return 0;
}

} // namespace

DocumentNumbering::DocumentNumbering(SqlConnection &db, TKTConfig &settings, QString companyFolder,
                                     std::function<QDateTime()> now, const KTObject *logAs)
    : m_db(db)
    , m_settings(settings)
    , m_folder(std::move(companyFolder))
    , m_now(std::move(now))
    , m_logAs(logAs)
{
}

QString DocumentNumbering::SuffixFor(const QString &origin) const
{
    const QString suffix = m_settings.ReadString(QStringLiteral("fac\\sufix\\") + origin);
    return suffix == QLatin1String("0") ? QString() : suffix;
}

void DocumentNumbering::RolledBack(const QSet<QString> &tables)
{
    for (const QString &table : tables) {
        if (table.compare(QLatin1String("FACSERIE"), Qt::CaseInsensitive) == 0) {
            // The entries do not show which of them came from the undone transaction, so all go;
            // Series fills the cache again from the table.
            m_cache.clear();
            return;
        }
    }
}

int DocumentNumbering::NextNumber(const QString &type, const QString &origin, QString &suffix, const QDate &date,
                                  bool cashVat, int templateId)
{
    // The suffix is built in steps: the origin's setting, replaced by the template's own series if
    // it has one, then the year, then "IC". Whatever the caller passed in is overwritten, and it
    // stays filled even when -1 is returned.
    suffix = SuffixFor(origin);
    bool templateSeries = false;
    if (templateId >= 1) {
        const QList<QVariantList> rows =
            m_db.Select(QStringLiteral("SELECT SERIEFAC FROM FACTEMPL WHERE SERIE = ?"), {templateId});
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
    // Without this setting all origins of a type share one count, even where their suffixes
    // differ.
    const bool byOrigin = m_settings.ReadBool(QStringLiteral("fac\\sufix\\numeracoes"));
    QString text = QStringLiteral("select numero as lastnum, data, dt_sys from fac where ");
    QString sql = QStringLiteral("SELECT Numero, Data, dt_sys FROM FAC WHERE ");
    QVariantList params;
    if (m_settings.ReadBool(QStringLiteral("fac\\resetnumano"))) {
        // With yearly numbering in 2024, suffix "B" becomes "B2024" and an empty one becomes
        // "A2024"; cash VAT later makes these "B2024IC" and "A2024IC".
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
        // Rows with no RIC value count as ordinary documents; leaving out the null test would drop
        // them from the order and could give their numbers again.
        sql += QStringLiteral(" AND (RIC=0 OR RIC IS NULL)");
    }
    // Only posted documents hold the series' order: a draft may carry any date until it is posted.
    text += QStringLiteral(" AND (lancado=true)");
    sql += QStringLiteral(" AND (Lancado<>0)");
    // This has to follow the year and "IC" steps, because SUFIXO is compared with the finished
    // suffix. Other documents are not filtered by suffix.
    if (templateSeries) {
        text += QStringLiteral(" AND (SUFIXO=") + SQLQuote(suffix) + QStringLiteral(")");
        sql += QStringLiteral(" AND (SUFIXO=?)");
        params << suffix;
    }
    text += QStringLiteral(" order by numero desc");
    sql += QStringLiteral(" ORDER BY Numero DESC LIMIT 1");
    LogObject(m_logAs, text);
    const QList<QVariantList> rows = m_db.Select(sql, params);

    int number = 0;
    if (!rows.isEmpty()) {
        const QVariantList &last = rows.first();
        number = last.value(0).toInt();
        const QDate lastDate = DateFromSql(last.value(1));
        const QDateTime lastSys = DateTimeFromSql(last.value(2));
        const QString lastDateText = lastDate.toString(QStringLiteral("yyyy/MM/dd"));
        const QString lastSysText = lastSys.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        LogObject(m_logAs, QStringLiteral("CheckFT: anterior:") + QString::number(number) + QStringLiteral(", dt=")
                               + lastDateText + QStringLiteral(", dt_sys=") + lastSysText);
        LogObject(m_logAs, QStringLiteral("         novo: dt=") + date.toString(QStringLiteral("yyyy/MM/dd")));
        // An equal date passes: after a document of 2024/03/10, one of 2024/03/09 is refused and
        // another of 2024/03/10 goes on. A last document without a valid date skips the check.
        if (lastDate.isValid() && date < lastDate) {
            Beep();
            ShowMessage(QStringLiteral("Erro de sequência de data - documento anterior: ") + lastDateText
                        + QStringLiteral("\rVerifique a data do computador."));
            return -1;
        }
        // This compares the clock, not the document's date, with the moment the last document was
        // entered, so a computer whose clock was set back cannot post.
        if (lastSys.isValid() && m_now() < lastSys) {
            Beep();
            ShowMessage(QStringLiteral("Erro de sequência de data, o documento anterior foi lançado em ") + lastSysText
                        + QStringLiteral("\rVerifique a data do computador."));
            return -1;
        }
    }
    // With no earlier document, docnum.ini can supply the last number already used: "FT=120" makes
    // the next one 121, and no entry makes it 1. The entry is looked up by type alone, so each new
    // series of that type starts from it.
    if (number == 0) {
        const QString file = m_folder + QStringLiteral("/docnum.ini");
        if (QFileInfo::exists(file))
            number = ReadNumberFile(file, type);
    }
    return number + 1;
}

int DocumentNumbering::Series(const QString &type, const QString &suffix, int templateId, bool cashVat, int year,
                              bool *created)
{
    if (created)
        *created = false;
    const QString head = QStringLiteral("getDocSerie(doctype=") + type + QStringLiteral(", asufix=") + suffix
        + QStringLiteral(", ano=") + QString::number(year) + QStringLiteral(", ric=")
        + (cashVat ? QStringLiteral("1") : QStringLiteral("0"));
    LogObject(m_logAs, head + QStringLiteral(")"));

    // The caller's suffix counts only when numbering is separate by origin; otherwise the key
    // starts empty. A template's own series replaces it in both cases, and a template that is not
    // found is passed over here, where NextNumber raises.
    QString key = m_settings.ReadBool(QStringLiteral("fac\\sufix\\numeracoes")) ? suffix : QString();
    if (templateId >= 1) {
        const QString own =
            m_db.SelectValue(QStringLiteral("SELECT SERIEFAC FROM FACTEMPL WHERE SERIE = ?"), {templateId}).toString();
        if (!own.isEmpty())
            key = own;
    }
    if (cashVat)
        key += QStringLiteral("IC");
    // For type FT, key "B", cash VAT and 2024, skey is "BIC-2024" and ckey is "FT-BIC-2024". The
    // table has the type in its own column, but the cache needs it in the key to keep types apart.
    const QString ckey = type + QLatin1Char('-') + key + QLatin1Char('-') + QString::number(year);
    const QString skey = key + QLatin1Char('-') + QString::number(year);

    int number = 0;
    QString from;
    const auto cached = m_cache.constFind(ckey);
    if (cached != m_cache.constEnd()) {
        number = cached.value();
        from = QStringLiteral(" (from cache)");
    } else {
        const QVariant stored = m_db.SelectValue(
            QStringLiteral("SELECT SERIE FROM FACSERIE WHERE DOCTYPE = ? AND SKEY = ? ORDER BY SERIE LIMIT 1"),
            {type, skey});
        if (stored.isValid()) {
            number = stored.toInt();
            from = QStringLiteral(" (from DB)");
        } else {
            // Series numbers run per type: if FT has 1 to 3, a new key gets 4. With no rows the
            // maximum is null, which reads as 0 and gives 1.
            number = m_db.SelectValue(QStringLiteral("SELECT MAX(SERIE) AS OLDSERIE FROM FACSERIE WHERE DOCTYPE=?"), {type})
                         .toInt()
                + 1;
            m_db.Exec(QStringLiteral("INSERT INTO FACSERIE (SERIE, DOCTYPE, SKEY) VALUES (?, ?, ?)"), {number, type, skey});
            from = QStringLiteral(" (new)");
            if (created)
                *created = true;
        }
        // Remembered only after the insert, so an insert that raises leaves no number in the cache
        // without a row.
        m_cache.insert(ckey, number);
    }
    LogObject(m_logAs, head + QStringLiteral(" res=") + QString::number(number) + from + QStringLiteral(" (skey=")
                           + skey + QStringLiteral(") (ckey=") + ckey + QStringLiteral(")"));
    return number;
}

} // namespace tolmar
