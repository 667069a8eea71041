/*
 * Drives one updater run and reports it through a PelvaneNotifier. RunPelvane recovers an
 * interrupted install, reads app.ini, lets the checker compare versions and, depending on the
 * result text, stops or goes on to download and install. The steps signal trouble by throwing; the
 * handlers at the end turn that into an error box and the outcome Failed.
 */
#include "pelvaneflow.h"

#include "packageinstaller.h"
#include "pelvaneerror.h"
#include "pelvanechecker.h"
#include "textcodec.h"

#include <QFileInfo>

namespace tolmar {

namespace {

TOLMAR_DECLARE_EXCEPTION(EKTPelvaneAppIni, Exception)

QString Value(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first line with the name wins, even if its value is empty. "EXE = a=b" looked up as
        // "exe" gives "a=b", since only the first "=" splits.
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace

PelvaneAppIni ReadPelvaneAppIni(const QString &folder)
{
    const QString path = folder + QStringLiteral("/app.ini");
    QStringList lines;
    // A missing file, a folder called app.ini and a file that ReadTextLines cannot read all end in
    // the same message.
    if (!QFileInfo(path).isFile() || !ReadTextLines(path, lines))
        throw EKTPelvaneAppIni(QStringLiteral("File ") + path + QStringLiteral(" not found."));
    PelvaneAppIni ini;
    ini.id = Value(lines, QStringLiteral("id"));
    ini.exe = Value(lines, QStringLiteral("exe"));
    if (ini.id.isEmpty())
        throw EKTPelvaneAppIni(QStringLiteral("Appid missing."));
    if (ini.exe.isEmpty())
        throw EKTPelvaneAppIni(QStringLiteral("Undefined app main EXE."));
    return ini;
}

PelvaneOutcome RunPelvane(const QString &folder, PelvaneNotifier &notifier)
{
    try {
        notifier.Phase(QStringLiteral("Checking version..."));
        // Has to come before app.ini and the executable's version are read, because an install
        // that was cut short may have moved those files aside.
        const InstallRecoveryResult recovered = RecoverInterruptedInstall(folder);
        if (recovered.what == InstallRecovery::SetAside)
            notifier.Phase(QStringLiteral("An earlier update was interrupted and could not be undone; its files are kept in ")
                           + recovered.setAside + QStringLiteral(". Installing again..."));
        const PelvaneAppIni ini = ReadPelvaneAppIni(folder);
        TKTPelvaneChecker checker(ini.exe, ini.id);
        checker.SetFolder(folder);
        // The callback holds the notifier by reference, which works because the checker lives only
        // within this run.
        checker.OnProgress = [&notifier](const QString &text, qint64 progress) { notifier.Progress(text, progress); };
        checker.Execute();
        const QString result = checker.resultvalue();
        if (result == QLatin1String("UPDATED")) {
            notifier.Information(QStringLiteral("The application is already updated to the latest version (")
                                 + checker.newversion() + QLatin1Char(')'));
            return PelvaneOutcome::AlreadyUpdated;
        }
        if (result == QLatin1String("ERROR"))
            throw EKTPelvane(QStringLiteral("An error ocurred while trying to update, check communications."));
        // What remains is "UNKNOWN" or "EXCEPTION"; neither leaves a version to install, so the
        // run ends without a message box.
        if (result != QLatin1String("UPDATEREQUIRED"))
            return PelvaneOutcome::NoAnswer;
        // A server that answers an older version (a mistake, or someone replaying an old release)
        // does not take the installation back without the user's word.
        const bool older = !checker.OffersNewer();
        if (older
            && !notifier.Question(QStringLiteral("The update server offers version ") + checker.newversion()
                                  + QStringLiteral(", which is not newer than the installed version ")
                                  + checker.appversion() + QStringLiteral(". Install it anyway?")))
            return PelvaneOutcome::Declined;

        notifier.Phase(QStringLiteral("Updating to ") + ini.id.toUpper() + QLatin1Char(' ') + checker.appversion()
                       + QStringLiteral(" to ") + checker.newversion());
        notifier.Progress(QStringLiteral("Downloading update..."), 0);
        // By the notifier's contract a progress of 0 hides the gauge, so it is switched on again
        // after each such call while work goes on.
        notifier.ShowGauge(true);
        checker.doDownload();
        notifier.Progress(QStringLiteral("Installing update..."), 0);
        notifier.ShowGauge(true);
        // Carries the user's yes on to VerifyPackage, which would otherwise refuse a version that
        // is not newer. When no question was asked, `older` is false and that check stays in
        // force.
        checker.doInstall(older);
        notifier.Progress(QStringLiteral("Update OK"), 0);
        notifier.ShowGauge(false);
        notifier.Information(QStringLiteral("New update installed."));
        return PelvaneOutcome::Installed;
    } catch (const Exception &e) {
        // The failure may come while the gauge is showing, so it is hidden before the error box
        // opens.
        notifier.ShowGauge(false);
        notifier.Error(e.message());
    } catch (const std::exception &e) {
        notifier.ShowGauge(false);
        notifier.Error(QString::fromLocal8Bit(e.what()));
    }
    // Reached only through a handler, since every path through the try block returns or throws.
    return PelvaneOutcome::Failed;
}

} // namespace tolmar
