/*
 * Reads the tax authority's answer to a file of transport documents and writes the assigned codes
 * into the matching FAC rows. ResultXmlOf turns the chosen ZIP or XML into the path of an XML
 * file, ReadResult parses it completely into entries, and TMOGResultImport walks them in order,
 * passing each document to ImportDocument and gathering the report in m_memo.
 * TransportDocsWithoutCode serves the other side: it lists recent documents that still wait for a
 * code.
 */
#include "mogresult.h"

#include "empresa.h"
#include "ktappdata.h"
#include "ktdates.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "ktstrings.h"
#include "saftwsrequest.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace tolmar {

namespace {

const QString kResultMember = QStringLiteral("ResultadoProcessamentoFicheiro.xml");

// One child of the result's root and the text of the first child element of each name.
struct ResultEntry
{
    QString name;
    QList<QPair<QString, QString>> values;

    bool Has(const QString &child) const
    {
        for (const auto &v : values)
            if (v.first == child)
                return true;
        return false;
    }
    QString Value(const QString &child) const
    {
        for (const auto &v : values)
            if (v.first == child)
                return v.second;
        return QStringLiteral("???");
    }
};

// The authority writes its result in its own namespace or in none.
bool IsAuthoritySpace(QStringView space)
{
    return space.isEmpty() || space == SaftWsNamespace();
}

// The whole file is read before anything is applied, so a malformed file changes nothing.
QList<ResultEntry> ReadResult(const QString &xmlFileName)
{
    QFile file(xmlFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível abrir o ficheiro \"") + xmlFileName + "\"");
    QXmlStreamReader r(&file);
    if (!r.readNextStartElement())
        throw Exception(QStringLiteral("XML inválido: ") + r.errorString());
    const QString root = r.name().toString();
    if (root != QLatin1String("FileProcResult"))
        throw Exception(QStringLiteral("XML inválido (FileProcResult esperado, ") + root + " encontrado)");
    // The result is the authority's: in no namespace or in the authority's own, and its entries in
    // the root's. Elements of another vocabulary that happen to share the names are not read.
    const QString space = r.namespaceUri().toString();
    const auto refuseSpace = [](const QString &found) {
        throw Exception(QStringLiteral("XML inválido (espaço de nomes [") + found + "] não esperado)");
    };
    if (!IsAuthoritySpace(space))
        refuseSpace(space);
    QList<ResultEntry> entries;
    while (r.readNextStartElement()) {
        // Entries must have exactly the root's namespace: under a root in the authority's
        // namespace, an entry in none is refused too. The children below are judged less strictly
        // and may be in either.
        if (r.namespaceUri() != space)
            refuseSpace(r.namespaceUri().toString());
        ResultEntry entry;
        entry.name = r.name().toString();
        while (r.readNextStartElement()) {
            // A value is the authority's element's own text: an element of another vocabulary
            // that shares its name, or text nested inside it, is no value of the result.
            if (!IsAuthoritySpace(r.namespaceUri())) {
                // The foreign element has to be consumed whole; otherwise the next
                // readNextStartElement would step into it and take its children for the entry's
                // own.
                r.skipCurrentElement();
                continue;
            }
            const QString child = r.name().toString();
            const QString text = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            // With two ATDocCodeID children "A" and "B", "A" is kept and "B" is dropped.
            if (!entry.Has(child))
                entry.values.append({child, text});
        }
        entries << entry;
    }
    // readNextStartElement returns false at an end tag and on an error alike, so a truncated file
    // leaves the loops quietly. This check tells it from a complete one.
    if (r.hasError())
        throw Exception(QStringLiteral("XML inválido: ") + r.errorString());
    return entries;
}

// A code is stored as given and printed on the document: it must look like one.
void CheckCode(const QString &number, const QString &code)
{
    bool printable = true;
    for (const QChar c : code)
        printable = printable && c.isPrint();
    // A code of exactly 200 UTF-16 units still passes. An empty code would pass as well, which is
    // why ImportResult refuses it before calling.
    if (code.size() > kMaxATDocCodeLength || !printable)
        throw Exception(QStringLiteral("O código AT do documento AT [") + number + "] não é válido (" +
                        QString::number(code.size()) + " caracteres)");
}

