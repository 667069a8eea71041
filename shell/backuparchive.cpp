/*
 * Writes and reads ZIP archives through libzip, turning libzip's failures into Exceptions that
 * carry its text. Adding to a ZipWriter just registers a member: Add hands libzip a source for it,
 * and the bytes wait in m_buffers or on disk. Close then makes libzip pull them through
 * FileSource::Callback, compress them and push the result through ArchiveSink::Callback into the
 * target file. Both callbacks keep their state in objects the writer owns, which must live until
 * libzip lets go of them. A ZipReader goes the other way: Entry describes a member, and Stream,
 * which ReadAll builds on, inflates it and checks it against that description.
 */
#include "backuparchive.h"

#include "ktexception.h"
#include "safefiles.h"
#include "textcodec.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace tolmar {

namespace {

constexpr qint64 kChunk = 256 * 1024;
// zlib's usual level, as zip(1) uses: libzip's own default is the slowest level, twice the time
// for a hair's difference in size.
constexpr zip_uint32_t kDeflateLevel = 6;

QString ZipErrorText(zip_error_t *error)
{
    // The text belongs to the error object, so it is copied into a QString before the caller calls
    // zip_error_fini.
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString ArchiveErrorText(zip_t *archive)
{
    return ZipErrorText(zip_get_error(archive));
}

// zip_open, or an exception with libzip's text (after the prefix).
zip_t *OpenArchive(const QString &path, int flags, const QString &prefix)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (archive)
        return archive;
    // With no zip_t to ask, the bare code has to be wrapped in an error object to get a text.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = ZipErrorText(&error);
    zip_error_fini(&error);
    throw Exception(prefix + text);
}

} // namespace

// A file member read from disk only while libzip writes it, reporting how far it got.
struct ZipWriter::FileSource
{
    QString name;
    QString path;
    const MemberProgress *progress = nullptr;
    int fd = -1;
    // The size AddFile found with stat. It is promised to libzip before reading, and the bytes
    // read are measured against it.
    qint64 size = 0;
    qint64 done = 0;
    // -1 matches no real percentage, so the first report after an open always goes through, even
    // at 0.
    int lastPercent = -1;
    time_t mtime = 0;
    zip_error_t error{};

    void Report()
    {
        // 300 of 1200 bytes give 300 * 100 / 1200 = 25. An empty file counts as 100 at once, which
        // also avoids dividing by zero. Reads that leave the whole percentage unchanged are not
        // reported.
        const int percent = size > 0 ? int(done * 100 / size) : 100;
        if (percent == lastPercent || !progress || !*progress)
            return;
        lastPercent = percent;
        // libzip's C code calls this through Callback, and an exception must not travel through C
        // frames.
        try {
            (*progress)(name, percent);
        } catch (...) {
            // Showing progress never stops the archive.
        }
    }

