/*
 * Reads and writes packages, single files that hold compressed members, and packs strings into
 * Base64 text. A package is a fixed-size header, the members' compressed bytes one after another,
 * and a compressed directory at the end. Writing runs CreateNew, the Add methods, then Finish,
 * which appends the directory and rewrites the header with its position. Reading runs CreateRead,
 * which calls Open to load the directory, then ExtractBytes or Extract. Both sides share the
 * directory object, where a member's values stand under its name, a backslash and a key such as
 * "offset".
 */
#include "ktpackage.h"

#include "commatext.h"
#include "ktconfig.h"
#include "ktdates.h"
#include "ktzlib.h"
#include "textcodec.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace tolmar {

// The first byte equals the number of characters after it, so the signature takes 26 bytes and
// ends just where the field at kFileSizeAt begins. A longer text would be partly overwritten by
// the header fields.
const QByteArray TKTPackage::kSignature = QByteArray(1, char(25)) + QByteArray("BRENQUISTA PACKAGE FORMAT");

namespace {

// Byte positions inside the header, little-endian: 32-bit integers, except for the 8-byte double
// at kCreatedAt. Files already written depend on them, so they cannot move.
constexpr int kFileSizeAt = 26;
constexpr int kReservedAt = 30;
constexpr int kCreatedAt = 34;
constexpr int kDirOffsetAt = 42;
constexpr int kDirLengthAt = 46;
constexpr int kDirSizeAt = 50;

qint32 ReadInt32(const QByteArray &header, int at)
{
    return qFromLittleEndian<qint32>(header.constData() + at);
}

void PutInt32(QByteArray &header, int at, qint32 value)
{
    qToLittleEndian<qint32>(value, header.data() + at);
}

void WriteAll(QIODevice &device, const QByteArray &bytes)
{
    // A short write counts as a failure too, so a full disk cannot pass unnoticed here.
    if (device.write(bytes) != bytes.size())
        throw EKTPackage(device.errorString());
}

// Deflate never does better than about 1032 to 1: a size beyond this for its compressed length is a lie.
qint64 MaxInflatedSize(qint64 compressedSize)
{
    return compressedSize * 1032 + 64;
}

// Directories list a few members: anything near this is not a package of ours.
constexpr qint64 kMaxDirectoryLength = 16 * 1024 * 1024;

// The header stores sizes and offsets in 32 bits. Finish calls this after the directory is written
// but before the header is, so an oversized package keeps its zeroed header and Open reports it as
// invalid.
qint32 ToInt32(qint64 value)
{
    if (value > std::numeric_limits<qint32>::max())
        throw EKTPackage(QStringLiteral("Package larger than 2 GB"));
    return static_cast<qint32>(value);
}

} // namespace

TKTPackage::TKTPackage()
    : m_directory(std::make_unique<TKTConfig>(QStringLiteral("ktpack")))
{
}

// Completes a package its owner did not finish. Exceptions are swallowed because one leaving a
// destructor would end the program; a caller that must know whether the package was written calls
// Finish itself.
TKTPackage::~TKTPackage()
{
    if (m_writing && !m_finished) {
        try {
            Finish();
        } catch (...) {
        }
    }
}

std::unique_ptr<TKTPackage> TKTPackage::CreateNew(const QString &fileName)
{
    return CreateNew(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                   | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
}

// The header written at the end holds zeros for now. It reserves the space, since AddBytes puts a
// member at the current end of the stream, and its file size of 0 makes Open treat the package as
// invalid until Finish fills in the real numbers.
std::unique_ptr<TKTPackage> TKTPackage::CreateNew(const QString &fileName, QFileDevice::Permissions permissions)
{
    std::unique_ptr<TKTPackage> package(new TKTPackage);
    package->m_writing = true;
    // An existing file is removed, not just truncated, because the permissions given to open take
    // effect only when the file is created.
    if (QFile::exists(fileName) && !QFile::remove(fileName))
        throw EKTPackage(QStringLiteral("Cannot create file \"%1\"").arg(fileName));
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate, permissions))
        throw EKTPackage(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file->errorString()));
    package->m_stream = std::move(file);
    package->m_created = QDateTime::currentDateTime();
    package->WriteHeader(0, 0, 0, 0);
    return package;
}

