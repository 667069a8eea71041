#include "datafolder.h"

#include "ktfiles.h"
#include "textcodec.h"

#include <QFileInfo>

namespace tolmar {

const QString kNoDataFolderQuestion = QStringLiteral("Não está definida a localização da base de dados.\rDeseja definir agora?");

QString GetDataFolder(const QString &programFolder, const std::function<bool(const QString &)> &askYesCancel)
{
    QString folder;
    QStringList lines;
    if (ReadTextLines(programFolder + QStringLiteral("/tolmar.ini"), lines)) {
        if (IniValue(lines, QStringLiteral("pocketmode")) == QLatin1String("true"))
            folder = programFolder + QStringLiteral("/tolmardata");
        else
            folder = IniValue(lines, QStringLiteral("datadir"));
    }
    if (folder.isEmpty() && askYesCancel && askYesCancel(kNoDataFolderQuestion)) {
        const QString dorvask = programFolder + QStringLiteral("/dorvask");
        if (QFileInfo(dorvask).isExecutable())
            ShellOpen(dorvask, QString());
    }
    return folder;
}

} // namespace tolmar
