#pragma once

namespace tolmar {

class CompanySession;

// Gives a company session the windows of the documents module: the balance recalculation's
// progress window and the unpaid-invoices picker, the validation window and the confirmation of
// a posting, and the document editor. The program calls it once the session is open; without it
// the session stays headless.
void RegisterDocumentWindows(CompanySession &session);

} // namespace tolmar
