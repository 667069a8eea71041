/*
 * Runs SQL through the Firebird client library and converts values both ways between its
 * descriptors and QVariant. An FbStatement is used in the order Prepare, Bind when there are
 * parameters, Execute, then Fetch until it answers false; the database and transaction handles
 * belong to the caller. Two descriptors carry the data, one for parameters and one for the
 * answered columns, and both hold raw pointers into buffers kept beside them. Statement text,
 * string values and column names pass through FbCodec, and a failure found by FbCheck is thrown as
 * EKTDBLinkIBError.
 */
#include "fbapi.h"

#include "currency.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTime>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tolmar {

namespace {

const QDate kFbEpoch(1858, 11, 17); // day 0 of the engine's dates
// One second, 1,000 ms, is thus 10,000 units.
constexpr qint64 kTimeUnitsPerMs = 10; // times are kept in 1/10,000 s

// Turns the engine's character set name into one Qt's converters know: " win1250 " is trimmed and
// raised to WIN1250, then gives windows-1250.
QString EncodingFor(const QString &charset)
{
    const QString cs = charset.trimmed().toUpper();
    if (cs.startsWith(QLatin1String("WIN")))
        return QStringLiteral("windows-") + cs.mid(3);
    if (cs == QLatin1String("UTF8") || cs == QLatin1String("UNICODE_FSS"))
        return QStringLiteral("UTF-8");
    if (cs == QLatin1String("ISO8859_1"))
        return QStringLiteral("ISO-8859-1");
    return QStringLiteral("windows-1252"); // NONE and the rest: bytes as the outside system writes them
}

// Pow10(3) is 1000; zero or a negative n gives 1.
qint64 Pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

// fb_interpret moves the pointer to the next message at each call and answers 0 when none is left,
// so the loop walks a local pointer and the caller's status array stays as it was.
QString FbStatusText(const ISC_STATUS *status)
{
    QStringList parts;
    const ISC_STATUS *vector = status;
    char buffer[1024];
    while (fb_interpret(buffer, sizeof buffer, &vector) > 0)
        parts << QString::fromUtf8(buffer);
    return parts.join(QStringLiteral("; "));
}

// An error vector starts with 1 followed by a nonzero code. A successful call leaves 0 in the
// second place, even when warnings follow it, and does not throw.
void FbCheck(const ISC_STATUS *status)
{
    if (status[0] == 1 && status[1] != 0)
        throw EKTDBLinkIBError(FbStatusText(status));
}

// Prepares the quick path of Decode: a 256-entry table for encodings where a byte is one
// character. UTF-8 is left out at once because its characters can take several bytes.
FbCodec::FbCodec(const QString &charset) : m_encoding(EncodingFor(charset))
{
    if (m_encoding == QLatin1String("UTF-8"))
        return;
    // Each byte through the converter once; a code page that answers one character for every byte
    // (a byte it lacks gives the replacement character, as in a whole text) decodes by table.
    QStringDecoder decoder(m_encoding.toLatin1().constData(), QStringConverter::Flag::Stateless);
    // An encoding Qt does not know leaves the table unset, and Decode then makes its own choice of
    // converter.
    if (!decoder.isValid())
        return;
    auto table = std::make_shared<std::array<char16_t, 256>>();
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QString one = decoder(QByteArrayView(&byte, 1));
        if (one.size() != 1) // not one character per byte: the converter decodes every text
            return;
        (*table)[static_cast<size_t>(b)] = one.at(0).unicode();
    }
    // Set only after all 256 bytes gave one character, so Decode never meets a half-filled table.
    m_singleByte = std::move(table);
}

QByteArray FbCodec::Encode(const QString &text) const
{
    // An encoding without a converter falls back to UTF-8, the same choice Decode makes, so both
    // directions agree.
    QStringEncoder encoder(m_encoding.toLatin1().constData());
    return encoder.isValid() ? QByteArray(encoder(text)) : text.toUtf8();
}