    // libzip drives the member through this one function, with state being the FileSource given in
    // AddFile. A failing command stores its reason in error and returns -1; libzip then fetches
    // the reason with ZIP_SOURCE_ERROR.
    static zip_int64_t Callback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto *self = static_cast<FileSource *>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            // Opened on demand, so registering many files holds no descriptors.
            self->fd = ::open(QFile::encodeName(self->path).constData(), O_RDONLY | O_CLOEXEC);
            if (self->fd < 0) {
                zip_error_set(&self->error, ZIP_ER_OPEN, errno);
                return -1;
            }
            // The counters restart with each open, so a second pass over the file would be
            // measured from zero again.
            self->done = 0;
            self->lastPercent = -1;
            self->Report();
            return 0;
        case ZIP_SOURCE_READ: {
            ssize_t n;
            // A signal that interrupts the read before any data arrives is no error; the read is
            // simply repeated.
            do {
                n = ::read(self->fd, data, length);
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                zip_error_set(&self->error, ZIP_ER_READ, errno);
                return -1;
            }
            self->done += n;
            if (self->done > self->size) {
                // The file grew while it was archived: the stored size would lie.
                zip_error_set(&self->error, ZIP_ER_INCONS, 0);
                return -1;
            }
            if (n > 0 || self->size == 0)
                self->Report();
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            if (self->fd >= 0)
                ::close(self->fd);
            self->fd = -1;
            if (self->done != self->size) {
                zip_error_set(&self->error, ZIP_ER_INCONS, 0);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = zip_uint64_t(self->size);
            st->mtime = self->mtime;
            // libzip looks just at the fields flagged here, so both the size and the time need
            // their flag.
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, length);
        case ZIP_SOURCE_FREE:
            // Catches a descriptor still open when the source is dropped. The FileSource itself is
            // not deleted here, since m_files owns it.
            if (self->fd >= 0)
                ::close(self->fd);
            self->fd = -1;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

// The archive's own file, written in place. libzip's file source writes a temporary file of its
// own beside the archive (<name>.XXXXXX) and renames it at the end, a name no note of ours knows;
// this source has libzip write into the named file itself. The archive is always new: it reads
// as missing, and nothing is ever read from it.
struct ZipWriter::ArchiveSink
{
    // Kept as encoded bytes, ready for unlink.
    QByteArray path;
    int fd = -1;
    zip_error_t error{};

    // May be called repeatedly: -1 marks the file as closed, so a descriptor number the system has
    // since given to something else is never closed by mistake.
    void CloseFile()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Reading commands succeed without doing anything, as there is no old archive to read. The
    // writing commands run from BEGIN_WRITE, through writes and seeks, to either COMMIT_WRITE or
    // ROLLBACK_WRITE.
    static zip_int64_t Callback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto *self = static_cast<ArchiveSink *>(state);
        switch (command) {
        case ZIP_SOURCE_STAT:
            // libzip takes ZIP_ER_READ with ENOENT as "no archive yet".
            zip_error_set(&self->error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_READ:
            return 0;
        // Comes from zip_close, so a file already at this path stays untouched until Close and is
        // emptied here.
        case ZIP_SOURCE_BEGIN_WRITE: {
            QString error;
            self->CloseFile();
            self->fd = OpenOwnerOnlyFile(QFile::decodeName(self->path), O_WRONLY | O_CREAT | O_TRUNC, &error);
            // A file that existed keeps its mode otherwise.
            if (self->fd < 0 || ::fchmod(self->fd, S_IRUSR | S_IWUSR) != 0) {
                zip_error_set(&self->error, ZIP_ER_OPEN, errno);
                self->CloseFile();
                return -1;
            }
            return 0;
        }
        case ZIP_SOURCE_WRITE:
            // fromRawData wraps libzip's buffer without copying it; the buffer only has to last
            // for this call.
            if (!WriteAll(self->fd, QByteArray::fromRawData(static_cast<const char *>(data), qsizetype(length)))) {
                zip_error_set(&self->error, ZIP_ER_WRITE, errno);
                return -1;
            }
            return zip_int64_t(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            // Checks that the data libzip passed is large enough for the arguments, and sets the
            // error itself when it is not.
            auto *args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &self->error);
            if (!args)
                return -1;
            // libzip goes back to complete a member's local header once its compressed size and
            // CRC are known, so the target must be a seekable file.
            if (::lseek(self->fd, off_t(args->offset), args->whence) < 0) {
                zip_error_set(&self->error, ZIP_ER_SEEK, errno);
                return -1;
            }
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            const off_t at = ::lseek(self->fd, 0, SEEK_CUR);
            if (at < 0) {
                zip_error_set(&self->error, ZIP_ER_TELL, errno);
                return -1;
            }
            return zip_int64_t(at);
        }
        case ZIP_SOURCE_COMMIT_WRITE: {
            // close can still report a write error that was held back, so its result decides
            // whether the commit succeeded. The descriptor is given up either way and must not be
            // closed again.
            const int rc = ::close(self->fd);
            self->fd = -1;
            if (rc != 0) {
                zip_error_set(&self->error, ZIP_ER_WRITE, errno);
                return -1;
            }
            return 0;
        }
        case ZIP_SOURCE_ROLLBACK_WRITE:
            // Half an archive is nobody's: it goes with the failure.
            self->CloseFile();
            ::unlink(self->path.constData());
            return 0;
        // libzip asks for this when an archive without members is closed, as it writes no empty
        // archives. A file that is already gone counts as removed.
        case ZIP_SOURCE_REMOVE:
            self->CloseFile();
            if (::unlink(self->path.constData()) != 0 && errno != ENOENT) {
                zip_error_set(&self->error, ZIP_ER_REMOVE, errno);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, length);
        case ZIP_SOURCE_FREE:
            self->CloseFile();
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                                                  ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                                  ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, -1);
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

// Sets up the archive in memory and leaves the disk alone. ZIP_CREATE accepts the "missing" answer
// of the sink's ZIP_SOURCE_STAT and starts an empty archive.
ZipWriter::ZipWriter(const QString &path)
    : m_path(path)
    , m_sink(std::make_unique<ArchiveSink>())
{
    m_sink->path = QFile::encodeName(path);
    zip_error_init(&m_sink->error);
    zip_error_t error;
    zip_error_init(&error);
    // There is no zip_t yet to hold an error, hence the variant that takes an error object of its
    // own.
    zip_source_t *source = zip_source_function_create(&ArchiveSink::Callback, m_sink.get(), &error);
    if (source)
        m_zip = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!m_zip) {
        // zip_open_from_source takes over the source only on success; after a failure it is still
        // ours to free.
        if (source)
            zip_source_free(source);
        const QString text = ZipErrorText(&error);
        zip_error_fini(&error);
        throw Exception(path + QStringLiteral(": ") + text);
    }
    zip_error_fini(&error);
}

ZipWriter::~ZipWriter()
{
    // Freed before the sources it refers to.
    if (m_zip)
        zip_discard(m_zip);
    // Comes after zip_discard, which can still call the sink's callback and so needs its state
    // intact.
    zip_error_fini(&m_sink->error);
}

// Takes over the source in every case: libzip owns it once zip_file_add succeeds, and it is freed
// here when that fails. It is a void pointer so that the header needs no libzip source type. A
// null source means that creating it failed, with the reason in m_zip.
void ZipWriter::Add(const QString &name, void *source)
{
    auto *src = static_cast<zip_source_t *>(source);
    if (!src)
        throw Exception(m_path + QStringLiteral(": ") + ArchiveErrorText(m_zip));
    // A name added twice keeps one member, the later source replacing the earlier.
    const zip_int64_t index = zip_file_add(m_zip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(src);
        throw Exception(m_path + QStringLiteral(": ") + name + QStringLiteral(": ") + ArchiveErrorText(m_zip));
    }
    // No zip_source_free on this failure: the source already belongs to the archive.
    if (zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel) < 0)
        throw Exception(m_path + QStringLiteral(": ") + ArchiveErrorText(m_zip));
}

void ZipWriter::AddBuffer(const QString &name, const QByteArray &bytes)
{
    // The last argument of zip_source_buffer is 0, so libzip neither copies nor frees the bytes.
    // When m_buffers grows, the QByteArray objects move but their heap data stays where it is, so
    // the pointer given to libzip holds.
    m_buffers.push_back(bytes);
    const QByteArray &kept = m_buffers.back();
    Add(name, zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0));
}

