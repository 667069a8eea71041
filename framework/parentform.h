#pragma once

#include <QString>
#include <QWidget>

class QToolBar;

namespace tolmar {

// Base of the older module pages (home page, entity list, documents list). A page is never shown as
// a window of its own: the main window takes its ContentPanel into its content area and calls
// Activate before showing it and Deactivate after hiding it.
class TParentForm : public QWidget
{
    Q_OBJECT
public:
    explicit TParentForm(QWidget *parent = nullptr);
    ~TParentForm() override;

    // Everything the page shows, with ToolBar1 at its top.
    QWidget *ContentPanel() const { return m_contentPanel; }
    QToolBar *ToolBar1() const { return m_toolBar; }

    // The caption the main window's title label shows while the page is hosted.
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption) { m_caption = caption; }

    // Called when the main window hides the page; nothing here.
    virtual void Deactivate() {}
    // Called before the main window shows the page; nothing here.
    virtual void Activate() {}

private:
    QWidget *m_contentPanel = nullptr;
    QToolBar *m_toolBar = nullptr;
    QString m_caption;
};

} // namespace tolmar
