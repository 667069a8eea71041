#pragma once

#include <QDialog>
#include <QString>

#include <exception>

class QLabel;
class QProgressBar;

namespace tolmar {

class TD;

// The balance recalculation window: it shows which document is being computed while
// RecalcDocumentBalances does the work, starting from a queued call once it is shown, and
// closes itself when done.
class TFACCalculaSaldo : public QDialog
{
    Q_OBJECT
public:
    TFACCalculaSaldo(TD &td, const QString &keys, QWidget *parent = nullptr);

    // Shows the window modally and recomputes the balances of the documents (keys joined by
    // ","). A failure closes the window with the balances computed so far. Standing alone, it is
    // reported through the application's error handler and the caller goes on; inside a caller's
    // transaction it is raised again, so that the caller rolls back.
    static void RecalcBalances(TD &td, const QString &keys, QWidget *parent = nullptr);

    // The failure of the last run; null when it succeeded or has not run.
    std::exception_ptr Failure() const { return m_failure; }

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void Run();

    TD &m_td;
    QString m_keys;
    QLabel *m_document = nullptr;
    QProgressBar *m_progress = nullptr;
    std::exception_ptr m_failure;
    bool m_started = false;
};

} // namespace tolmar