void ZipWriter::AddFile(const QString &name, const QString &path)
{
    struct stat st{};
    // stat follows symbolic links, so a link is archived as the file it points to. Size and time
    // are fixed here although the content is read in Close; a file that grows in between makes the
    // read fail.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw Exception(path + QStringLiteral(": ") + SystemErrorText());
    auto file = std::make_unique<FileSource>();
    file->name = name;
    file->path = path;
    file->size = st.st_size;
    file->mtime = st.st_mtime;
    zip_error_init(&file->error);
    // The unique_ptr keeps the object at one address while m_files grows, so libzip can hold this
    // plain pointer.
    FileSource *state = file.get();
    m_files.push_back(std::move(file));
    Add(name, zip_source_function(m_zip, &FileSource::Callback, state));
}

// Does all the reading, compressing and writing. After a success the writer is finished: m_zip is
// null and nothing more can be added.
void ZipWriter::Close(const MemberProgress &progress, const std::function<void(int)> &total)
{
    // These point at the caller's function, which is sure to exist only during this call.
    for (const auto &file : m_files)
        file->progress = &progress;
    if (total) {
        // 0.01 asks for a call at steps of about one percent. The fraction runs from 0 to 1 and is
        // cut to a whole percentage: 0.256 gives 25.
        zip_register_progress_callback_with_state(
            m_zip, 0.01,
            [](zip_t *, double fraction, void *state) {
                try {
                    (*static_cast<const std::function<void(int)> *>(state))(int(fraction * 100));
                } catch (...) {
                    // Showing progress never stops the archive.
                }
            },
            nullptr, const_cast<std::function<void(int)> *>(&total));
    }
    // On failure libzip keeps the archive open, so m_zip stays set for the destructor to discard.
    // The callback is taken off first because its state points at the caller's total.
    if (zip_close(m_zip) < 0) {
        zip_register_progress_callback_with_state(m_zip, 0.01, nullptr, nullptr, nullptr);
        throw Exception(m_path + QStringLiteral(": ") + ArchiveErrorText(m_zip));
    }
    // zip_close has freed the archive; a pointer left here would make the destructor free it
    // again.
    m_zip = nullptr;
    for (const auto &file : m_files)
        zip_error_fini(&file->error);
}