// Takes over the stream and opens it if needed. Damaged content does not show as a missing result:
// the object is returned all the same, and the caller has to look at Valid().
std::unique_ptr<TKTPackage> TKTPackage::CreateRead(std::unique_ptr<QIODevice> stream)
{
    std::unique_ptr<TKTPackage> package(new TKTPackage);
    package->m_stream = std::move(stream);
    if (!package->m_stream->isOpen())
        package->m_stream->open(QIODevice::ReadOnly);
    package->Open();
    return package;
}

// Runs once with zeros and once with the final values, with the same creation time both times. It
// leaves the stream positioned just behind the header, so whoever writes next must seek first.
void TKTPackage::WriteHeader(qint32 fileSize, qint32 dirOffset, qint32 dirLength, qint32 dirSize)
{
    QByteArray header(kHeaderSize, '\0');
    std::memcpy(header.data(), kSignature.constData(), static_cast<size_t>(kSignature.size()));
    PutInt32(header, kFileSizeAt, fileSize);
    PutInt32(header, kReservedAt, 0);
    const double created = DateTimeToDouble(m_created);
    qToLittleEndian<double>(created, header.data() + kCreatedAt);
    PutInt32(header, kDirOffsetAt, dirOffset);
    PutInt32(header, kDirLengthAt, dirLength);
    PutInt32(header, kDirSizeAt, dirSize);
    if (!m_stream->seek(0))
        throw EKTPackage(m_stream->errorString());
    WriteAll(*m_stream, header);
}

// Maps the four level choices to zlib's numbers: 0 stores without compressing, 1 is fastest, -1 is
// zlib's default and 9 compresses hardest.
int TKTPackage::ZLevel() const
{
    static const int levels[] = {0, 1, -1, 9};
    return levels[qBound(0, m_levelIndex, 3)];
}

// Out-of-range choices are clamped. The level applies to members added from now on and to the
// directory that Finish writes.
void TKTPackage::SetLevel(int levelIndex)
{
    m_levelIndex = qBound(0, levelIndex, 3);
}

void TKTPackage::AddFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EKTPackage(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    AddStream(file, path, QStringLiteral("-"));
}

// A source that can seek is read from its start, wherever it stood; a sequential one gives only
// what has not been read yet. The whole content is held in memory.
void TKTPackage::AddStream(QIODevice &source, const QString &memberName, const QString &version)
{
    if (!source.isSequential())
        source.seek(0);
    AddBytes(source.readAll(), memberName, version);
}

// Appends one member; it has to come before Finish, which writes the directory and closes the
// file.
void TKTPackage::AddBytes(const QByteArray &bytes, const QString &memberName, const QString &version)
{
    m_members << memberName;
    // The end of the stream is where the member will start, so the first one lies directly behind
    // the header.
    const qint64 offset = m_stream->size();
    m_directory->WriteString(memberName + QStringLiteral("\\version"), version);
    m_directory->WriteString(memberName + QStringLiteral("\\offset"), QString::number(offset));
    m_directory->WriteString(memberName + QStringLiteral("\\size"), QString::number(bytes.size()));
    const QByteArray compressed = ZCompress(bytes, ZLevel());
    if (!m_stream->seek(offset))
        throw EKTPackage(m_stream->errorString());
    WriteAll(*m_stream, compressed);
    // Recorded separately from "size" because a reader needs both: this one to know how many bytes
    // to read, the other to know how many should come out.
    m_directory->WriteString(memberName + QStringLiteral("\\compsize"), QString::number(compressed.size()));
}

void TKTPackage::Finish()
{
    if (!m_writing || m_finished)
        return;
    // Set before the work starts, so that after a failure the destructor does not run Finish a
    // second time.
    m_finished = true;
    m_directory->WriteString(QStringLiteral("files"), ToCommaText(m_members));
    const qint64 dirOffset = m_stream->size();
    const QByteArray text = EncodePackedText(m_directory->Items().join(QStringLiteral("\r\n")));
    const QByteArray compressed = ZCompress(text, ZLevel());
    if (!m_stream->seek(dirOffset))
        throw EKTPackage(m_stream->errorString());
    WriteAll(*m_stream, compressed);
    const qint64 fileSize = m_stream->size();
    // The header comes last on purpose. If anything before it fails, the file still carries size 0
    // and Open does not accept it. The directory length is the size before compression, the
    // directory size the one after.
    WriteHeader(ToInt32(fileSize), ToInt32(dirOffset), ToInt32(text.size()), ToInt32(compressed.size()));
    if (auto *file = qobject_cast<QFile *>(m_stream.get())) {
        // QFile buffers its writes, so an error may only surface at the flush; it is checked here
        // because close returns no result.
        if (!file->flush())
            throw EKTPackage(file->errorString());
        file->close();
    }
}

