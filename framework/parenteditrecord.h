#pragma once

#include "datasource.h"
#include "editorstatus.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

namespace tolmar {

// Shows a status look on a label (the status text of both editor families).
void ShowStatusLook(QLabel *label, const EditorStatusLook &look);
// Runs what a click or a state change of an editor asks: errors go to the application's handler,
// never through the event loop, and the editor stays as it was.
void RunGuarded(const std::function<void()> &action);

// Base of the older record editors (entities, documents): a modal dialog over one record of the
// dataset behind Source, with the status indicator, save, cancel, close and go-back buttons and the
// options menu. The main data module drives it through the editor chain: it sets the module code
// and the go-back caption, calls EditRecord or NewRecord (modal), then reads WentBack and
// ResultLink.
//
// Derived editors put their dataset behind Source, their controls in ContentArea, and their own
// items in OptMenu.
//
// Which editor a new window derives from: TktDBISAMEditParent (ktdbisameditparent.h), opened from
// a link on the record it names, its sources saved together. This base remains for the editors the
// main data module drives through its editor chain on its shared datasets (documents, their lines,
// entities): go-back, result links and the module code reach them through ParentEditorAdapter, and
// what they save is what the lists over the same datasets show.
class TParentEditRecord : public QDialog
{
    Q_OBJECT
public:
    explicit TParentEditRecord(QWidget *parent = nullptr);
    ~TParentEditRecord() override;

    // Appends a record, fills its defaults and shows the editor modally.
    virtual void NewRecord();
    // Fills the defaults of a new record; nothing here.
    virtual void InitNewRecord() {}
    // Moves to the record whose current index value is the key and shows the editor modally; a
    // missing record is reported and the editor is not shown.
    virtual void EditRecord(const QString &key);
    // Opens the dataset behind Source when closed; false (reported) when there is none.
    virtual bool OpenData();
    bool IsEditing() const;
    // A typed id of a record of the editor's own class: kept as result link, and the editor closes
    // so that the chain opens it. Ids of another class are ignored.
    void JumpToRecord(const QString &typedId);

    void SetModuleCode(const QString &cls) { m_moduleCode = cls; }
    QString ModuleCode() const { return m_moduleCode; }
    void SetGoBackCaption(const QString &caption) { m_goBackText = caption; }
    QString GoBackCaption() const { return m_goBackText; }
    bool WentBack() const { return m_wentBack; }
    QString ResultLink() const { return m_resultLink; }
    // Read-only: any edit is cancelled at once.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }
    // After saving a new record, offer to enter another (on by default).
    void SetContinueInsert(bool on) { m_continueInsert = on; }
    bool ContinueInsert() const { return m_continueInsert; }

    // Leaving while the record is being changed goes through saving or cancelling.
    void reject() override;

    TDataSource *const Source;
    QWidget *const ContentArea;
    QPushButton *const goBackButton;
    QPushButton *const PostButton;
    QPushButton *const CancelButton;
    QPushButton *const CloseButton;
    QLabel *const StatusText;
    QWidget *const OptionsPanel;
    QToolButton *const OpcoesButton;
    QMenu *const OptMenu;

protected:
    void showEvent(QShowEvent *event) override;

    virtual void PostClick();
    virtual void CancelClick();
    virtual void CloseClick();
    virtual void GoBackClick();
    // Shows the state of Source: status text and colours, buttons.
    void ShowState();

private:
    TDataSet *DataSetOrNull() const { return Source->DataSet(); }

    QString m_moduleCode;
    QString m_resultLink;
    QString m_goBackText;
    bool m_wentBack = false;
    bool m_readOnly = false;
    bool m_continueInsert = true;
};

} // namespace tolmar