ZipReader::ZipReader(const QString &path)
    : m_zip(OpenArchive(path, ZIP_RDONLY | ZIP_CHECKCONS, QString()))
{
}

ZipReader::~ZipReader()
{
    // Nothing was changed, so the archive is discarded rather than closed.
    if (m_zip)
        zip_discard(m_zip);
}

qint64 ZipReader::Count() const
{
    // Entry accepts indexes from 0 up to one less than this.
    return zip_get_num_entries(m_zip, 0);
}

ZipEntry ZipReader::Entry(qint64 index) const
{
    zip_stat_t st;
    // ZIP_FL_ENC_RAW returns the stored bytes as they are; otherwise libzip would convert the name
    // by its own guess before DecodeLegacyText sees it.
    if (zip_stat_index(m_zip, zip_uint64_t(index), ZIP_FL_ENC_RAW, &st) < 0)
        throw Exception(ArchiveErrorText(m_zip));
    ZipEntry entry;
    entry.index = index;
    // Names are bytes: UTF-8 from us and most tools, Windows-1252 from older Windows archivers.
    entry.name = DecodeLegacyText(QByteArray(st.name));
    entry.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    entry.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    entry.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Unix archivers keep the file mode in the upper 16 bits. Attributes 0xA1FF0000 shift down to
    // 0xA1FF, and masking with S_IFMT leaves 0xA000, which is S_IFLNK. Other systems use these
    // bits differently, so they are not consulted.
    if (zip_file_get_external_attributes(m_zip, zip_uint64_t(index), 0, &system, &attributes) == 0
        && system == ZIP_OPSYS_UNIX)
        entry.symlink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
    return entry;
}

std::optional<qint64> ZipReader::Locate(const QString &name) const
{
    // Compares raw bytes with the UTF-8 form of the name, and case counts. A member whose accented
    // name is stored in Windows-1252 is reached by its index instead.
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_ENC_RAW);
    if (index < 0)
        return std::nullopt;
    return qint64(index);
}

// The entry must come from this reader's Entry, since its index, size and CRC are all relied on.
// The sink receives data before the final check, so a caller has to throw away what it got when
// this throws.
void ZipReader::Stream(const ZipEntry &entry, const std::function<void(const char *, qint64)> &sink) const
{
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(entry.index), 0);
    if (!file)
        throw Exception(entry.name + QStringLiteral(": ") + ArchiveErrorText(m_zip));
    // Closes the member on every way out, including an exception thrown by the sink.
    struct Closer
    {
        zip_file_t *file;
        ~Closer() { zip_fclose(file); }
    } closer{file};

    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 total = 0;
    // This call gives zlib's starting value, 0. An empty member never enters the checksum and so
    // matches a stored CRC of 0.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            throw Exception(entry.name + QStringLiteral(": ") + ZipErrorText(zip_file_get_error(file)));
        if (n == 0)
            break;
        total += n;
        // A member that inflates past what it declares is not read to the end of the disk.
        if (total > entry.size)
            throw Exception(entry.name + QStringLiteral(": mais dados do que o declarado"));
        crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer.constData()), uInt(n));
        sink(buffer.constData(), n);
    }
    // Catches a member that ended early as well as one whose bytes differ.
    if (total != entry.size || crc != entry.crc)
        throw Exception(entry.name + QStringLiteral(": CRC ou tamanho errado"));
}

QByteArray ZipReader::ReadAll(const ZipEntry &entry, qint64 limit) const
{
    // Tested on the declared size before any memory is reserved; Stream then holds the member to
    // that size.
    if (entry.size > limit)
        throw Exception(entry.name + QStringLiteral(": demasiado grande"));
    QByteArray bytes;
    bytes.reserve(entry.size);
    Stream(entry, [&bytes](const char *data, qint64 size) { bytes.append(data, size); });
    return bytes;
}

} // namespace tolmar
