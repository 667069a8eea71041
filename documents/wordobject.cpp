/*
 * Fills a letter in memory and builds its file only on saving. NewDocument() must come first: it
 * reads the template's body and remembers its path, and Replace() then changes just the body held
 * here. SaveAs() copies the template file anew, swaps two of its parts in the copy and gives the
 * result its name, so the template must still be readable at that time.
 */
#include "wordobject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <zip.h>

#include <memory>

#include <unistd.h>

namespace tolmar {

namespace {

const char kBodyPart[] = "word/document.xml";
const char kContentTypes[] = "[Content_Types].xml";

struct ZipCloser
{
    // Discarding drops unsaved changes, so an exception between opening and closing writes nothing
    // into the archive.
    void operator()(zip_t *zip) const { zip_discard(zip); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

ZipHandle OpenZip(const QString &path, int flags)
{
    int error = 0;
    ZipHandle zip(zip_open(QFile::encodeName(path).constData(), flags, &error));
    if (!zip) {
        zip_error_t z;
        // There is no archive to ask after a failed open, so the message is made from the bare
        // error code.
        zip_error_init_with_code(&z, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&z));
        zip_error_fini(&z);
        throw EWordObject(QStringLiteral("O ficheiro \"") + path + QStringLiteral("\" não pode ser aberto: ") + text);
    }
    return zip;
}

QByteArray ReadMember(zip_t *zip, const char *name, const QString &path)
{
    zip_stat_t stat;
    zip_file_t *file = nullptr;
    if (zip_stat(zip, name, 0, &stat) != 0 || !(file = zip_fopen(zip, name, 0)))
        throw EWordObject(QStringLiteral("O ficheiro \"") + path + QStringLiteral("\" não é um documento do Word (falta ")
                          + QString::fromLatin1(name) + QStringLiteral(")."));
    QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, data.data(), stat.size);
    zip_fclose(file);
    // A read that fails (-1) or ends short of the size in the directory counts as damage.
    if (read != zip_int64_t(stat.size))
        throw EWordObject(QStringLiteral("O ficheiro \"") + path + QStringLiteral("\" está danificado."));
    return data;
}

void ReplaceMember(zip_t *zip, const char *name, const QByteArray &data)
{
    // The buffer stays alive until the archive is closed: the caller keeps it.
    zip_source_t *source = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
    const zip_int64_t index = zip_name_locate(zip, name, 0);
    if (!source || index < 0 || zip_file_replace(zip, zip_uint64_t(index), source, 0) != 0) {
        // The archive takes over the source only when the replacement succeeds; until then it must
        // be freed here.
        if (source)
            zip_source_free(source);
        throw EWordObject(QStringLiteral("Não foi possível escrever o documento: ") + QString::fromUtf8(zip_strerror(zip)));
    }
}

} // namespace

void TWordObject::NewDocument(const QString &templateFile)
{
    ZipHandle zip = OpenZip(templateFile, ZIP_RDONLY);
    WordBody body = WordBody::Parse(ReadMember(zip.get(), kBodyPart, templateFile));
    // Read only to find out now, not at saving, whether the part is there. The members are set
    // after both reads, so a template that fails leaves the earlier document in place.
    ReadMember(zip.get(), kContentTypes, templateFile);
    m_template = templateFile;
    m_body = std::move(body);
}

WordBody &TWordObject::Body()
{
    if (!m_body)
        throw EWordObject(QStringLiteral("Não há nenhum documento aberto."));
    return *m_body;
}

int TWordObject::Replace(const QString &field, const QString &value)
{
    return Body().Replace(field, value);
}

void TWordObject::SaveAs(const QString &file)
{
    // Raises at once when no document was started, before a file is made. The bytes must live
    // until zip_close(), which is when the archive reads them.
    const QByteArray body = Body().Serialize();
    if (QFileInfo::exists(file))
        throw EWordObject(QStringLiteral("O ficheiro \"") + file + QStringLiteral("\" já existe."));

    // Written under a temporary name beside the letter and renamed once whole.
    QTemporaryFile temporary(QFileInfo(file).absolutePath() + QStringLiteral("/.letter-XXXXXX.docx"));
    QFile source(m_template);
    if (!temporary.open() || !source.open(QIODevice::ReadOnly) || temporary.write(source.readAll()) != source.size()
        || !temporary.flush())
        throw EWordObject(QStringLiteral("Não foi possível gravar o documento \"") + file + QStringLiteral("\"."));
    temporary.close();

    ZipHandle zip = OpenZip(temporary.fileName(), 0);
    QByteArray types = ReadMember(zip.get(), kContentTypes, m_template);
    // A .docx used as template has the document type already, so nothing matches and the part
    // stays as it was.
    types.replace("wordprocessingml.template.main+xml", "wordprocessingml.document.main+xml");
    ReplaceMember(zip.get(), kBodyPart, body);
    ReplaceMember(zip.get(), kContentTypes, types);
    // A successful close frees the archive, so the handle must let go of it afterwards; after a
    // failed one the handle still owns it and discards it.
    if (zip_close(zip.get()) != 0)
        throw EWordObject(QStringLiteral("Não foi possível gravar o documento: ") + QString::fromUtf8(zip_strerror(zip.get())));
    (void)zip.release();

    // link() refuses an existing name, so a letter that appeared meanwhile is not replaced.
    if (::link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(file).constData()) != 0)
        throw EWordObject(QStringLiteral("Não foi possível gravar o documento \"") + file + QStringLiteral("\"."));
}

void ReplaceInWordDocument(TWordObject &word, const QString &field, const QString &value)
{
    word.Replace(field, value);
}

} // namespace tolmar
