#include "errorreporter.h"

#include "ktexception.h"
#include "prompter.h"

namespace tolmar {

// Placeholders until the reports and the dialog are built: no file, a plain error box.
void TKTErrorReporter::Report(const std::exception *, const QString &) noexcept {}

void TKTErrorReporter::StartUpload() noexcept {}

void KTShowErrorDialog(const std::exception &e, const QString &text)
{
    const QString message = QString::fromUtf8(e.what());
    ShowError(text.isEmpty() ? message : text + QLatin1Char('\r') + message);
}

} // namespace tolmar
