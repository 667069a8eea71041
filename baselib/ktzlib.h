#pragma once

#include "ktexception.h"

#include <QByteArray>

namespace tolmar {

TOLMAR_DECLARE_EXCEPTION(EZLibError, Exception)
TOLMAR_DECLARE_EXCEPTION(EZCompressionError, EZLibError)
TOLMAR_DECLARE_EXCEPTION(EZDecompressionError, EZLibError)

// One zlib stream (with its header and checksum) of the bytes at the given zlib level (0-9, or -1
// for the library's default).
QByteArray ZCompress(const QByteArray &bytes, int level);

// Inflates one zlib stream. With expectedSize >= 0 the stream must inflate to exactly that many
// bytes, and no more than one byte beyond them is ever inflated; with -1 the whole stream is
// inflated. Damaged data, or a stream longer or shorter than expected, raises EZDecompressionError.
QByteArray ZDecompress(const QByteArray &stream, qint64 expectedSize = -1);

} // namespace tolmar
