/*
 * Brings a database's schema up to date by running the numbered SQL steps of an XML list. The list
 * is parsed at construction. Update then takes the file lock, settles the starting version and,
 * for each missing number, fetches the text, runs it in a transaction that also records the
 * number, and rewrites the version file. The secret is put in when a step's text is fetched, so it
 * must be set before Update if a step uses it.
 */
#include "ddlupdater.h"

#include "filelock.h"
#include "ktlog2.h"
#include "ktprogress.h"
#include "ktstrings.h"
#include "sqlconnection.h"
#include "textcodec.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <utility>

namespace tolmar {

namespace {

const QString kSecretToken = QStringLiteral("*SECRET*");

TDDLUpdater::FaultHook &faultHook()
{
    // One hook serves the whole process, whichever updater is running, and it starts empty.
    static TDDLUpdater::FaultHook hook;
    return hook;
}

void Fault(TDDLUpdater::FaultPoint point, int version)
{
    if (const TDDLUpdater::FaultHook &hook = faultHook())
        hook(point, version);
}

// The encoding named in the XML declaration, lower case; empty when none is declared.
QString DeclaredEncoding(const QByteArray &xml)
{
    // Latin-1 maps each byte to one character, so an ASCII declaration can be matched before the
    // encoding is known. A UTF-16 document does not match, gives an empty name and is left to the
    // XML reader.
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*<\?xml[^>]*\sencoding\s*=\s*["']([^"']+)["'])"));
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(xml.left(512)));
    return m.hasMatch() ? m.captured(1).trimmed().toLower() : QString();
}

// The lists are written in a single-byte Western code page. Windows-1252 is read for the
// ISO-8859-1 declarations too: it differs only where ISO-8859-1 has control characters, and
// Windows editors wrote 1252 whatever the declaration said.
bool IsWesternSingleByte(const QString &encoding)
{
    static const QStringList names{QStringLiteral("iso-8859-1"), QStringLiteral("iso8859-1"), QStringLiteral("latin1"),
                                   QStringLiteral("latin-1"), QStringLiteral("windows-1252"), QStringLiteral("cp1252"),
                                   QStringLiteral("us-ascii"), QStringLiteral("ascii")};
    return names.contains(encoding);
}

QString DecodeWindows1252(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1252");
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

// Step 115 adds a column that databases upgraded by an older program may already have.
bool IsToleratedFailure(int version, const QString &message)
{
    // Both the step number and the column name must match; the two wordings report the same
    // condition. Any other failure of step 115 stops the upgrade.
    return version == 115
           && (message.contains(QLatin1String("duplicate field name 'ATCODE'"), Qt::CaseInsensitive)
               || message.contains(QLatin1String("duplicate column name: ATCODE"), Qt::CaseInsensitive));
}

} // namespace

// Keeps a reference to the connection, which must outlive this object. The list is parsed here, so
// a malformed one fails before any step has run.
TDDLUpdater::TDDLUpdater(SqlConnection &db, const QString &folder, const QString &resourceName)
    : m_db(db)
    , m_versionFile(NormalizeFolderNative(folder) + QStringLiteral("dbver.ini"))
    , m_lockFile(NormalizeFolderNative(folder) + QStringLiteral("dbver.lock"))
{
    QFile resource(QStringLiteral(":/DDL/") + resourceName + QStringLiteral(".xml"));
    if (!resource.open(QIODevice::ReadOnly))
        throw EResourceNotFound(QStringLiteral("Resource ") + resourceName + QStringLiteral(" not found"));
    Parse(resource.readAll());
}

// The tag keeps this overload apart from the one taking a resource name, as a string literal
// converts to either text type.
TDDLUpdater::TDDLUpdater(SqlConnection &db, const QString &folder, const QByteArray &xml, FromBytesTag)
    : m_db(db)
    , m_versionFile(NormalizeFolderNative(folder) + QStringLiteral("dbver.ini"))
    , m_lockFile(NormalizeFolderNative(folder) + QStringLiteral("dbver.lock"))
{
    Parse(xml);
}

std::unique_ptr<TDDLUpdater> TDDLUpdater::FromXml(SqlConnection &db, const QString &folder, const QByteArray &xml)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<TDDLUpdater>(new TDDLUpdater(db, folder, xml, FromBytesTag{}));
}