[[noreturn]] void RefuseTooLarge(const QString &fileName)
{
    throw Exception(QStringLiteral("O ficheiro \"") + fileName + "\" é demasiado grande para um resultado de processamento (mais de " +
                    QString::number(kMaxProcessingResultBytes / (1024 * 1024)) + " MB)");
}

struct ZipClose
{
    // The archive is opened read-only, so discarding it loses no changes.
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileClose
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

} // namespace

TMOGResultImport::TMOGResultImport(TD &td, const QObject *logObject) : m_td(td), m_logObject(logObject) {}

void TMOGResultImport::ReportError(const QString &text)
{
    m_memo << QStringLiteral("!!! ") + text << QString();
    LogObjectMsg(QStringLiteral("ERRO: ") + text, m_logObject);
}

void TMOGResultImport::ReportInfo(const QString &text)
{
    m_memo << text << QString();
    LogObjectMsg(text, m_logObject);
}

void TMOGResultImport::ImportResult(const QString &xmlFileName)
{
    // The memo starts anew with each file and grows while the entries are applied. After an
    // exception MemoLines therefore still tells what was done up to that point.
    m_memo.clear();
    for (const ResultEntry &entry : ReadResult(xmlFileName)) {
        if (entry.name == QLatin1String("Error")) {
            ReportError(QStringLiteral("Erro AT: \"") + entry.Value(QStringLiteral("ErrorMessage")) + "\", linha " +
                        entry.Value(QStringLiteral("LineNumber")));
        } else if (entry.name != QLatin1String("DocumentInfo")) {
            ReportError(QStringLiteral("Erro local: Elemento XML [") + entry.name + "] desconhecido");
        } else {
            const QString number = entry.Value(QStringLiteral("DocumentNumber"));
            const QString code = entry.Has(QStringLiteral("ATDocCodeID")) ? entry.Value(QStringLiteral("ATDocCodeID"))
                                                                           : QString();
            if (code.isEmpty())
                throw Exception(QStringLiteral("A AT não retornou código para o documento AT [") + number + "]");
            // A failure in here costs one document: if the second of three is not found, it is
            // reported, and the first and third still get their codes.
            try {
                CheckCode(number, code);
                ImportDocument(number, code);
            } catch (const Exception &e) {
                ReportError(QStringLiteral("Erro Interno: ") + e.message());
            } catch (const std::exception &e) {
                ReportError(QStringLiteral("Erro Interno: ") + QString::fromUtf8(e.what()));
            }
        }
    }
}