// Loads header and directory and leaves the object empty and invalid when the data is too short or
// cannot be read.
void TKTPackage::Open()
{
    m_valid = false;
    m_members.clear();
    m_directory->SetItems({});
    if (!m_stream->seek(0))
        return;
    const QByteArray header = m_stream->read(kHeaderSize);
    if (header.size() < kHeaderSize)
        return;
    const bool signatureOk = header.left(kSignature.size()) == kSignature;
    const qint64 fileSize = ReadInt32(header, kFileSizeAt);
    m_created = DoubleToDateTime(qFromLittleEndian<double>(header.constData() + kCreatedAt));
    const qint64 dirOffset = ReadInt32(header, kDirOffsetAt);
    const qint64 dirLength = ReadInt32(header, kDirLengthAt);
    const qint64 dirSize = ReadInt32(header, kDirSizeAt);
    // The stored size must match the real one, which rules out truncated, extended and unfinished
    // files. A mismatch does not stop the directory from being read below, so a package can be
    // invalid and still list its members.
    m_valid = signatureOk && fileSize == m_stream->size();

    // A directory that cannot be read makes the package invalid instead of failing the reader:
    // callers decide from Valid() and the member list what to do with a damaged file.
    try {
        CheckRange(dirOffset, dirSize, kHeaderSize);
        // Checked before inflating, so that a false length cannot ask for a huge buffer: 100
        // compressed bytes allow at most 103264.
        if (dirLength < 0 || dirLength > qMin(MaxInflatedSize(dirSize), kMaxDirectoryLength))
            throw EKTPackage(QStringLiteral("directory length out of range"));
        if (!m_stream->seek(dirOffset))
            throw EKTPackage(m_stream->errorString());
        const QString text = DecodePackedText(ZDecompress(m_stream->read(dirSize), dirLength));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        m_directory->SetItems(lines);
        const QString files = m_directory->ReadString(QStringLiteral("files"));
        m_members = files.isEmpty() ? QStringList() : FromCommaText(files);
    } catch (const std::exception &) {
        m_valid = false;
        m_directory->SetItems({});
        m_members.clear();
    }
}

// The end is tested by subtraction because offset + length could overflow with numbers from a
// damaged directory. The offset is compared with the size first, so the difference cannot be
// negative.
void TKTPackage::CheckRange(qint64 offset, qint64 length, qint64 minOffset) const
{
    if (offset < minOffset || length < 0 || offset > m_stream->size() || length > m_stream->size() - offset)
        throw EKTPackage(QStringLiteral("Package data out of range (offset %1, %2 bytes)").arg(offset).arg(length));
}

// An empty text does not parse as a number, so a blank value throws just like a negative or
// garbled one. The message quotes at most 40 characters of it.
qint64 TKTPackage::DirectoryNumber(const QString &name) const
{
    const QString text = m_directory->ReadString(name);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0)
        throw EKTPackage(QStringLiteral("Invalid package directory value %1=%2").arg(name, text.left(40)));
    return value;
}

bool TKTPackage::HasMember(const QString &memberName) const
{
    return m_members.contains(memberName);
}

QString TKTPackage::PackageType() const
{
    return m_directory->ReadString(QStringLiteral("packagetype"));
}

