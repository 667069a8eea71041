#pragma once

#include "ktexception.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <optional>

namespace tolmar {

// A compound file that could not be opened or read: the message and the error code of the
// storage layer.
class EPTStgException : public Exception
{
public:
    EPTStgException(const QString &message, quint32 code) : Exception(message), m_code(code) {}
    QString className() const override { return QStringLiteral("EPTStgException"); }
    quint32 Code() const { return m_code; }

private:
    quint32 m_code;
};

// The statistics of a compound file's root storage.
class TPTStgInfo
{
public:
    // The name the storage was opened by (the file's path), as the desktop's storage layer reports
    // for a root storage; the root entry's own name is always "Root Entry".
    QString GetName() const { return m_name; }
    // The root entry's modification time when it holds one, else the file's; in local time.
    QDateTime GetModified() const { return m_modified; }
    QDateTime GetCreated() const { return m_created; }
    // The size of the root's mini stream in bytes.
    quint64 GetSize() const { return m_size; }

private:
    friend class TPTStgStorage;
    QString m_name;
    QDateTime m_modified;
    QDateTime m_created;
    quint64 m_size = 0;
};

// A read-only reader of compound files (the container of the old word-processor documents): it
// checks the header, reads the allocation table and walks the directory chain to the root entry.
// The file is opened for reading only and never locked, so a document the user has open in
// another program is read without harm to it.
class TPTStgStorage
{
public:
    // Error codes of the storage layer that this reader raises.
    static constexpr quint32 kFileNotFound = 0x80030002;
    static constexpr quint32 kAccessDenied = 0x80030005;
    static constexpr quint32 kInvalidHeader = 0x800300FB;
    static constexpr quint32 kInvalidName = 0x800300FC;
    static constexpr quint32 kDocFileCorrupt = 0x80030109;

    // Opens the file and checks that it is a compound file; EPTStgException when it is missing,
    // unreadable or not a compound file (an empty name opens nothing and fails).
    explicit TPTStgStorage(const QString &fileName);
    ~TPTStgStorage();
    TPTStgStorage(const TPTStgStorage &) = delete;
    TPTStgStorage &operator=(const TPTStgStorage &) = delete;

    // The root storage's statistics, read on first use and kept.
    const TPTStgInfo &Info();

    // "STG: " + the message template with "%1" replaced by the file name in double quotes.
    static QString FormatError(quint32 code, const QString &fileName);

private:
    [[noreturn]] void Fail(quint32 code) const;
    QByteArray ReadSector(quint32 sector);
    void ReadHeader();
    QList<quint32> ReadFat();

    QString m_fileName;
    QFile m_file;
    quint32 m_sectorShift = 9;
    quint32 m_firstDirSector = 0;
    quint32 m_firstDifatSector = 0;
    quint32 m_difatSectors = 0;
    quint32 m_fatSectors = 0;
    QList<quint32> m_headerDifat;
    std::optional<TPTStgInfo> m_info;
};

} // namespace tolmar
