/*
 * Answers the validation and confirmation steps of posting without the document windows. The
 * headless variant reports a failed check and answers false, and asks its question as plain text;
 * the unattended one lets the exception reach its caller.
 */
#include "postingdialogs.h"

#include "empresa.h"
#include "facvalid.h"
#include "okfactura.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "td.h"

#include <QTextDocumentFragment>

namespace tolmar {

bool HeadlessPostingDialogs::Validate(TD &td, const FacValidationDoc &doc, const QString &mode)
{
    try {
        ValidateDocument(td.Company().Database(), doc, mode);
        return true;
    } catch (const std::exception &e) {
        HandleApplicationError(e);
        return false;
    }
}

bool HeadlessPostingDialogs::ConfirmPost(TD &td, const TDataSet &doc, int number, bool cashVat)
{
    return AskYesNo(ConfirmPlainLines(td, doc, number, cashVat).join(QLatin1Char('\r')));
}

bool UnattendedPostingDialogs::Validate(TD &td, const FacValidationDoc &doc, const QString &mode)
{
    // Not caught here, so the caller learns the reason; false is never answered.
    ValidateDocument(td.Company().Database(), doc, mode);
    return true;
}

QStringList ConfirmPlainLines(TD &td, const TDataSet &doc, int number, bool cashVat)
{
    QStringList lines;
    for (const QString &html : BuildConfirmHtmlLines(ConfirmSummaryOf(td, doc, number, cashVat))) {
        // Each entry is converted by itself, and those holding only tags, such as the closing of
        // the table, come out empty and are dropped.
        const QString text = QTextDocumentFragment::fromHtml(html).toPlainText().trimmed();
        if (!text.isEmpty())
            lines << text;
    }
    return lines;
}

} // namespace tolmar
