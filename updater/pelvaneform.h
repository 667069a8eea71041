#pragma once

#include "pelvaneflow.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;

namespace tolmar::pelvane {

// How the window's message boxes are shown: a kind ("information", "error" or "question") and the
// text; the answer counts for a question (true: yes). The default shows modal boxes.
using BoxPresenter = std::function<bool(QWidget *parent, const QString &kind, const QString &text)>;

// The updater's one window: it runs the update as soon as it is visible, shows the phase and the
// progress, tells the outcome and closes.
class TMainForm : public QWidget, private PelvaneNotifier
{
public:
    // The update works in `folder` (the updater's own folder).
    explicit TMainForm(QString folder, BoxPresenter boxes = {}, QWidget *parent = nullptr);

    QLabel *Label1() const { return m_label1; }
    QLabel *Label2() const { return m_label2; }
    QProgressBar *Gauge() const { return m_gauge; }
    // The outcome once the run is over.
    bool HasRun() const { return m_hasRun; }
    PelvaneOutcome Outcome() const { return m_outcome; }

protected:
    void showEvent(QShowEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void Phase(const QString &text) override;
    void Progress(const QString &text, qint64 progress) override;
    void ShowGauge(bool visible) override;
    void Information(const QString &text) override;
    void Error(const QString &text) override;
    bool Question(const QString &text) override;
    void Repaint();

    QString m_folder;
    BoxPresenter m_boxes;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QProgressBar *m_gauge = nullptr;
    bool m_started = false;
    bool m_hasRun = false;
    PelvaneOutcome m_outcome = PelvaneOutcome::NoAnswer;
};

// The box presenter of the running updater: modal boxes, unless the environment variable
// TOLMAR_PELVANE_TEST_BOXES names a file, in which case each box is appended to it as
// "<kind>: <text>" and answered at once (a question with no). Only the tests that run the real
// program set it.
BoxPresenter DefaultBoxPresenter();

} // namespace tolmar::pelvane
