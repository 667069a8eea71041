#include "ptstgstorage.h"

#include <QFileInfo>
#include <QSet>
#include <QtEndian>

namespace tolmar {

namespace {

constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr int kHeaderSize = 512;
constexpr int kDirEntrySize = 128;
constexpr int kHeaderDifatEntries = 109;
constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint8 kRootStorage = 5;

quint16 U16(const QByteArray &data, int at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 U32(const QByteArray &data, int at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

quint64 U64(const QByteArray &data, int at)
{
    return qFromLittleEndian<quint64>(data.constData() + at);
}

// A FILETIME (100 ns steps since 1601, UTC) in local time; invalid when zero.
QDateTime FromFileTime(quint64 fileTime)
{
    constexpr qint64 kFrom1601To1970Ms = 11644473600000LL;
    if (fileTime == 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(fileTime / 10000) - kFrom1601To1970Ms, Qt::UTC).toLocalTime();
}

QString MessageTemplate(quint32 code)
{
    switch (code) {
    case TPTStgStorage::kFileNotFound:
        return QStringLiteral("%1 could not be found.");
    case TPTStgStorage::kAccessDenied:
        return QStringLiteral("Access to %1 was denied.");
    case TPTStgStorage::kInvalidHeader:
        return QStringLiteral("The file %1 is not a valid compound file.");
    case TPTStgStorage::kInvalidName:
        return QStringLiteral("%1 is an invalid name.");
    case TPTStgStorage::kDocFileCorrupt:
        return QStringLiteral("The compound file %1 is corrupt.");
    default:
        return {};
    }
}

} // namespace

QString TPTStgStorage::FormatError(quint32 code, const QString &fileName)
{
    const QString text = MessageTemplate(code);
    if (text.isEmpty())
        return QStringLiteral("Exception");
    return QStringLiteral("STG: ") + QString(text).replace(QStringLiteral("%1"), QLatin1Char('"') + fileName + QLatin1Char('"'));
}

TPTStgStorage::TPTStgStorage(const QString &fileName) : m_fileName(fileName), m_file(fileName)
{
    if (fileName.isEmpty())
        Fail(kInvalidName);
    if (!QFileInfo::exists(fileName))
        Fail(kFileNotFound);
    if (!m_file.open(QIODevice::ReadOnly))
        Fail(kAccessDenied);
    ReadHeader();
}

TPTStgStorage::~TPTStgStorage() = default;

void TPTStgStorage::Fail(quint32 code) const
{
    throw EPTStgException(FormatError(code, m_fileName), code);
}

void TPTStgStorage::ReadHeader()
{
    const QByteArray header = m_file.read(kHeaderSize);
    if (header.size() < kHeaderSize || !header.startsWith(QByteArray(kSignature, 8)) || U16(header, 0x1C) != 0xFFFE)
        Fail(kInvalidHeader);
    const quint16 major = U16(header, 0x1A);
    m_sectorShift = U16(header, 0x1E);
    if (!((major == 3 && m_sectorShift == 9) || (major == 4 && m_sectorShift == 12)))
        Fail(kInvalidHeader);
    m_fatSectors = U32(header, 0x2C);
    m_firstDirSector = U32(header, 0x30);
    m_firstDifatSector = U32(header, 0x44);
    m_difatSectors = U32(header, 0x48);
    for (int i = 0; i < kHeaderDifatEntries; ++i)
        m_headerDifat.append(U32(header, 0x4C + 4 * i));
}

QByteArray TPTStgStorage::ReadSector(quint32 sector)
{
    const qint64 size = qint64(1) << m_sectorShift;
    if (sector > kMaxRegularSector || !m_file.seek((qint64(sector) + 1) * size))
        Fail(kDocFileCorrupt);
    QByteArray data = m_file.read(size);
    // Some writers leave the file's last sector short: what is missing reads as zeros.
    if (data.isEmpty())
        Fail(kDocFileCorrupt);
    if (data.size() < size)
        data.append(QByteArray(size - data.size(), 0));
    return data;
}

QList<quint32> TPTStgStorage::ReadFat()
{
    const quint32 entriesPerSector = (quint32(1) << m_sectorShift) / 4;
    const qint64 sectorsInFile = m_file.size() >> m_sectorShift;
    if (m_fatSectors > sectorsInFile)
        Fail(kDocFileCorrupt);

    // The FAT's own sectors: the header holds the first 109, a chain of DIFAT sectors the rest.
    QList<quint32> fatSectors;
    for (quint32 s : std::as_const(m_headerDifat))
        if (s < kMaxRegularSector && quint32(fatSectors.size()) < m_fatSectors)
            fatSectors.append(s);
    // The DIFAT chain is walked like any other: a sector seen twice is a damaged file, not a reason
    // to go round for ever (the count in the header is the file's word and may be anything).
    QSet<quint32> seen;
    quint32 difat = m_firstDifatSector;
    for (quint32 i = 0; i < m_difatSectors && difat < kMaxRegularSector; ++i) {
        if (seen.contains(difat))
            Fail(kDocFileCorrupt);
        seen.insert(difat);
        const QByteArray data = ReadSector(difat);
        for (quint32 e = 0; e + 1 < entriesPerSector && quint32(fatSectors.size()) < m_fatSectors; ++e) {
            const quint32 s = U32(data, int(4 * e));
            if (s < kMaxRegularSector)
                fatSectors.append(s);
        }
        difat = U32(data, int(4 * (entriesPerSector - 1)));
    }
    if (quint32(fatSectors.size()) != m_fatSectors)
        Fail(kDocFileCorrupt);

    QList<quint32> fat;
    fat.reserve(qsizetype(fatSectors.size()) * entriesPerSector);
    for (quint32 s : std::as_const(fatSectors)) {
        const QByteArray data = ReadSector(s);
        for (quint32 e = 0; e < entriesPerSector; ++e)
            fat.append(U32(data, int(4 * e)));
    }
    return fat;
}

const TPTStgInfo &TPTStgStorage::Info()
{
    if (m_info)
        return *m_info;

    // The directory chain must be whole (no loop, no sector outside the table) for the file to
    // count as a compound file, even though only its first entry, the root, is read.
    const QList<quint32> fat = ReadFat();
    QSet<quint32> seen;
    for (quint32 s = m_firstDirSector; s != kEndOfChain; s = fat.at(s)) {
        if (s >= quint32(fat.size()) || seen.contains(s))
            Fail(kDocFileCorrupt);
        seen.insert(s);
    }
    if (seen.isEmpty())
        Fail(kDocFileCorrupt);

    const QByteArray root = ReadSector(m_firstDirSector).left(kDirEntrySize);
    const int nameBytes = U16(root, 0x40);
    if (root.at(0x42) != char(kRootStorage) || nameBytes > 64 || nameBytes % 2 != 0)
        Fail(kDocFileCorrupt);

    TPTStgInfo info;
    info.m_name = m_fileName;
    info.m_created = FromFileTime(U64(root, 0x64));
    info.m_modified = FromFileTime(U64(root, 0x6C));
    // Most writers leave the root's times at zero: the file's own time stands in for them.
    if (!info.m_modified.isValid())
        info.m_modified = QFileInfo(m_file).lastModified();
    info.m_size = m_sectorShift == 9 ? U32(root, 0x78) : U64(root, 0x78);
    m_info = info;
    return *m_info;
}

} // namespace tolmar
