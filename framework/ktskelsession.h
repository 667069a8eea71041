#pragma once

#include <QString>

namespace tolmar {

class TKTConfig;

// The data modules' module-wide settings "sessao": in memory only, created on first use and never
// loaded from or saved to a store.
TKTConfig &SkelSession();

// The main language code. Starts as "mainlang" of the session settings, "PO" when that is empty
// (as it is unless someone writes it first); the program's start-up assigns it again.
QString &MainLang();

} // namespace tolmar
