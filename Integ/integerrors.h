#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;

namespace tolmar {

// The list of the pending documents that failed the checks: the given text as caption and on top,
// the error lines below, one per line, unwrapped so each stays readable whole.
class TintegErrorsForm : public QDialog
{
    Q_OBJECT
public:
    TintegErrorsForm(const QString &text, const QStringList &lines, QWidget *parent = nullptr);

    // Closes every wait panel (they would cover the list), lets the screen catch up and shows the
    // list modally. The program registers it as the integration's error-list service.
    static void ShowErrors(const QString &text, const QStringList &lines);

    QLabel *TextLabel() const { return m_label; }
    QPlainTextEdit *Lines() const { return m_lines; }

private:
    QLabel *m_label = nullptr;
    QPlainTextEdit *m_lines = nullptr;
};

} // namespace tolmar
