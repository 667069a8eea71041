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

// What the program asks a new user whose data folder is not configured.
struct DataFolderQuestions
{
    // The question, Yes or Cancel: true for Yes.
    std::function<bool(const QString &)> askYesCancel;
    // The folder the user chooses for the data, starting at the one proposed; empty when cancelled.
    std::function<QString(const QString &proposed)> chooseFolder;
    // Tells the user, in Portuguese, why the program ends without a data folder.
    std::function<void(const QString &)> tell;
};

// As above, but where the configuration program is not installed (it is no part of the program
// on Linux) a Yes lets the user choose the folder: it is created owner-only and written into
// "tolmar.ini" as "datadir", and the start goes on with it. The empty answer ends the program;
// the user is then told why, unless he cancelled the question itself or the configuration
// program was started.
QString GetDataFolder(const QString &programFolder, const DataFolderQuestions &questions);

// The folder proposed to a new user: "TOLMAR" in his home folder.
QString ProposedDataFolder();
// Creates the data folder and records it as "datadir" in the program folder's "tolmar.ini" (other
// lines kept). Empty when done, else the reason in Portuguese.
QString SetUpDataFolder(const QString &programFolder, const QString &folder);

} // namespace tolmar
