#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace tolmar {

// The five texts of a warning: the document, its number, the client label, the client and what
// follows from going on.
struct WarningTexts
{
    QString document;
    QString number;
    QString clientLabel;
    QString client;
    QString consequence;
};

// A borderless confirmation window with a blinking title. Its answer is its caption: "OK" and
// "Cancelar" set it to "OK" and "CANCEL" before closing; any other way of closing leaves it as it
// was, which is no confirmation.
class TWarningForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 426;
    static constexpr int kHeight = 230;
    static constexpr int kBlinkMs = 500;

    explicit TWarningForm(QWidget *parent = nullptr);

    void SetTexts(const WarningTexts &texts);
    bool Confirmed() const;

    // The parts, as the caller and the tests reach them.
    QLabel *XLABEL() const { return m_title; }
    QLabel *L1() const { return m_lines[0]; }
    QLabel *L2() const { return m_lines[1]; }
    QLabel *L3() const { return m_lines[2]; }
    QLabel *L4() const { return m_lines[3]; }
    QLabel *l5() const { return m_lines[4]; }
    QLabel *query() const { return m_query; }
    QPushButton *OKButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }
    QTimer *Timer1() const { return m_timer; }
    int Tag() const { return m_tag; }

    // One tick of the blink: the tag flips, the title turns red for 1 and black for 0.
    void Blink();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Answer(const QString &caption);

    QLabel *m_title = nullptr;
    QLabel *m_lines[5] = {};
    QLabel *m_query = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer *m_timer = nullptr;
    int m_tag = 0;
};

// Whether the caption a warning window was left with is a confirmation.
bool IsWarningConfirmed(const QString &caption);

// Shows a warning and answers with the caption the window was left with. The default runs
// TWarningForm modally; tests and unattended work put their own (an empty one restores the default).
using WarningRunner = std::function<QString(const WarningTexts &texts)>;
void SetWarningRunner(WarningRunner runner);

// Asks for confirmation of a change to a document through the blinking warning; true on "OK".
bool ConfirmPostingWarning(const QString &documentLabel, const QString &number, const QString &clientLabel,
                           const QString &client, const QString &consequence);

} // namespace tolmar