void TMOGResultImport::ImportDocument(const QString &number, const QString &code)
{
    const QString ofCode = QStringLiteral("], com o código [") + code + "]";
    // "GT 2025/15": the type, then the series and the number as the file wrote them.
    const QString seriesAndNumber = number.mid(3);
    // Example: "GT 2025/15" leaves "2025/15", whose slash is at index 4, so the series is 2025,
    // the number 15 and the type "GT". Without a slash the two numbers cannot be separated and the
    // document is refused.
    const qsizetype slash = seriesAndNumber.indexOf(QLatin1Char('/'));
    if (slash < 0)
        throw Exception(QStringLiteral("Não foi possível interpretar o nº de documento AT [") + number +
                        "] com o código [" + code + "]");
    const int series = StrToIntLenient(seriesAndNumber.left(slash));
    const int docNumber = StrToIntLenient(seriesAndNumber.mid(slash + 1));
    const QString type = number.left(2);

    // FACSERIE is matched with the series in the authority's number, whereas the selected Serie is
    // the key by which the document is opened below.
    const QList<QVariantList> rows = m_td.Company().Database().Select(
        QStringLiteral("SELECT Serie FROM FAC WHERE FACSERIE = ? AND Numero = ? AND Tipo = ?"),
        {series, docNumber, type});
    // Several matches give no way to tell which document is meant, so none of them is changed.
    if (rows.size() > 1)
        throw Exception(QStringLiteral("Foram encontrados ") + QString::number(rows.size()) +
                        " documentos referentes ao documento AT [" + number + "]");
    if (rows.isEmpty())
        throw Exception(QStringLiteral("O documento AT [") + number + ofCode + " não foi encontrado na base de dados.");
    const QString serie = rows[0][0].toString();
    // A cursor of its own with the documents' rules: the windows' view stays where it is.
    std::unique_ptr<TSqlTable> document;
    try {
        // The row was found just before, yet opening it can still fail; ETDError then becomes a
        // message that names both the authority's number and the local key.
        document = m_td.OpenDocument(rows[0][0].toLongLong());
    } catch (const ETDError &) {
        throw Exception(QStringLiteral("O documento AT [") + number + ofCode +
                        " não foi encontrado na base de dados (Serie=" + serie + ")");
    }
    TSqlTable &fac = *document;

    const QString localType = fac.FieldByName(QStringLiteral("Tipo"))->AsString();
    const QString local = localType + " " + fac.FieldByName(QStringLiteral("Numero"))->AsString() + " " +
                          fac.FieldByName(QStringLiteral("SUFIXO"))->AsString() + ", " +
                          FormatShortDate(fac.FieldByName(QStringLiteral("Data"))->AsDate()) + ", " +
                          fac.FieldByName(QStringLiteral("CLINOME"))->AsString();
    // The lookup takes whatever type the file names, so a match need not be a transport document.
    // The stored type is tested before Edit, and a refused row stays as it was.
    if (!TD::IsTransportDoc(localType))
        throw Exception(QStringLiteral("O documento local [") + local +
                        "] não é um documento de transporte (documento AT [" + number + ofCode + ")");

    // Read before the field is overwritten, because the report must name the code that was
    // replaced. An equal code returns without a post, so importing the same file again leaves the
    // row alone.
    const QString old = fac.FieldByName(QStringLiteral("ATDocCodeID"))->AsString();
    if (old == code) {
        ReportInfo(QStringLiteral("O código AT [") + code + "] já tinha sido atribuído ao documento de transporte [" +
                   local + "]. Não foram feitas alterações.");
        return;
    }
    // Each code is its own post (audited by the table's events), so a stopped import keeps it.
    fac.Edit();
    fac.FieldByName(QStringLiteral("ATDocCodeID"))->SetAsString(code);
    fac.Post();
    if (old.isEmpty())
        ReportInfo(QStringLiteral("O código AT [") + code + "] foi atribuído ao documento de transporte [" + local + "]");
    else
        ReportInfo(QStringLiteral("O código AT [") + code + "] substituiu o código anterior [" + old +
                   "] no documento de transporte [" + local + "]. ");
}

