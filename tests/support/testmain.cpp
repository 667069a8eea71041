// The one main() of every test executable: an offscreen QApplication and a per-test sandbox.
#include "sandbox.h"

#include "programfolder.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tolmar::test {

namespace {

std::unique_ptr<QTemporaryDir> g_sandbox;

class SandboxListener : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        g_sandbox = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tolmar-test-XXXXXX"));
        const QString root = g_sandbox->path();
        const auto sub = [&](const char *name) {
            const QString p = root + QLatin1Char('/') + QLatin1String(name);
            QDir().mkpath(p);
            return p;
        };
        qputenv("HOME", sub("home").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", sub("home/.config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", sub("home/.local/share").toLocal8Bit());
        qputenv("XDG_STATE_HOME", sub("home/.local/state").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", sub("home/.cache").toLocal8Bit());
        SetProgramFolder(sub("prog"));
        SetExeFileName(QStringLiteral("tolmar"));
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        SetProgramFolder(QString());
        SetExeFileName(QString());
        g_sandbox.reset();
    }
};

} // namespace

QString SandboxDir()
{
    return g_sandbox ? g_sandbox->path() : QString();
}

QString SandboxProgramDir()
{
    return SandboxDir() + QStringLiteral("/prog");
}

QString WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(bytes);
    return path;
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace tolmar::test

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests compare texts with "." decimals and English day names unless they set a locale themselves.
    qputenv("LC_ALL", "C.UTF-8");
    // A private runtime folder keeps Qt quiet and away from the user's session.
    static QTemporaryDir runtimeDir(QDir::tempPath() + QStringLiteral("/tolmar-runtime-XXXXXX"));
    QFile::setPermissions(runtimeDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    QApplication app(argc, argv);
    // The image plugins are loaded once, before any test starts a thread: a plugin with thread-local
    // storage loaded later leaves an entry the leak checker at exit cannot walk.
    {
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QImageWriter(&sink, "jpeg").write(QImage(1, 1, QImage::Format_RGB32));
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new tolmar::test::SandboxListener);
    return RUN_ALL_TESTS();
}
