#include "ktdialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace tolmar {

namespace {

FileDialogServices &Services()
{
    static FileDialogServices services = FileDialogServices::Desktop();
    return services;
}

QString BothCases(const QString &masks)
{
    QStringList out;
    for (const QString &mask : masks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString m = mask.trimmed();
        for (const QString &variant : {m, m.toLower(), m.toUpper()}) {
            if (!out.contains(variant))
                out << variant;
        }
    }
    return out.join(QLatin1Char(' '));
}

QString RunDialog(QFileDialog::AcceptMode mode, const QString &title, const QString &qtFilter,
                  const QString &defaultSuffix, const QString &initialName)
{
    QFileDialog dialog(nullptr, title);
    dialog.setAcceptMode(mode);
    dialog.setNameFilter(qtFilter);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString VclFilterToQt(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << parts.at(i) + QStringLiteral(" (") + BothCases(parts.at(i + 1)) + QLatin1Char(')');
    return entries.join(QStringLiteral(";;"));
}

QString DefaultSuffixOf(const QString &defaultExtension)
{
    QString suffix = defaultExtension.trimmed();
    if (suffix.startsWith(QLatin1Char('*')))
        suffix.remove(0, 1);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return suffix;
}

FileDialogServices FileDialogServices::Desktop()
{
    FileDialogServices s;
    s.chooseOpen = [](const QString &title, const QString &filter, const QString &suffix, const QString &name) {
        return RunDialog(QFileDialog::AcceptOpen, title, filter, suffix, name);
    };
    s.chooseSave = [](const QString &title, const QString &filter, const QString &suffix, const QString &name) {
        return RunDialog(QFileDialog::AcceptSave, title, filter, suffix, name);
    };
    s.askYesNo = [](const QString &text) {
        return QMessageBox::warning(nullptr, QStringLiteral("TOLMAR"), text, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    };
    return s;
}

void SetFileDialogServices(const FileDialogServices &services)
{
    Services() = services;
}

QString KTOpenFileDialog(const QString &title, const QString &defaultExtension, const QString &filter,
                         const QString &initialName)
{
    const QString name = Services().chooseOpen(title, VclFilterToQt(filter), DefaultSuffixOf(defaultExtension), initialName);
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return QString();
    return name;
}

QString KTSaveFileDialog(const QString &title, const QString &defaultExtension, const QString &filter,
                         bool confirmOverwrite, const QString &initialName)
{
    const QString name = Services().chooseSave(title, VclFilterToQt(filter), DefaultSuffixOf(defaultExtension), initialName);
    if (name.isEmpty())
        return QString();
    if (confirmOverwrite && QFileInfo::exists(name)) {
        const QString question = QStringLiteral("O documento \"") + name + QStringLiteral("\" já existe. Confirma substituir?");
        if (!Services().askYesNo(question))
            return QString();
    }
    return name;
}

} // namespace tolmar