QString FbCodec::Decode(const char *bytes, int length) const
{
    if (m_singleByte) {
        // The text may start uninitialized because the loop writes each position. The cast to
        // uchar matters where char is signed: byte 0xE9 must index 233, not -23.
        QString text(length, Qt::Uninitialized);
        QChar *out = text.data();
        for (int i = 0; i < length; ++i)
            out[i] = QChar((*m_singleByte)[static_cast<uchar>(bytes[i])]);
        return text;
    }
    QStringDecoder decoder(m_encoding.toLatin1().constData());
    const QByteArray data(bytes, length);
    return decoder.isValid() ? QString(decoder(data)) : QString::fromUtf8(data);
}

// Gives SIGTERM its default action, which ends the process. This holds for the whole process and
// drops any handler installed earlier.
void FbKeepSigtermFatal()
{
    std::signal(SIGTERM, SIG_DFL);
}

// Creates the database and detaches from it at once, so the caller gets no open connection and
// must attach separately.
void FbCreateDatabase(const QString &path, const QString &user, const QString &charset)
{
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // Quotes are doubled to stay inside the SQL literals: a folder named o'neil is written
    // o''neil. The three values go into one arg call, so a "%2" within the path is not taken for a
    // placeholder.
    QString sql = QStringLiteral("CREATE DATABASE '%1' USER '%2' DEFAULT CHARACTER SET %3")
                      .arg(QString(path).replace(QLatin1Char('\''), QLatin1String("''")),
                           QString(user).replace(QLatin1Char('\''), QLatin1String("''")), charset);
    const QByteArray bytes = sql.toUtf8();
    // Both handles start at 0, since there is nothing to attach to yet; the statement itself fills
    // in db.
    isc_dsql_execute_immediate(status, &db, &tr, 0, bytes.constData(), SQL_DIALECT_V6, nullptr);
    // Comes before the check so that the signal is restored even when the creation failed and
    // FbCheck throws.
    FbKeepSigtermFatal();
    FbCheck(status);
    isc_detach_database(status, &db);
    FbCheck(status);
}

// An XSQLDA with its own data and null-indicator buffers.
struct FbStatement::Descriptor
{
    // Room for at least one variable is kept even for a count of 0. sqln is the capacity given
    // here; sqld, the number in use, is filled in by the describe calls. calloc leaves the rest
    // zeroed.
    explicit Descriptor(int count)
        : area(static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(count > 0 ? count : 1))))
    {
        area->version = SQLDA_VERSION1;
        area->sqln = static_cast<ISC_SHORT>(count > 0 ? count : 1);
    }
    ~Descriptor() { std::free(area); }
    // Buffers sized after the described (or bound) types.
    void Allocate()
    {
        // Needs sqld and the types from a describe call, so it runs after one. A VARYING value is
        // preceded by its two-byte length: with sqllen 10 the buffer takes 12 bytes.
        buffers.assign(area->sqld, {});
        indicators.assign(area->sqld, 0);
        for (int i = 0; i < area->sqld; ++i) {
            XSQLVAR &var = area->sqlvar[i];
            int size = var.sqllen;
            if ((var.sqltype & ~1) == SQL_VARYING)
                size += 2;
            buffers[i].resize(size > 0 ? size : 1);
            // The area keeps raw pointers into both vectors, so neither may be resized while the
            // library still uses them.
            var.sqldata = buffers[i].data();
            var.sqlind = &indicators[i];
        }
    }
    XSQLDA *area;
    std::vector<QByteArray> buffers;
    std::vector<ISC_SHORT> indicators;
};

FbStatement::FbStatement(isc_db_handle *db, isc_tr_handle *tr, const FbCodec &codec)
    : m_db(db), m_tr(tr), m_codec(codec)
{
}

FbStatement::~FbStatement()
{
    // The status is not checked, as a destructor should not throw. The handle stays 0 if Prepare
    // was never reached, and then there is nothing to drop.
    if (m_stmt) {
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, &m_stmt, DSQL_drop);
    }
}

