#include "ktzlib.h"

#include <zlib.h>

namespace tolmar {

namespace {

QString ZMessage(int code, const z_stream &zs)
{
    return QString::fromLatin1(zs.msg ? zs.msg : zError(code));
}

} // namespace

QByteArray ZCompress(const QByteArray &bytes, int level)
{
    z_stream zs{};
    int rc = deflateInit(&zs, level);
    if (rc != Z_OK)
        throw EZCompressionError(ZMessage(rc, zs));
    QByteArray out;
    out.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(bytes.size()))));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    rc = deflate(&zs, Z_FINISH);
    const QString message = ZMessage(rc, zs);
    const uLong produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw EZCompressionError(message);
    out.resize(static_cast<qsizetype>(produced));
    return out;
}

QByteArray ZDecompress(const QByteArray &stream, qint64 expectedSize)
{
    z_stream zs{};
    int rc = inflateInit(&zs);
    if (rc != Z_OK)
        throw EZDecompressionError(ZMessage(rc, zs));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    zs.avail_in = static_cast<uInt>(stream.size());
    // The output grows with what the stream really produces, never with what a caller was told to
    // expect: a lying size costs nothing until the data is there. With an expected size one byte
    // more is asked for, so a stream that holds more than announced is caught without inflating it.
    const qint64 limit = expectedSize >= 0 ? expectedSize + 1 : -1;
    QByteArray out;
    const qsizetype chunk = 64 * 1024;
    rc = Z_OK;
    while (rc != Z_STREAM_END && (limit < 0 || out.size() < limit)) {
        const qsizetype room = limit >= 0 ? qMin<qint64>(chunk, limit - out.size()) : chunk;
        const qsizetype before = out.size();
        out.resize(before + room);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        zs.avail_out = static_cast<uInt>(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(before + room - static_cast<qsizetype>(zs.avail_out));
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // Out of input before the stream ended is damage too.
            const QString message = rc == Z_BUF_ERROR ? QString::fromLatin1(zError(Z_BUF_ERROR)) : ZMessage(rc, zs);
            inflateEnd(&zs);
            throw EZDecompressionError(message);
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || (expectedSize >= 0 && out.size() != expectedSize))
        throw EZDecompressionError(QString::fromLatin1(zError(Z_DATA_ERROR)));
    return out;
}

} // namespace tolmar
