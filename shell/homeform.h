#pragma once

#include "parentform.h"

#include <QDateTime>
#include <functional>

class QAction;
class QTabBar;
class QTextDocument;

namespace tolmar {

class TD;
class THtmlView;

// The home page ("HOM", "Início"): the page of HomePage in an HTML viewer; its links open
// documents, entity overviews or short notes. The main window renders it once it is hosted.
class THomForm : public TParentForm
{
    Q_OBJECT
public:
    explicit THomForm(QWidget *parent = nullptr);

    // Builds the page of the open company and shows it.
    Q_INVOKABLE void Render();
    // The table of the company's account totals.
    QString AccountTotals();
    // The page's HTML as last rendered.
    QString Html() const { return m_html; }
    // Acts on a click of a link of the page.
    void LinkClick(const QString &href);
    // Asks and prints the page.
    void PrintClick();

    THtmlView *View() const { return m_view; }
    QAction *RecalcularAction() const { return m_recalc; }

    // Replaceable for tests: the clock, the company data, the printing.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    std::function<TD *()> data;
    std::function<void(QTextDocument &)> print;

private:
    THtmlView *m_view = nullptr;
    QTabBar *m_tabs = nullptr;
    QAction *m_recalc = nullptr;
    QString m_html;
};

} // namespace tolmar