// Compiles the SQL and learns the shape of its columns and parameters, which Bind, Execute, Fetch
// and Columns rely on.
void FbStatement::Prepare(const QString &sql)
{
    ISC_STATUS_ARRAY status;
    isc_dsql_allocate_statement(status, m_db, &m_stmt);
    FbCheck(status);
    m_out = std::make_unique<Descriptor>(20);
    const QByteArray bytes = m_codec.Encode(sql);
    isc_dsql_prepare(status, m_tr, &m_stmt, 0, bytes.constData(), SQL_DIALECT_V6, m_out->area);
    FbCheck(status);
    // Twenty slots are tried first. With 35 columns the library reports sqld 35 against sqln 20
    // and describes only what fits, so a descriptor of 35 is made and described again.
    if (m_out->area->sqld > m_out->area->sqln) {
        m_out = std::make_unique<Descriptor>(m_out->area->sqld);
        isc_dsql_describe(status, &m_stmt, SQL_DIALECT_V6, m_out->area);
        FbCheck(status);
    }
    m_out->Allocate();
    m_in = std::make_unique<Descriptor>(20);
    // Parameters are only described here; their buffers are made in Bind, where the size of each
    // value is known.
    isc_dsql_describe_bind(status, &m_stmt, SQL_DIALECT_V6, m_in->area);
    FbCheck(status);
    if (m_in->area->sqld > m_in->area->sqln) {
        m_in = std::make_unique<Descriptor>(m_in->area->sqld);
        isc_dsql_describe_bind(status, &m_stmt, SQL_DIALECT_V6, m_in->area);
        FbCheck(status);
    }
    // The answer is one item byte, a two-byte length and then the value, hence the offsets 1 and
    // 3. The type found decides whether Execute opens a cursor and how Fetch gets its rows.
    const QByteArray info = Info(isc_info_sql_stmt_type, 16);
    if (info.size() >= 3 && info[0] == isc_info_sql_stmt_type) {
        const short len = static_cast<short>(isc_vax_integer(info.constData() + 1, 2));
        m_type = static_cast<int>(isc_vax_integer(info.constData() + 3, len));
    }
}

// Describes each parameter by the value given rather than by the type the statement reported, and
// leaves the conversion to the engine. Prepare must have run, and the count must match exactly.
void FbStatement::Bind(const QVariantList &params)
{
    XSQLDA *area = m_in->area;
    if (params.size() != area->sqld)
        throw EKTDBLinkIBError(QStringLiteral("%1 parameters given, the statement has %2")
                                   .arg(params.size()).arg(area->sqld));
    m_in->buffers.assign(area->sqld, {});
    m_in->indicators.assign(area->sqld, 0);
    for (int i = 0; i < area->sqld; ++i) {
        XSQLVAR &var = area->sqlvar[i];
        const QVariant &value = params[i];
        QByteArray &buffer = m_in->buffers[i];
        // A scale left by the description or by an earlier Bind would shift the new value; only
        // the Currency branch sets another one, after put.
        var.sqlscale = 0;
        auto put = [&](short type, const void *data, int size) {
            // The low bit of sqltype marks the variable as nullable, which makes the library look
            // at its indicator.
            var.sqltype = static_cast<ISC_SHORT>(type | 1);
            var.sqllen = static_cast<ISC_SHORT>(size);
            buffer = QByteArray(static_cast<const char *>(data), size);
        };
        if (value.isNull() || !value.isValid()) {
            // A null keeps the type the variable already has; the indicator of -1 carries the
            // meaning. The buffer still gets the full length plus 2, enough for a VARYING prefix.
            m_in->indicators[i] = -1;
            var.sqltype |= 1;
            buffer.resize(var.sqllen + 2);
        } else if (value.metaType() == QMetaType::fromType<Currency>()) {
            // The raw integer counts ten-thousandths, which the scale of -4 tells the engine:
            // 12.34 goes as 123400.
            const ISC_INT64 raw = value.value<Currency>().raw();
            put(SQL_INT64, &raw, sizeof raw);
            var.sqlscale = -4;
        } else {
            switch (value.metaType().id()) {
            case QMetaType::Bool: {
                const FB_BOOLEAN b = value.toBool() ? FB_TRUE : FB_FALSE;
                put(SQL_BOOLEAN, &b, sizeof b);
                break;
            }
            case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
            case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: {
                const ISC_INT64 n = value.toLongLong();
                put(SQL_INT64, &n, sizeof n);
                break;
            }
            case QMetaType::Double: case QMetaType::Float: {
                const double d = value.toDouble();
                put(SQL_DOUBLE, &d, sizeof d);
                break;
            }
            case QMetaType::QDate: {
                // Days counted from the epoch: 20 November 1858 goes as 3.
                const ISC_DATE d = static_cast<ISC_DATE>(kFbEpoch.daysTo(value.toDate()));
                put(SQL_TYPE_DATE, &d, sizeof d);
                break;
            }
            case QMetaType::QTime: {
                // Half past midnight is 1,800,000 ms and goes as 18,000,000 units.
                const ISC_TIME t = static_cast<ISC_TIME>(value.toTime().msecsSinceStartOfDay() * kTimeUnitsPerMs);
                put(SQL_TYPE_TIME, &t, sizeof t);
                break;
            }
            case QMetaType::QDateTime: {
                const QDateTime dt = value.toDateTime();
                ISC_TIMESTAMP ts;
                // Date and time are taken as the value shows them in its own time zone, with no
                // conversion to UTC.
                ts.timestamp_date = static_cast<ISC_DATE>(kFbEpoch.daysTo(dt.date()));
                ts.timestamp_time = static_cast<ISC_TIME>(dt.time().msecsSinceStartOfDay() * kTimeUnitsPerMs);
                put(SQL_TIMESTAMP, &ts, sizeof ts);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                put(SQL_TEXT, bytes.constData(), int(bytes.size()));
                var.sqlsubtype = 1; // OCTETS: bytes as they are
                break;
            }
            default: {
                // Strings and types without a case above go as text, which the engine converts to
                // what the statement needs.
                const QByteArray bytes = m_codec.Encode(value.toString());
                put(SQL_TEXT, bytes.constData(), int(bytes.size()));
                var.sqlsubtype = 0; // the connection's character set
                break;
            }
            }
        }
        // An empty text still needs a buffer to point at; sqllen stays 0, so the engine receives
        // an empty value and not a null.
        if (buffer.isEmpty())
            buffer.resize(1);
        // Taken last, because put and resize above replace the buffer's memory.
        var.sqldata = buffer.data();
        var.sqlind = &m_in->indicators[i];
    }
}

