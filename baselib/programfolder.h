#pragma once

#include <QString>

namespace tolmar {

// The program folder: where "next to the program" files live (logs, tolmar.ini, installation.ini,
// marker files). It is the executable's folder unless set otherwise (tests point it at a sandbox).
// Always returned without a trailing separator.
QString ProgramFolder();
void SetProgramFolder(const QString &folder);

// The executable's file name as the program is known by ("tolmar", "pelvane"). Tests may set it.
QString ExeFileName();
void SetExeFileName(const QString &name);

} // namespace tolmar
