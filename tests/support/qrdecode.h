#pragma once
// QR codes read back by zbar's command-line reader, the way a phone reads the printed page.

#include "sandbox.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QString>

namespace tolmar::test {

// The texts of the codes zbarimg finds in a picture file, one per line; empty when none.
inline QString DecodeQrFile(const QString &path)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(30000))
        return QString();
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// The text of a code given one pixel per module and no quiet zone: it is enlarged and given the
// white margin readers need before zbarimg reads it.
inline QString DecodeQrModules(const QImage &modules, int scale = 6, int margin = 4)
{
    const int side = (modules.width() + 2 * margin) * scale;
    QImage page(side, side, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        p.drawImage(QRect(margin * scale, margin * scale, modules.width() * scale, modules.height() * scale),
                    modules);
    }
    const QString path = SandboxDir() + QStringLiteral("/qr-decode.png");
    page.save(path);
    return DecodeQrFile(path);
}

} // namespace tolmar::test