// Runs the statement with the values of the last Bind. For a query this only opens the cursor, and
// the rows come through Fetch.
void FbStatement::Execute()
{
    ISC_STATUS_ARRAY status;
    XSQLDA *in = m_in->area->sqld > 0 ? m_in->area : nullptr;
    if (IsQuery() || m_out->area->sqld == 0)
        isc_dsql_execute(status, m_tr, &m_stmt, SQL_DIALECT_V6, in);
    else // EXECUTE PROCEDURE and RETURNING answer one row at once
        isc_dsql_execute2(status, m_tr, &m_stmt, SQL_DIALECT_V6, in, m_out->area);
    FbCheck(status);
    // The single row already lies in m_out; the flag lets Fetch hand it over once.
    m_singletonRow = !IsQuery() && m_out->area->sqld > 0;
}

// Answers false when there are no more rows, and then leaves the caller's list untouched.
bool FbStatement::Fetch(QVariantList *row)
{
    if (!IsQuery()) {
        if (!m_singletonRow)
            return false;
        // Cleared at once, so the second call answers false like the end of a cursor.
        m_singletonRow = false;
    } else {
        ISC_STATUS_ARRAY status;
        const ISC_STATUS rc = isc_dsql_fetch(status, &m_stmt, SQL_DIALECT_V6, m_out->area);
        // 100 is the library's code for the end of the cursor, not an error.
        if (rc == 100)
            return false;
        FbCheck(status);
    }
    row->clear();
    row->reserve(m_out->area->sqld);
    for (int i = 0; i < m_out->area->sqld; ++i)
        row->append(ReadColumn(i));
    return true;
}

