#pragma once

namespace tolmar {

// The main window's "SAF-T PT 1.04 Portaria 302/2016": the export form over the open company.
void RegisterSaftWindows();

} // namespace tolmar
