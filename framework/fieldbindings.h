#pragma once

#include "datasource.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace tolmar {

// Ties a control to a field of a data source, as data-aware controls are: the control shows the
// current record's value and follows record moves, field changes and state changes; a change the
// user makes puts the dataset into edit state (when the source's AutoEdit allows it) and goes
// into the field at once, so a Post from any button or shortcut finds it there. Refreshes made by
// the binding itself never start an edit. A line edit keeps the user's text while they type and is
// formatted again when the edit ends (focus leaves or Return). The control is disabled while the
// source is inactive or lacks the field, and read-only when the dataset cannot be modified, the
// field is calculated, looked up or auto-numbered, AutoEdit is off outside an edit, or the
// binding is set read-only; a change that reaches a read-only binding anyway is undone.
//
// The binding is a child of its control and dies with it; deleting it unbinds the control.
// Binding a control again replaces its binding.
class TFieldBinding : public QObject
{
    Q_OBJECT
public:
    QWidget *Control() const { return m_control; }

    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);
    const QString &FieldName() const { return m_fieldName; }
    // Another field of the same source (editors that show one field per language switch so).
    void SetFieldName(const QString &fieldName);
    // The bound field now; null while the source is inactive or has no such field.
    TField *Field() const;

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    // Whether a change made by the user would reach the field now.
    bool CanEdit() const;

    // Shows the field's value and the control's state again.
    void Refresh();

protected:
    TFieldBinding(QWidget *control, TDataSource *source, const QString &fieldName);

    // Shows the value; the field is null while there is nothing to show.
    virtual void ShowValue(TField *field) = 0;
    virtual void ShowReadOnly(bool readOnly) = 0;
    // The field the control is bound to now (or none): limits such as a text's length.
    virtual void FieldBound(TField *) {}
    // Whether a value just written is shown again at once; line edits wait for the edit's end.
    virtual bool ShowAfterWrite() const { return true; }

    // The user changed the control to this value: start the edit and write the field.
    void UserChanged(const QVariant &value);
    bool Refreshing() const { return m_refreshing; }

private:
    void Attach(TDataSource *source);
    void ShowState();

    QPointer<QWidget> m_control;
    QPointer<TDataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    QString m_fieldName;
    bool m_readOnly = false;
    bool m_refreshing = false;
    bool m_writing = false;
};

// The binding a control has, or null.
TFieldBinding *FieldBindingOf(QWidget *control);

// Text, number, money and date fields. Texts are limited to the field's size; numbers accept
// digits with "," as decimal point and "." as group separator; money shows two decimals.
TFieldBinding *BindLineEdit(QLineEdit *edit, TDataSource *source, const QString &fieldName);
// Without values, an item stands for its own text and an editable combo box writes what is typed.
// With values, item i stands for values[i] (a value no item stands for selects none); a text typed
// into an editable combo box that equals an item's text writes that item's value.
TFieldBinding *BindComboBox(QComboBox *combo, TDataSource *source, const QString &fieldName,
                            const QVariantList &values = {});
// Boolean fields; null shows unchecked.
// BindComboBox over rows of (value, text), after an empty item standing for emptyValue when
// emptyText is given (also shown while the field holds no item's value).
TFieldBinding *BindLookupComboBox(QComboBox *combo, TDataSource *source, const QString &fieldName,
                                  const QList<QVariantList> &rows, const QString &emptyText = QString(),
                                  const QVariant &emptyValue = QVariant());
TFieldBinding *BindCheckBox(QCheckBox *check, TDataSource *source, const QString &fieldName);
// Date fields. A null date shows the control's minimum date, which reads back as null; unless the
// control has a special value text already, a blank one is given so a null date looks empty.
TFieldBinding *BindDateEdit(QDateEdit *edit, TDataSource *source, const QString &fieldName);
// The program's short date format ("YYYY/MM/DD": letters in either case) in Qt's letters.
QString QtDateFormat(const QString &format);
// Integer fields. The range is the control's own. Null shows 0, or the minimum when the control
// has a special value text, and that minimum reads back as null.
TFieldBinding *BindSpinBox(QSpinBox *spin, TDataSource *source, const QString &fieldName);
// Real and money fields, null as for BindSpinBox; money fields get two decimals with ",".
TFieldBinding *BindDoubleSpinBox(QDoubleSpinBox *spin, TDataSource *source, const QString &fieldName);
// Memo fields.
TFieldBinding *BindPlainTextEdit(QPlainTextEdit *edit, TDataSource *source, const QString &fieldName);

} // namespace tolmar
