#pragma once

namespace tolmar {

// The main window's SAF-T windows over the open company: the export form, the multi-document file
// of transport documents and the import of the authority's processing result.
void RegisterSaftWindows();

} // namespace tolmar