// EXECUTE PROCEDURE and INSERT with RETURNING have types of their own, so they answer false here
// although they can give a row.
bool FbStatement::IsQuery() const
{
    return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

bool FbStatement::IsDdl() const
{
    return m_type == isc_info_sql_stmt_ddl;
}

// Uses only what Prepare described, so it can be called before Execute and also for a result
// without rows.
QList<TFieldDef> FbStatement::Columns() const
{
    QList<TFieldDef> defs;
    for (int i = 0; i < m_out->area->sqld; ++i) {
        const XSQLVAR &var = m_out->area->sqlvar[i];
        TFieldDef def;
        // The alias wins, so "total AS amount" is named amount; the column's own name is the
        // fallback.
        def.name = m_codec.Decode(var.aliasname, var.aliasname_length);
        if (def.name.isEmpty())
            def.name = m_codec.Decode(var.sqlname, var.sqlname_length);
        // Masking the low bit, the nullable mark, lets one case serve both forms of a type.
        switch (var.sqltype & ~1) {
        case SQL_TEXT: case SQL_VARYING:
            def.type = TFieldType::ftString;
            def.size = var.sqllen;
            break;
        case SQL_SHORT: case SQL_LONG: case SQL_INT64:
            // Integers with a scale are decimals: up to four places fit Currency exactly, so
            // NUMERIC(18,4) becomes ftCurrency, while six places become ftFloat. ReadColumn draws
            // the same line for the values.
            if (var.sqlscale == 0)
                def.type = (var.sqltype & ~1) == SQL_INT64 ? TFieldType::ftLargeint
                         : (var.sqltype & ~1) == SQL_SHORT ? TFieldType::ftSmallint : TFieldType::ftInteger;
            else
                def.type = var.sqlscale >= -4 ? TFieldType::ftCurrency : TFieldType::ftFloat;
            break;
        case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT:
            def.type = TFieldType::ftFloat;
            break;
        case SQL_TIMESTAMP: def.type = TFieldType::ftDateTime; break;
        case SQL_TYPE_DATE: def.type = TFieldType::ftDate; break;
        case SQL_TYPE_TIME: def.type = TFieldType::ftTime; break;
        case SQL_BOOLEAN: def.type = TFieldType::ftBoolean; break;
        // Subtype 1 is text; the other subtypes stay bytes.
        case SQL_BLOB: def.type = var.sqlsubtype == 1 ? TFieldType::ftMemo : TFieldType::ftBlob; break;
        default: def.type = TFieldType::ftString; def.size = 255; break;
        }
        defs << def;
    }
    return defs;
}

// Converts one column of the row now in m_out; a null gives an invalid QVariant.
QVariant FbStatement::ReadColumn(int index)
{
    const XSQLVAR &var = m_out->area->sqlvar[index];
    if ((var.sqltype & 1) && *var.sqlind < 0)
        return QVariant();
    const char *data = var.sqldata;
    // A NUMERIC(9,2) holding 12.34 arrives as 1234 with scale -2; times Pow10(2) it becomes the
    // raw Currency 123400. With scale -6, 1500000 is divided by 1,000,000 and gives the double
    // 1.5.
    auto scaled = [&](qint64 n) -> QVariant {
        if (var.sqlscale == 0)
            return (var.sqltype & ~1) == SQL_INT64 ? QVariant(n) : QVariant(int(n));
        if (var.sqlscale >= -4)
            return QVariant::fromValue(Currency::fromRaw(n * Pow10(4 + var.sqlscale)));
        return double(n) / double(Pow10(-var.sqlscale));
    };
    switch (var.sqltype & ~1) {
    case SQL_TEXT:
        // CHAR values have a fixed length, so the padding blanks come along and are kept.
        return m_codec.Decode(data, var.sqllen);
    case SQL_VARYING: {
        // The numbers are copied out with memcpy because a byte buffer promises no alignment for
        // them.
        ISC_SHORT len;
        std::memcpy(&len, data, sizeof len);
        return m_codec.Decode(data + 2, len);
    }
    case SQL_SHORT: { ISC_SHORT v; std::memcpy(&v, data, sizeof v); return scaled(v); }
    case SQL_LONG: { ISC_LONG v; std::memcpy(&v, data, sizeof v); return scaled(v); }
    case SQL_INT64: { ISC_INT64 v; std::memcpy(&v, data, sizeof v); return scaled(v); }
    case SQL_FLOAT: { float v; std::memcpy(&v, data, sizeof v); return double(v); }
    case SQL_DOUBLE: case SQL_D_FLOAT: { double v; std::memcpy(&v, data, sizeof v); return v; }
    case SQL_TYPE_DATE: { ISC_DATE v; std::memcpy(&v, data, sizeof v); return kFbEpoch.addDays(v); }
    case SQL_TYPE_TIME: {
        ISC_TIME v;
        std::memcpy(&v, data, sizeof v);
        // Tenths of a millisecond are cut off: 15,007 units give 1,500 ms.
        return QTime::fromMSecsSinceStartOfDay(int(v / kTimeUnitsPerMs));
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP v;
        std::memcpy(&v, data, sizeof v);
        return QDateTime(kFbEpoch.addDays(v.timestamp_date),
                         QTime::fromMSecsSinceStartOfDay(int(v.timestamp_time / kTimeUnitsPerMs)));
    }
    case SQL_BOOLEAN: return *reinterpret_cast<const FB_BOOLEAN *>(data) != FB_FALSE;
    case SQL_BLOB: {
        // The row holds only the blob's id; the content takes a separate read in the same
        // transaction.
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        const QByteArray bytes = ReadBlob(id);
        if (var.sqlsubtype == 1)
            return m_codec.Decode(bytes.constData(), int(bytes.size()));
        return bytes;
    }
    default:
        return QVariant();
    }
}

QByteArray FbStatement::ReadBlob(ISC_QUAD id)
{
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    isc_open_blob2(status, m_db, m_tr, &blob, &id, 0, nullptr);
    FbCheck(status);
    QByteArray bytes;
    char segment[8192];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof segment, segment);
        // isc_segment means the segment was longer than the buffer and the next call continues it:
        // 20,000 bytes arrive as 8192, 8192 and 3616.
        if (rc != 0 && rc != isc_segment)
            break;
        bytes.append(segment, got);
    }
    isc_close_blob(status, &blob);
    return bytes;
}

