#pragma once

#include "ktexception.h"
#include "ktobject.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QIODevice>
#include <QStringList>

#include <memory>

namespace tolmar {

class TKTConfig;

TOLMAR_DECLARE_EXCEPTION(EKTPackage, Exception)

// The package file (".ktz"): a 54-byte header, each member as one zlib stream, and a zlib-compressed
// directory of "name=value" lines at the end. Rotated logs and the localisation table are packages.
// Packages are an encoding, not a protection: nothing secret relies on them.
class TKTPackage : public KTObject
{
public:
    static constexpr int kHeaderSize = 54;
    static const QByteArray kSignature; // the length byte 25 and "BRENQUISTA PACKAGE FORMAT"

    // Writing: deletes a file of that name, creates it (with the given permissions, less the umask)
    // and writes a provisional header.
    static std::unique_ptr<TKTPackage> CreateNew(const QString &fileName);
    static std::unique_ptr<TKTPackage> CreateNew(const QString &fileName, QFileDevice::Permissions permissions);
    // Reading: takes the stream (owned from then on) and opens it. Never refuses a bad header:
    // readers that care check Valid() or PackageType(). A directory that lies about its place or
    // length, or inflates to more or less than the header records, leaves it invalid and empty.
    static std::unique_ptr<TKTPackage> CreateRead(std::unique_ptr<QIODevice> stream);

    // Writing mode: completes the directory and the header unless Finish() already did; errors are
    // swallowed here, so writers that must know call Finish().
    ~TKTPackage() override;
    TKTPackage(const TKTPackage &) = delete;
    TKTPackage &operator=(const TKTPackage &) = delete;

    QString className() const override { return QStringLiteral("TKTPackage"); }

    // Level index 0..3: zlib levels 0, 1, the library default and 9.
    void SetLevel(int levelIndex);
    // Adds a file under the name the caller passed (its path). Files carry no version here: "-".
    void AddFile(const QString &path);
    void AddStream(QIODevice &source, const QString &memberName, const QString &version);
    void AddBytes(const QByteArray &bytes, const QString &memberName, const QString &version);
    // Writes the directory and the final header. Raises the stream's error.
    void Finish();

    bool Valid() const { return m_valid; }
    QStringList Members() const { return m_members; }
    bool HasMember(const QString &memberName) const;
    QString PackageType() const;
    // The directory store ("ktpack"): writers may add their own values (the package type).
    TKTConfig &Directory() { return *m_directory; }
    const TKTConfig &Directory() const { return *m_directory; }
    QDateTime Created() const { return m_created; }

    // A member's bytes. Directory values that are not whole numbers, or that point outside the file
    // or promise more than the member's stream can hold, raise EKTPackage before anything is read;
    // a damaged stream raises EZDecompressionError. A name the directory lacks reads as nothing.
    void Extract(const QString &memberName, QIODevice &target) const;
    QByteArray ExtractBytes(const QString &memberName) const;

private:
    TKTPackage();
    void Open();
    // Raises EKTPackage unless [offset, offset + length) lies inside the stream, at or after minOffset.
    void CheckRange(qint64 offset, qint64 length, qint64 minOffset) const;
    // A directory value that must be a whole number >= 0; raises EKTPackage otherwise.
    qint64 DirectoryNumber(const QString &name) const;
    void WriteHeader(qint32 fileSize, qint32 dirOffset, qint32 dirLength, qint32 dirSize);
    int ZLevel() const;

    std::unique_ptr<QIODevice> m_stream;
    std::unique_ptr<TKTConfig> m_directory;
    QStringList m_members;
    QDateTime m_created;
    int m_levelIndex = 3;
    bool m_writing = false;
    bool m_finished = false;
    bool m_valid = false;
};

// A text as the printable MIME Base64 of its zlib stream (level 1), lines of 76 characters with
// CR LF between them. The text is Windows-1252 when it fits, else UTF-8 behind its byte-order mark. Never raises: a failure gives "ERR:" + its class + ":" + its message.
QString KTPackString(const QString &text);
// The inverse; characters outside the Base64 alphabet are skipped. Failures as above.
QString KTUnpackString(const QString &packed);

// MIME Base64 as those texts use it.
QString MimeBase64Encode(const QByteArray &bytes);
QByteArray MimeBase64Decode(const QString &text);

} // namespace tolmar
