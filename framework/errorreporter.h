#pragma once

#include <QString>

#include <exception>

namespace tolmar {

// Machine-readable records of failures for the maker: an XML report file in the logs folder beside
// the program, sent in the background to the error-report server and deleted once delivered.
class TKTErrorReporter
{
public:
    // Writes a report of the failure (or of none) with an optional comment, then starts the upload.
    // Never raises; a report that cannot be written is lost.
    static void Report(const std::exception *e, const QString &comment = QString()) noexcept;
    // Starts one uploader unless one is running.
    static void StartUpload() noexcept;
};

// Shows the error dialog for the failure modally, the optional text above its message.
void KTShowErrorDialog(const std::exception &e, const QString &text = QString());

} // namespace tolmar
