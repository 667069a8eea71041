#pragma once

namespace tolmar {

// Registers the administration windows the start form opens (users, password, company record).
void RegisterAdministrationWindows();

} // namespace tolmar
