#pragma once

#include "facvalid.h"

#include <QString>
#include <QStringList>

namespace tolmar {

class TD;
class TDataSet;

// How posting and cancelling ask: the validation of a document in a mode ("lancar",
// "anular") and the confirmation of a posting. The program registers its windows; without them
// the headless default below is used, and unattended or test callers inject their own.
class TFACPostingDialogs
{
public:
    virtual ~TFACPostingDialogs() = default;
    // True when the checks of the mode passed on the document; when false, the failure has been
    // reported (the application's error handler, unless the dialogs report otherwise).
    virtual bool Validate(TD &td, const FacValidationDoc &doc, const QString &mode) = 0;
    // True when the user confirms posting the document the cursor holds with this number ("Sim").
    virtual bool ConfirmPost(TD &td, const TDataSet &doc, int number, bool cashVat) = 0;
    // False when the confirmation shows nobody the document's summary: posting then need not
    // store the client's snapshot on its own before asking.
    virtual bool ShowsSummary() const { return true; }
};

// No window: the checks run in place and a failure goes to the application's error handler; the
// confirmation is the prompter's question, the summary as plain text.
class HeadlessPostingDialogs : public TFACPostingDialogs
{
public:
    bool Validate(TD &td, const FacValidationDoc &doc, const QString &mode) override;
    bool ConfirmPost(TD &td, const TDataSet &doc, int number, bool cashVat) override;
};

// Work nobody watches (an integration run, a benchmark): a failed check raises its message to the
// caller and every posting is confirmed.
class UnattendedPostingDialogs : public TFACPostingDialogs
{
public:
    bool Validate(TD &td, const FacValidationDoc &doc, const QString &mode) override;
    bool ConfirmPost(TD &, const TDataSet &, int, bool) override { return true; }
    bool ShowsSummary() const override { return false; }
};

// The summary lines of the confirmation without their markup, one text per line.
QStringList ConfirmPlainLines(TD &td, const TDataSet &doc, int number, bool cashVat);

} // namespace tolmar
