#pragma once

#include <QWidget>

class QLabel;

namespace tolmar {

// The window shown while the program starts: product picture, version, legal notice, status line
// and the certificate mark. Frameless, centred, 494 x 384.
class TSplashForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSplashForm(QWidget *parent = nullptr);

    // Shows the status and lets every pending event run before returning: a link queued just
    // before a status update is handled inside this call.
    void SetStatus(const QString &text);
    QString Status() const;

    QLabel *Label1() const { return m_label1; }
    QLabel *Label4() const { return m_label4; }

private:
    QLabel *m_label1 = nullptr; // version and operating system
    QLabel *m_label2 = nullptr; // legal notice
    QLabel *m_label3 = nullptr; // status line
    QLabel *m_label4 = nullptr; // certificate mark
};

} // namespace tolmar