// An unknown name gives an empty array, the same as a member of size 0, so use HasMember to tell
// them apart. A name that is in the member list but has no usable numbers throws instead.
QByteArray TKTPackage::ExtractBytes(const QString &memberName) const
{
    const QString key = memberName + QLatin1Char('\\');
    // Readers check the member list first: a name the directory does not hold reads as nothing.
    if (!HasMember(memberName) && m_directory->ReadString(key + QStringLiteral("offset")).isEmpty())
        return {};
    const qint64 offset = DirectoryNumber(key + QStringLiteral("offset"));
    const qint64 size = DirectoryNumber(key + QStringLiteral("size"));
    const qint64 compsize = DirectoryNumber(key + QStringLiteral("compsize"));
    CheckRange(offset, compsize, 0);
    // CheckRange has already limited compsize to the stream's size, so the multiplication inside
    // MaxInflatedSize stays far from overflow.
    if (size > MaxInflatedSize(compsize))
        throw EKTPackage(QStringLiteral("Member \"%1\" cannot inflate to %2 bytes").arg(memberName).arg(size));
    if (!m_stream->seek(offset))
        throw EKTPackage(m_stream->errorString());
    return ZDecompress(m_stream->read(compsize), size);
}

// All checks and the inflating are done before the first byte is written, so a damaged member
// leaves the target untouched. An unknown member writes nothing and raises no error.
void TKTPackage::Extract(const QString &memberName, QIODevice &target) const
{
    const QByteArray bytes = ExtractBytes(memberName);
    if (target.write(bytes) != bytes.size())
        throw EKTPackage(target.errorString());
}

// ---- packed strings ------------------------------------------------------------------------

namespace {

// A character's position is its six-bit value; Base64Value computes the reverse and must agree
// with it.
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(QChar c)
{
    const ushort u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return -1;
}

} // namespace

QString MimeBase64Encode(const QByteArray &bytes)
{
    QString out;
    // Four characters per three bytes, plus a CR LF for each 57 bytes, which fill a line of 76
    // characters.
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 57 * 2 + 4);
    int lineLength = 0;
    const auto put = [&](char c) {
        // The break is written only when another character follows, so the text never ends with
        // one: 57 bytes give a single line, 58 bytes a second line of four characters.
        if (lineLength == 76) {
            out += QLatin1String("\r\n");
            lineLength = 0;
        }
        out += QLatin1Char(c);
        ++lineLength;
    };
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; i += 3) {
        const unsigned b0 = data[i];
        // Bytes past the end count as zero and their characters become "=". The single byte 65
        // gives the values 16 and 16, hence "QQ==".
        const unsigned b1 = i + 1 < n ? data[i + 1] : 0;
        const unsigned b2 = i + 2 < n ? data[i + 2] : 0;
        put(kBase64Alphabet[b0 >> 2]);
        put(kBase64Alphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        put(i + 1 < n ? kBase64Alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=');
        put(i + 2 < n ? kBase64Alphabet[b2 & 0x3F] : '=');
    }
    return out;
}

QByteArray MimeBase64Decode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        const int v = Base64Value(c);
        if (v < 0)
            continue; // line breaks, padding and junk are skipped
        // Bits collect until a byte is full, with no more than 12 waiting, so older ones may fall
        // off the top. "QQ==" makes 1040 in 12 bits; shifted right by 4 that is 65, and the 4 bits
        // left over are dropped.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

namespace {

// Builds "ERR:<class>:<message>"; exceptions from outside the program get the fixed class
// "Exception".
QString ErrText(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return QStringLiteral("ERR:") + own->className() + QLatin1Char(':') + own->message();
    return QStringLiteral("ERR:Exception:") + QString::fromUtf8(e.what());
}

} // namespace

// Encodes, compresses at the fastest level, then writes Base64. It reports failure in the returned
// string instead of throwing; since ":" is not a Base64 character, an error cannot be mistaken for
// packed text.
QString KTPackString(const QString &text)
{
    try {
        return MimeBase64Encode(ZCompress(EncodePackedText(text), 1));
    } catch (const std::exception &e) {
        return ErrText(e);
    } catch (...) {
        return QStringLiteral("ERR:Exception:unknown failure");
    }
}

// Undoes the three steps of KTPackString in reverse order. The packed text carries no length, so
// unlike package members it is inflated without an expected size. Errors come back as "ERR:" text,
// not as exceptions.
QString KTUnpackString(const QString &packed)
{
    try {
        return DecodePackedText(ZDecompress(MimeBase64Decode(packed)));
    } catch (const std::exception &e) {
        return ErrText(e);
    } catch (...) {
        return QStringLiteral("ERR:Exception:unknown failure");
    }
}

} // namespace tolmar
