#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct zip;

namespace tolmar {

// Reports the progress of one member: its name and how much of it is done (0 to 100).
using MemberProgress = std::function<void(const QString &member, int percent)>;

// Writes a ZIP archive (deflate, UTF-8 names). Files are read only when the archive is closed, a
// buffer at a time, so a member of any size never sits in memory whole.
class ZipWriter
{
public:
    // Creates the archive, replacing a file of that name (owner-only). The archive is written
    // straight into that file, never into a temporary file of libzip's beside it, so the file a
    // killed program leaves is the one its writer noted. Throws with libzip's text.
    explicit ZipWriter(const QString &path);
    ~ZipWriter(); // an archive not closed is discarded
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    void AddBuffer(const QString &name, const QByteArray &bytes);
    void AddFile(const QString &name, const QString &path);
    // Writes everything; the progress hears of each file member as it is read, the total of the
    // whole archive's percentage.
    void Close(const MemberProgress &progress, const std::function<void(int percent)> &total = {});

    struct FileSource;
    struct ArchiveSink;

private:
    void Add(const QString &name, void *source);

    QString m_path;
    std::unique_ptr<ArchiveSink> m_sink; // outlives m_zip, which the destructor frees first
    zip *m_zip = nullptr;
    std::vector<QByteArray> m_buffers; // kept alive until the archive is written
    std::vector<std::unique_ptr<FileSource>> m_files;
};

// One member of an archive as its central directory describes it.
struct ZipEntry
{
    qint64 index = 0;
    QString name;       // as stored, decoded (UTF-8 when valid, else Windows-1252)
    qint64 size = 0;
    quint32 crc = 0;
    bool symlink = false;
    bool encrypted = false;
};

// Reads a ZIP archive checked for consistency when opened.
class ZipReader
{
public:
    // Throws with libzip's text when the file is missing or not a consistent ZIP archive.
    explicit ZipReader(const QString &path);
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    qint64 Count() const;
    ZipEntry Entry(qint64 index) const;
    // The member stored under exactly this name.
    std::optional<qint64> Locate(const QString &name) const;
    // Hands the member's bytes to the sink a buffer at a time, then checks its length and CRC-32;
    // throws on a read error, a member longer than declared or a CRC mismatch.
    void Stream(const ZipEntry &entry, const std::function<void(const char *data, qint64 size)> &sink) const;
    // The whole member, when it declares no more than the limit (else throws).
    QByteArray ReadAll(const ZipEntry &entry, qint64 limit) const;

private:
    zip *m_zip = nullptr;
};

} // namespace tolmar
