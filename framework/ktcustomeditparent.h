#pragma once

#include "datasource.h"
#include "editorstatus.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace tolmar {

class TFieldBinding;
class TKTConfig;

// Base of the newer record editors (line editors, product cards): a dialog whose registered data
// sources are saved and cancelled together, with a mode computed over them ("Novo", "Alterado",
// "Consulta"), controls hidden while the record is new, and the object's id shown at the bottom.
// Edit handlers create one, fill Params from the link ("id", "parent") and show it modally; the
// data is opened when it shows.
//
// Derived editors put their controls in the panels and pages, their dataset behind Source, their
// detail sources in RegisterSource, and their own items in _OptionsPopup.
//
// New record editors derive from this family, through TktDBISAMEditParent when they edit one
// table's record. parenteditrecord.h says why the older editor remains.
class TKTCustomEditParent : public QDialog
{
    Q_OBJECT
public:
    // The caption is translated (a ":" text is a translation key).
    explicit TKTCustomEditParent(const QString &caption = QString(), QWidget *parent = nullptr);
    ~TKTCustomEditParent() override;

    // Saves every registered source being changed, in registration order (no transaction around
    // them: a failure leaves the sources before it saved), then shows the id again.
    virtual void PostAll();
    // Cancels every registered source being changed, in registration order.
    virtual void CancelAll();
    // Opens the editor's data when it shows; nothing here.
    virtual void OpenData() {}
    // Binds each language editor to its base field followed by the suffix.
    virtual void SetLanguage(const QString &suffix);
    // Told whether the record is new or changed ("Novo", "Alterado") or only looked at.
    virtual void EditingChanged(bool editing) { Q_UNUSED(editing); }

    void RegisterSource(TDataSource *source);
    // A control (or a page of _PageControl, whose tab goes) hidden while the record is new.
    void AddHiddenOnNew(QWidget *control);
    // An edit shown in one language: SetLanguage binds it to baseField + suffix.
    void AddLanguageEditor(TFieldBinding *binding, const QString &baseField);
    // The object's name shown, in lower case, before the key in ObjIDLabel.
    void SetObjectName(const QString &name) { m_objName = name; }
    QString ObjectNameText() const { return m_objName; }
    void SetKeyField(const QString &field) { m_keyField = field; }
    QString KeyField() const { return m_keyField; }
    EditMode Mode() const { return m_mode; }
    // The link's parameters ("id", "parent"), filled by the edit handler.
    TKTConfig &Params() const { return *m_params; }

    // Leaving while the record is being changed goes through saving or cancelling.
    void reject() override;

    TDataSource *const Source;
    QWidget *const _TopPanel;
    QWidget *const _LeftPanel;
    QWidget *const _RightPanel;
    QTabWidget *const _PageControl;
    QWidget *const _BottomPanel;
    QLabel *const _StatusPanel;
    QLabel *const ObjIDLabel;
    QPushButton *const _btnCancel;
    QPushButton *const _btnExit;
    QPushButton *const _btnPost;
    QToolButton *const _btnOptions;
    QMenu *const _OptionsPopup;

protected:
    void showEvent(QShowEvent *event) override;

    virtual void PostClick();
    virtual void CancelClick();
    virtual void ExitClick();
    // Closes the editor once the current event is done (so it can close while it opens).
    void PostCloseRequest();
    // Computes the mode over the registered sources and shows it.
    void UpdateMode();
    void RefreshObjID();

private:
    void ShowHiddenOnNew(bool show);

    std::unique_ptr<TKTConfig> m_params;
    QList<QPointer<TDataSource>> m_sources;
    QList<QPointer<QWidget>> m_hiddenOnNew;
    QList<QPair<QPointer<TFieldBinding>, QString>> m_languageEditors;
    QString m_keyField = QStringLiteral("serie");
    QString m_objName;
    EditMode m_mode = EditMode::Consulta;
};

} // namespace tolmar