void TDDLUpdater::Parse(const QByteArray &xml)
{
    QXmlStreamReader reader;
    // Text given as a QString makes the reader ignore the declaration; any other encoding (UTF-8
    // and UTF-16 above all) is the reader's to resolve or refuse.
    if (IsWesternSingleByte(DeclaredEncoding(xml)))
        reader.addData(DecodeWindows1252(xml));
    else
        reader.addData(xml);

    // On an unreadable document readNextStartElement returns false, this check is passed over, and
    // the hasError test at the end reports the parser's own message.
    if (reader.readNextStartElement() && reader.name() != QLatin1String("KTDDL"))
        throw EDDLUpdateError(QStringLiteral("The schema list has no KTDDL root element"));
    m_maxVersionText = reader.attributes().value(QLatin1String("maxversion")).toString();

    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("VERSION")) {
            reader.skipCurrentElement();
            continue;
        }
        Step step;
        const QXmlStreamAttributes attributes = reader.attributes();
        step.id = attributes.value(QLatin1String("id")).toString();
        step.descr = attributes.value(QLatin1String("descr")).toString();
        step.dialect = attributes.value(QLatin1String("dialect")).toString();

        // The step's text is the element's first child node (a CDATA section); layout
        // whitespace before it is not a node of its own.
        bool taken = false;
        // The reader may deliver one stretch of text in several pieces. While collecting is set,
        // pieces of the same kind are joined; a change between plain text and CDATA, or another
        // token, ends the run.
        bool collecting = false;
        bool collectingCData = false;
        int depth = 1;
        // Depth 1 is the inside of the VERSION element, and its own end tag brings it to 0. The
        // atEnd test is what ends the loop on a parse error, when no end tag will come.
        while (depth > 0 && !reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::Characters && depth == 1) {
                if (collecting && reader.isCDATA() == collectingCData) {
                    step.sql += reader.text();
                } else if (!taken && (reader.isCDATA() || !reader.isWhitespace())) {
                    // The first CDATA section, even a blank one, or the first non-blank text
                    // becomes the step's SQL. Later runs are ignored because taken stays set.
                    step.sql = reader.text().toString();
                    taken = collecting = true;
                    collectingCData = reader.isCDATA();
                } else {
                    collecting = false;
                }
                continue;
            }
            collecting = false;
            if (token == QXmlStreamReader::StartElement) {
                // A nested element met before any text uses up the step's turn, leaving its SQL
                // empty. A comment does not: text after it is still taken.
                taken = true;
                ++depth;
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        m_steps << step;
    }
    if (reader.hasError())
        throw EDDLUpdateError(QStringLiteral("Cannot read the schema list: ") + reader.errorString()
                              + QStringLiteral(" (line ") + QString::number(reader.lineNumber()) + QLatin1Char(')'));
}

int TDDLUpdater::MaxVersion() const
{
    // This number, not the length of the list, sets where Update stops: steps numbered above it
    // are not run, and a gap below it makes GetStepSQL throw.
    return StrToIntLenient(m_maxVersionText);
}

TDDLUpdater::FaultHook TDDLUpdater::SetFaultHook(FaultHook hook)
{
    // Handing back the previous hook lets the caller restore it afterwards.
    return std::exchange(faultHook(), std::move(hook));
}

int TDDLUpdater::DatabaseVersion() const
{
    return m_db.SelectValue(QStringLiteral("PRAGMA user_version")).toInt();
}

int TDDLUpdater::CurrentVersion() const
{
    const int inside = DatabaseVersion();
    return inside > 0 ? inside : ReadVersion();
}

// Callers hold an open transaction: SQLite keeps user_version in the database file, so a rollback
// takes the number back together with the step's changes.
void TDDLUpdater::RecordDatabaseVersion(int version)
{
    // A pragma takes no bound value; the number is ours.
    m_db.Exec(QStringLiteral("PRAGMA user_version = ") + QString::number(version));
}

// Records a version without running any SQL, for a number adopted from the file and for a step
// whose failure is tolerated.
void TDDLUpdater::RecordStep(int version)
{
    SqlTransaction transaction(m_db);
    RecordDatabaseVersion(version);
    transaction.Commit();
}

// Must run under the upgrade lock, before the first step. If the database holds 0 and the file 40,
// then 40 is recorded and the upgrade goes on at 41; if neither has a version, it starts at step
// 1.
int TDDLUpdater::AdoptFileVersion()
{
    if (DatabaseVersion() > 0)
        return DatabaseVersion();
    const int fromFile = ReadVersion();
    if (fromFile > 0) {
        RecordStep(fromFile);
        LogObjectMsg(QStringLiteral("version ") + QString::number(fromFile) + QStringLiteral(" of ") + m_versionFile
                         + QStringLiteral(" recorded in the database"),
                     this);
    }
    return fromFile;
}

