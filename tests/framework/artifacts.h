#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace tolmar::test {

// Where tests keep the pictures of what they rendered, for people to look at: the build folder's
// artifacts/ (the test programs run from its bin/).
inline QString ArtifactPath(const QString &fileName)
{
    const QString folder = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../artifacts"));
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}

} // namespace tolmar::test
