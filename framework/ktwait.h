#pragma once

#include "ktprogress.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QMap>
#include <QString>

class QLabel;
class QProgressBar;

namespace tolmar {

// "Est 00h03m12 " while work runs: remaining = (maximum - position) x elapsed / position, shown from
// position 2 on; a single blank before that. Hours wrap at 24 as a time of day would.
QString FormatEstimate(int maximum, int position, qint64 elapsedMs);

// One running task in the wait window: title, estimate, message and progress bar.
class TKTWaitPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kHeight = 60;

    TKTWaitPanel(QWidget *parent, const QString &title, int maximum, bool showEstimate);

    QString Message() const;
    void SetMessage(const QString &message);
    void SetPosition(int position);
    int Position() const;
    int Maximum() const;
    QString EstimateText() const;
    QString Title() const;

private:
    void RefreshEstimate();

    QLabel *m_title = nullptr;
    QLabel *m_estimate = nullptr;
    QLabel *m_message = nullptr;
    QProgressBar *m_progress = nullptr;
    int m_progressPosition = 0;
    QElapsedTimer m_started;
    bool m_showEstimate = false;
};

// The borderless window that stacks the wait panels of the tasks that run, one under the other.
class TWaitForm : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 368;
    static constexpr int kBorder = 5;

    TWaitForm();
    ~TWaitForm() override;

    int Start(const QString &title, int maximum, bool showEstimate);
    void Update(int id, const QString &message, int position);
    void Stop(int id);
    void StopAll();

    TKTWaitPanel *Panel(int id) const;
    int PanelCount() const { return static_cast<int>(m_panels.size()); }

private:
    void Relayout();

    QFrame *m_content = nullptr;
    QMap<QString, TKTWaitPanel *> m_panels; // by id as decimal text
    QList<TKTWaitPanel *> m_order;          // in the order they were started
    int m_lastId = 128;
};

// Wait panels of the running program; the window is created on first use.
int KTWaitStart(const QString &title, int maximum, bool showEstimate);
void KTWaitUpdate(int id, const QString &message, int position);
void KTWaitStop(int id);
void KTWaitStopAll();
// The window, when one was created (tests look at it).
TWaitForm *WaitForm();
// Frees the window at the end of the program.
void DoneWaitPanels();

// The wait panels as the progress service of headless code.
class WaitPanelProgress : public IProgress
{
public:
    int Start(const QString &title, int maximum, bool showEstimate) override;
    void Update(int id, const QString &message, int position) override;
    void Stop(int id) override;
};

} // namespace tolmar
