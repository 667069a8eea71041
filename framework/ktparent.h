#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class QAction;
class QToolBar;

namespace tolmar {

class TDataSource;

// Base of the newer module pages (current accounts, supplier documents, products, stock, object
// overview). Like the older pages it is hosted by the main window through its ContentPanel; its
// own toolbar (formToolbar) is placed into the panel when it is hosted, and Activate announces the
// page's caption in the main window's title label.
class TKTParent : public QWidget
{
    Q_OBJECT
public:
    explicit TKTParent(QWidget *parent = nullptr);
    ~TKTParent() override;

    QWidget *ContentPanel() const { return m_contentPanel; }
    QToolBar *formToolbar() const { return m_formToolbar; }
    QAction *acRefresh() const { return m_acRefresh; }
    // What the page's grid and controls show.
    TDataSource *Source() const { return m_source; }

    QString GetCaption() const { return m_caption; }
    // Stores the caption and shows it as the title.
    void SetCaption(const QString &caption);

    // Shows the translated text in the host's title label.
    virtual void SetTitle(const QString &text);
    // Announces the caption again.
    virtual void Activate();
    virtual void Deactivate() {}
    // Nothing in the program asks it; true.
    virtual bool CanClose() { return true; }

protected:
    // What acRefresh does; nothing here. Errors go to the application's handler.
    virtual void Refresh() {}
    // The picture of the skeleton's list at that index, when the list exists.
    static QIcon SkelIcon(int index);

private:
    QWidget *m_contentPanel = nullptr;
    QToolBar *m_formToolbar = nullptr;
    QAction *m_acRefresh = nullptr;
    TDataSource *m_source = nullptr;
    QString m_caption;
};

} // namespace tolmar