void TDDLUpdater::ApplyStep(int version, const QString &sql)
{
    SqlTransaction transaction(m_db);
    // Re-read inside the write lock: where the file lock does not work (some network file
    // systems) another program may have applied the step meanwhile.
    if (DatabaseVersion() < version) {
        // ExecSQL opens its own SqlTransaction inside the one above, so this relies on
        // transactions being able to nest.
        ExecSQL(sql);
        RecordDatabaseVersion(version);
    }
    transaction.Commit();
}

int TDDLUpdater::ReadVersion() const
{
    QStringList lines;
    if (!ReadTextLines(m_versionFile, lines))
        return 0;
    return StrToIntLenient(IniValue(lines, QStringLiteral("dbver")));
}

void TDDLUpdater::WriteVersion(int version)
{
    if (!WriteTextLines(m_versionFile, {QStringLiteral("dbver=") + QString::number(version)}))
        throw EDDLUpdateError(QStringLiteral("Cannot write the version file ") + m_versionFile);
}

QString TDDLUpdater::GetStepSQL(int version) const
{
    const QString id = QString::number(version);
    for (const Step &step : m_steps) {
        // The comparison is textual, so an id of "07" is not found for step 7. With duplicate ids
        // the first in the document wins. The token is replaced by an already quoted literal, so a
        // step writes it without quotes of its own.
        if (step.id == id)
            return ReplaceAll(step.sql, kSecretToken, SQLQuote(m_secret));
    }
    throw EDDLUpdateError(QStringLiteral("Cant find version ") + id + QStringLiteral(" on the DDL spec"));
}

void TDDLUpdater::ExecSQL(const QString &sql)
{
    SqlTransaction transaction(m_db);
    // The text may hold the secret: errors name the step, not its text.
    m_db.ExecScript(sql, QStringLiteral("schema step"));
    transaction.Commit();
}

void TDDLUpdater::Update()
{
    FileLock lock;
    // The attempt that does not wait comes first so that the wait can be logged before Acquire
    // blocks.
    if (!lock.TryAcquire(m_lockFile)) {
        LogObjectMsg(QStringLiteral("waiting for another program to finish upgrading ") + m_lockFile, this);
        Fault(FaultPoint::WaitingForLock, 0);
        lock.Acquire(m_lockFile);
    }

    // Read only once the lock is held: the program that held it before may have moved the version
    // on.
    const int current = AdoptFileVersion();
    LogObjectMsg(QStringLiteral("applying DDL. Current version is ") + QString::number(current), this);
    const int max = MaxVersion();
    // A database already at or beyond the list's version runs no step and goes straight to the
    // version file check.
    if (current < max) {
        ProgressScope progress(QStringLiteral("A actualizar base de dados..."), max - current + 1);
        LogMain(QStringLiteral("Upgrading to version ") + QString::number(max));
        int position = 0;
        // With 112 recorded and a maximum of 115, this runs 113, 114 and 115. Each is committed
        // separately, so a failure at 114 keeps 113 and the next run resumes at 114.
        for (int v = current + 1; v <= max; ++v) {
            LogMain(QStringLiteral("  Applying DDL #") + QString::number(v));
            // Fetched outside the try block, so the error for a missing step reaches the caller
            // with its own message.
            const QString sql = GetStepSQL(v);
            ProgressUpdate(progress.id(), QStringLiteral("Actualização ") + QString::number(v), ++position);
            try {
                ApplyStep(v, sql);
            } catch (const std::exception &e) {
                // Only the engine's own text: the statement may carry the secret.
                const auto *dbError = dynamic_cast<const EDatabaseError *>(&e);
                const QString message = dbError ? dbError->DatabaseText() : ExceptionMessage(e);
                if (!IsToleratedFailure(v, message))
                    throw EDDLUpdateError(QStringLiteral("Ocorreu um erro ao actualizar base de dados para a versão nº")
                                          + QString::number(v) + QLatin1Char('\r') + message + QStringLiteral(" (")
                                          + ExceptionClassName(e) + QLatin1Char(')'));
                // ApplyStep threw before its commit, so the number is recorded separately.
                // Otherwise, with 115 as the last step, the database would stay at 114 and each
                // start would run the step again.
                RecordStep(v);
            }
            // Outside the try block, so an exception from the hook leaves Update instead of being
            // taken for a failed step.
            Fault(FaultPoint::StepCommitted, v);
            // A stop between the commit and this write leaves the file one version behind; the
            // check at the end of the next Update corrects it.
            WriteVersion(v);
        }
    }

    // The file follows the database: a missing, stale or foreign one is rewritten.
    const int recorded = DatabaseVersion();
    // Comparing first avoids rewriting a matching file at each start. This also runs when no step
    // was needed: a file saying 90 beside a database at 115 becomes 115.
    if (ReadVersion() != recorded)
        WriteVersion(recorded);
}

} // namespace tolmar
