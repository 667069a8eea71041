/*
 * Finds the folder that holds the program's data by reading tolmar.ini afresh on each call, and
 * asks the user when none is set. ConfiguredFolder supplies the answer to both GetDataFolder
 * forms; the form that takes DataFolderQuestions can go on to SetUpDataFolder, which writes the
 * datadir line that ConfiguredFolder reads at the next start. An empty result means there is no
 * folder to work with yet.
 */
#include "datafolder.h"

#include "ktfiles.h"
#include "safefiles.h"
#include "textcodec.h"

#include <QDir>
#include <QFileInfo>

namespace tolmar {

const QString kNoDataFolderQuestion = QStringLiteral("Não está definida a localização da base de dados.\rDeseja definir agora?");

namespace {

QString IniPath(const QString &programFolder)
{
    return programFolder + QStringLiteral("/tolmar.ini");
}

QString ConfiguredFolder(const QString &programFolder)
{
    QStringList lines;
    if (!ReadTextLines(IniPath(programFolder), lines))
        return QString();
    // Pocket mode is looked at first, so it wins over a datadir line in the same file; a value
    // other than "true" falls through to datadir.
    if (IniValue(lines, QStringLiteral("pocketmode")) == QLatin1String("true"))
        return programFolder + QStringLiteral("/tolmardata");
    return IniValue(lines, QStringLiteral("datadir"));
}

// Starts the configuration program when it is installed; false when it is not.
bool StartDorvask(const QString &programFolder)
{
    const QString dorvask = programFolder + QStringLiteral("/dorvask");
    if (!QFileInfo(dorvask).isExecutable())
        return false;
    ShellOpen(dorvask, QString());
    return true;
}

} // namespace

QString GetDataFolder(const QString &programFolder, const std::function<bool(const QString &)> &askYesCancel)
{
    const QString folder = ConfiguredFolder(programFolder);
    if (folder.isEmpty() && askYesCancel && askYesCancel(kNoDataFolderQuestion))
        StartDorvask(programFolder);
    return folder;
}

QString GetDataFolder(const QString &programFolder, const DataFolderQuestions &questions)
{
    const QString configured = ConfiguredFolder(programFolder);
    if (!configured.isEmpty())
        return configured;
    if (!questions.askYesCancel || !questions.askYesCancel(kNoDataFolderQuestion))
        return QString();
    // Once the configuration program has been started, setting the folder is left to it, so no
    // folder is chosen here as well.
    if (StartDorvask(programFolder))
        return QString();
    const auto tell = [&questions](const QString &text) {
        if (questions.tell)
            questions.tell(text);
    };
    const QString chosen = questions.chooseFolder ? questions.chooseFolder(ProposedDataFolder()).trimmed() : QString();
    if (chosen.isEmpty()) {
        tell(QStringLiteral("Não foi escolhida a pasta da base de dados.\rO programa vai terminar; "
                            "inicie-o de novo para a escolher."));
        return QString();
    }
    if (const QString problem = SetUpDataFolder(programFolder, chosen); !problem.isEmpty()) {
        tell(problem);
        return QString();
    }
    return QDir::cleanPath(chosen);
}

QString ProposedDataFolder()
{
    return QDir::homePath() + QStringLiteral("/TOLMAR");
}

QString SetUpDataFolder(const QString &programFolder, const QString &folder)
{
    // Cleaning comes first so that the check, the folder and the datadir line use one form:
    // "/home/x/dados/" becomes "/home/x/dados".
    const QString clean = QDir::cleanPath(folder);
    QString error;
    if (!QDir::isAbsolutePath(clean))
        return QStringLiteral("A pasta da base de dados tem de ser indicada por inteiro (\"") + folder
            + QStringLiteral("\").");
    // The folder is made before tolmar.ini is touched, so a folder that cannot be created is never
    // recorded.
    if (!MakeOwnerOnlyFolder(clean, &error))
        return QStringLiteral("Não foi possível criar a pasta da base de dados \"") + clean + QStringLiteral("\":\r")
            + error;
    // The other lines of an existing file stay; "datadir" takes the folder.
    QStringList lines;
    ReadTextLines(IniPath(programFolder), lines);
    QStringList kept;
    for (const QString &line : std::as_const(lines)) {
        // A line without an equals sign is compared whole. Dropping each datadir line, whatever
        // its letter case, leaves just the one added below.
        const QString name = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (!line.trimmed().isEmpty() && name.compare(QLatin1String("datadir"), Qt::CaseInsensitive) != 0)
            kept << line;
    }
    kept << QStringLiteral("datadir=") + clean;
    if (!ReplaceFileDurably(IniPath(programFolder), (kept.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(),
                            &error))
        return QStringLiteral("Não foi possível gravar a localização da base de dados em \"") + IniPath(programFolder)
            + QStringLiteral("\":\r") + error;
    return QString();
}

} // namespace tolmar
