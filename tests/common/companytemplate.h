#pragma once
// Companies made by every schema step are slow to build and always the same: a company is built
// once, with the control database that lists it, and each test gets a copy of those files in its
// own data folder. The built files are kept beside the test program, so the separate processes
// ctest runs share them; a new build of the program (its schema is linked in) builds them again.

#include "econtrol.h"
#include "ktfiles.h"
#include "sandbox.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <gtest/gtest.h>

namespace tolmar::test {

// The data folder dataFolder (control database and company folder) holding the company as
// TEControl::CreateCompany makes it with these arguments; answers its code. The installation must
// hold the first administrator's password, as for CreateCompany itself.
inline QString CopyTemplateCompany(const QString &dataFolder, const QString &name, const QString &profile,
                                   const QString &code, const QString &nif)
{
    // What decides the files: the build of the program (schemas, code), the installation and the
    // arguments. The files of older builds go when a new build makes its first company.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString programTemplates = program.absolutePath() + QStringLiteral("/company-templates/") + program.fileName();
    const QString buildName =
        QString::number(program.lastModified().toMSecsSinceEpoch()) + QLatin1Char('-') + QString::number(program.size());
    const QString build = programTemplates + QLatin1Char('/') + buildName;
    QCryptographicHash stamp(QCryptographicHash::Sha256);
    stamp.addData(ReadFile(SandboxProgramDir() + QStringLiteral("/installation.ini")));
    stamp.addData((name + QLatin1Char('|') + profile + QLatin1Char('|') + code + QLatin1Char('|') + nif).toUtf8());
    const QString folder = build + QLatin1Char('/') + QString::fromLatin1(stamp.result().toHex().left(20));
    const QString codeFile = folder + QStringLiteral("/code");
    if (!QFileInfo::exists(build)) {
        for (const QString &old : QDir(programTemplates).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (old != buildName)
                QDir(programTemplates + QLatin1Char('/') + old).removeRecursively();
    }

    if (!QFileInfo::exists(codeFile)) {
        QDir().mkpath(build);
        // Parallel test processes: one builds, the others wait for it and copy.
        QLockFile lock(folder + QStringLiteral(".lock"));
        lock.setStaleLockTime(10 * 60 * 1000);
        lock.lock();
        if (!QFileInfo::exists(codeFile)) {
            const QString building = folder + QStringLiteral(".building");
            QDir(building).removeRecursively();
            QString made;
            {
                TEControl control(building + QStringLiteral("/data"));
                made = control.CreateCompany(name, profile, code, nif);
            }
            WriteFile(building + QStringLiteral("/code"), made.toUtf8());
            QDir(folder).removeRecursively();
            EXPECT_TRUE(QDir().rename(building, folder));
        }
    }
    EXPECT_TRUE(CopyFolderTree(folder + QStringLiteral("/data"), dataFolder));
    return QString::fromUtf8(ReadFile(codeFile));
}

} // namespace tolmar::test