QString ExtractResultXml(const QString &zipFileName)
{
    const TKTAppData *appData = TKTAppData::Instance();
    if (!appData)
        throw Exception(QStringLiteral("TKTAppData: no temporary folder"));
    const QString target = appData->NewTempFileName(QStringLiteral("xml"));
    const QString invalid = QStringLiteral("Formato inválido: O arquivo ZIP \"") + zipFileName +
                            "\" não contém o ficheiro \"" + kResultMember + "\"";
    int code = 0;
    std::unique_ptr<zip_t, ZipClose> zip(zip_open(QFile::encodeName(zipFileName).constData(), ZIP_RDONLY, &code));
    // zip_open reports its reason only as a number here, so a zip_error_t is needed to get a text.
    // The text is copied into a QString before zip_error_fini releases the error.
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw Exception(QStringLiteral("Formato inválido: O arquivo ZIP \"") + zipFileName + "\": " + text);
    }
    // Without flags the full name inside the archive must match exactly, including case, so a
    // member within a folder is not found.
    const zip_int64_t index = zip_name_locate(zip.get(), kResultMember.toUtf8().constData(), 0);
    if (index < 0)
        throw Exception(invalid);
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Refuses early, before anything is unpacked. If the archive gives no size, the count in the
    // copy loop decides alone.
    if (zip_stat_index(zip.get(), zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
        && stat.size > zip_uint64_t(kMaxProcessingResultBytes))
        RefuseTooLarge(zipFileName);
    // Declared after the archive, so it is destroyed first: the member is closed before the
    // archive it belongs to is discarded.
    std::unique_ptr<zip_file_t, ZipFileClose> member(zip_fopen_index(zip.get(), zip_uint64_t(index), 0));
    if (!member)
        throw Exception(invalid + ": " + QString::fromUtf8(zip_strerror(zip.get())));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Não foi possível criar o ficheiro \"") + target + "\"");
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(member.get(), buffer, sizeof buffer);
        if (n < 0)
            throw Exception(invalid + ": " + QString::fromUtf8(zip_file_strerror(member.get())));
        if (n == 0)
            break;
        // The size the archive states is its own word: what comes out is counted too.
        total += n;
        // The check comes before the write, so the block that crosses the limit is not written;
        // exactly 16777216 bytes still pass. The part already written is deleted before the
        // refusal.
        if (total > kMaxProcessingResultBytes) {
            out.remove();
            RefuseTooLarge(zipFileName);
        }
        if (out.write(buffer, n) != n)
            throw Exception(QStringLiteral("Não foi possível escrever o ficheiro \"") + target + "\"");
    }
    return target;
}

QString ResultXmlOf(const QString &fileName)
{
    if (!QFileInfo::exists(fileName))
        throw Exception(QStringLiteral("O ficheiro \"") + fileName + "\" não existe");
    // Lower case lets "RESULT.ZIP" pass. Only the part after the last dot counts, so "a.xml.zip"
    // is unpacked as a ZIP.
    const QString extension = QLatin1Char('.') + QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String(".xml")) {
        // The same limit as for an unpacked member, applied here because ReadResult itself does
        // not check the size.
        if (QFileInfo(fileName).size() > kMaxProcessingResultBytes)
            RefuseTooLarge(fileName);
        return fileName;
    }
    if (extension == QLatin1String(".zip"))
        return ExtractResultXml(fileName);
    throw Exception(QStringLiteral("O ficheiro \"") + fileName + "\" tem de estar no formato ZIP ou XML");
}

// Both date bounds must hold, so the later one decides. For 2025-03-31 that is 2025-03-01; for
// 2013-06-10 the 30 days would reach back to 2013-05-11, and 2013-06-01 applies instead.
QList<TransportDocWithoutCode> TransportDocsWithoutCode(TD &td, const QDate &today)
{
    // An empty code may be stored as NULL or as ''. A cancelled document carries no goods: there is
    // nothing to communicate.
    const QList<QVariantList> rows = td.Company().Database().Select(
        QStringLiteral("SELECT Serie, Tipo, Numero, SUFIXO, Data, CLINOME FROM FAC "
                       "WHERE Lancado = 1 AND COALESCE(ANULADA, 0) = 0 AND COALESCE(ATDocCodeID, '') = '' "
                       "AND Tipo IN ('GR', 'GT') "
                       "AND Data >= ? AND Data >= '2013-06-01' ORDER BY Serie DESC"),
        {today.addDays(-30).toString(QStringLiteral("yyyy-MM-dd"))});
    QList<TransportDocWithoutCode> docs;
    docs.reserve(rows.size());
    for (const QVariantList &row : rows) {
        // Just the first ten characters are parsed, so a value that carries a time, such as
        // "2025-03-10 00:00:00", still gives its date.
        const QDate date = QDate::fromString(row[4].toString().left(10), QStringLiteral("yyyy-MM-dd"));
        // Columns are taken by position, so the SELECT list and these indexes must change
        // together.
        docs.append({row[0].toLongLong(), row[1].toString() + " " + row[2].toString() + " " + row[3].toString() + ", " +
                                              FormatShortDate(date) + ", " + row[5].toString() + " "});
    }
    return docs;
}

} // namespace tolmar
