/*
 * Lays out the start-up window once in its constructor and shows progress through SetStatus, which
 * changes the one label that varies. The caller drives it between start-up steps; the window has
 * no timer or thread of its own.
 */
#include "splashform.h"

#include "installation.h"
#include "ktappdata.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSysInfo>
#include <QVBoxLayout>

namespace tolmar {

TSplashForm::TSplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    setFixedSize(494, 384);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    // The product picture: the product's name set large, as the picture carries nothing else.
    auto *picture = new QLabel(QStringLiteral("TOLMAR"), this);
    QFont pictureFont = picture->font();
    pictureFont.setPointSize(40);
    pictureFont.setBold(true);
    picture->setFont(pictureFont);
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("color: #1f4e79;"));

    m_label1 = new QLabel(AppInfo().version + QLatin1Char('\n') + QSysInfo::prettyProductName(), this);
    m_label1->setAlignment(Qt::AlignRight | Qt::AlignTop);

    m_label2 = new QLabel(QStringLiteral("Este programa está protegido pelas leis de direitos de autor. "
                                         "A reprodução ou distribuição não autorizada é proibida."),
                          this);
    m_label2->setWordWrap(true);

    m_label3 = new QLabel(QStringLiteral("Aguarde..."), this);

    m_label4 = new QLabel(QStringLiteral("Programa certificado nº ") + Installation::Current().CertificateNumber()
                              + QStringLiteral("/AT"),
                          this);
    QFont bold = m_label4->font();
    bold.setBold(true);
    m_label4->setFont(bold);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(m_label1);
    // The stretch gives the picture the height that the four texts leave over.
    layout->addWidget(picture, 1);
    layout->addWidget(m_label2);
    layout->addWidget(m_label3);
    layout->addWidget(m_label4);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window by lining up the two middle points: in an area of 1920 x 1040 at 0,0
        // the centres are 959,519 and 246,191, so the window goes to 713,328. With no screen this
        // move is skipped.
        move(area.center() - rect().center());
    }
}

void TSplashForm::SetStatus(const QString &text)
{
    m_label3->setText(text);
    // repaint() draws the label at once instead of queueing it, so the text shows even when the
    // caller goes straight on to long work.
    m_label3->repaint();
    QCoreApplication::processEvents();
}

QString TSplashForm::Status() const
{
    return m_label3->text();
}

} // namespace tolmar
