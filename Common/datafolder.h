#pragma once

#include <QString>
#include <functional>

namespace tolmar {

// The question asked when no data folder is configured.
extern const QString kNoDataFolderQuestion;

// Finds the data folder from "tolmar.ini" in the program folder: "pocketmode" = "true" gives the
// program folder's "tolmardata"; otherwise "datadir". With no file or an empty result the user is
// asked whether to configure it now (askYesCancel answers true for Yes) and, on Yes, the
// configuration program "dorvask" next to the program is started without waiting. The answer is
// the folder found before the question, so an unconfigured program ends; the user starts it again
// after configuring.
QString GetDataFolder(const QString &programFolder, const std::function<bool(const QString &)> &askYesCancel);

} // namespace tolmar
