#pragma once

#include "saftwsrequest.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolmar {

// Installation settings of the transport-document service.
struct SaftWsSettings
{
    // "TransportWsJar": the outside program (default tolmar.jar next to the program).
    static QString JarPath();
    // "TransportWsJavaDownload": the Java download site the messages name.
    static QString JavaDownloadAddress();
    // "TransportWsTimeout": seconds the service's program may run before it is stopped (default 300).
    static int TimeoutSeconds();
};

// Where Java installations are looked for.
struct JavaSearch
{
    QString javaHome;                                                // $JAVA_HOME
    QStringList roots{QStringLiteral("/usr/lib/jvm"), QStringLiteral("/opt/java")}; // each sub-folder a candidate
    QString path;                                                    // $PATH
    // The search of the running program's environment.
    static JavaSearch FromEnvironment();
};

// The Java executable of an installation folder: the folder + "bin/java".
QString JavaExecutable(const QString &folder);

// Adds the folder, as given, when it is not yet listed and holds bin/java. True when added.
bool AddJavaCandidate(QStringList &list, const QString &folder);

// The installations found, in the order looked at: JAVA_HOME, the sub-folders of each root (by
// name), the installation of the java on the PATH (two levels above its resolved bin/java). Never
// fails: what cannot be read is logged and skipped.
QStringList DetectJavaFolders(const JavaSearch &search, const SaftWsLog &log = {});

// One run of Java: the executable, its arguments and how the command line is shown in the log.
struct JavaCommand
{
    QString executable;
    QStringList arguments;
    QList<int> quoted;    // arguments shown between double quotes
    int secretIndex = -1; // the argument shown as "*"s

    // The command line as logged: the quoted executable and the arguments, the secret masked.
    QString Display() const;
    // The text with every occurrence of the secret masked (a line the program printed).
    QString Masked(const QString &text) const;
};

// -jar "<jar>" trp|tr "<user>" "<password>" "<request>"; "tr" sends to the authority's test server.
JavaCommand TransportCommand(const QString &javaFolder, const QString &jar, bool testMode, const QString &user,
                             const QString &password, const QString &requestFile);
// -version: whether the installation runs at all.
JavaCommand VersionCommand(const QString &javaFolder);

struct JavaRunResult
{
    int exitCode = -1;
    bool timedOut = false; // stopped after the time limit; exitCode is then -1
    QStringList lines;     // what it printed, standard output and errors together
};

// Runs Java with an argument list (never through a shell) and waits for its end while the window
// messages run, logging each printed line, a "Waiting for termination..." line every 205 ms and
// the exit code. After timeoutSeconds the process is killed.
JavaRunResult RunJavaProcess(const JavaCommand &command, int timeoutSeconds, const SaftWsLog &log);

} // namespace tolmar