// Asks the engine for one item about the prepared statement, with a larger buffer each time the
// answer does not fit: 4096, then 16384, then 32000. That ceiling keeps the size within a short;
// an answer still truncated there is returned as it is, so callers check the first byte.
QByteArray FbStatement::Info(char item, int capacity)
{
    for (;;) {
        QByteArray buffer(capacity, '\0');
        ISC_STATUS_ARRAY status;
        isc_dsql_sql_info(status, &m_stmt, 1, &item, static_cast<short>(capacity), buffer.data());
        FbCheck(status);
        if (buffer[0] != isc_info_truncated || capacity >= 32000)
            return buffer;
        capacity = qMin(capacity * 4, 32000);
    }
}

// Answers an empty string when the engine reports no plan. The announced length is capped by the
// bytes that follow the three-byte header.
QString FbStatement::Plan()
{
    const QByteArray info = Info(isc_info_sql_get_plan, 4096);
    if (info.size() < 3 || info[0] != isc_info_sql_get_plan)
        return QString();
    const int len = static_cast<int>(isc_vax_integer(info.constData() + 1, 2));
    return m_codec.Decode(info.constData() + 3, qMin(len, int(info.size()) - 3)).trimmed();
}

// Sums the rows inserted, updated and deleted by the last execution; rows merely selected are
// reported by the engine too but not added.
qint64 FbStatement::RowsAffected()
{
    const QByteArray info = Info(isc_info_sql_records, 64);
    if (info.size() < 3 || info[0] != isc_info_sql_records)
        return 0;
    qint64 rows = 0;
    // Skips the outer header. Inside, each counter has its own item byte and two-byte length, so
    // one with a four-byte value moves pos from 3 to 10.
    int pos = 3;
    while (pos + 3 <= info.size() && info[pos] != isc_info_end) {
        const char item = info[pos];
        const int len = static_cast<int>(isc_vax_integer(info.constData() + pos + 1, 2));
        const qint64 count = isc_vax_integer(info.constData() + pos + 3, static_cast<short>(len));
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count || item == isc_info_req_delete_count)
            rows += count;
        pos += 3 + len;
    }
    return rows;
}

} // namespace tolmar
