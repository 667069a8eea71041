/*
 * Keeps Qt controls and dataset fields in step in both directions. Signals of the data source lead
 * to Refresh, which updates the control's state and then its value; the user's changes lead to
 * UserChanged, which starts the edit and writes the field. Two flags keep these paths apart:
 * m_refreshing makes UserChanged ignore signals caused by the binding's own display, and m_writing
 * holds Refresh back during a write. Subclasses supply the signal connections and the display for
 * one kind of control, and MakeBinding builds them and runs the first Refresh once the object is
 * complete.
 */
#include "fieldbindings.h"

#include "fieldtext.h"
#include "ktdates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QSpinBox>

namespace tolmar {

namespace {

// Both sides are brought to the field's form first, so an item value "3" equals an integer field
// holding 3. Two nulls are equal; a null and a value are not.
bool SameFieldValue(TFieldType type, const QVariant &a, const QVariant &b)
{
    const QVariant x = CoerceToFieldType(type, a);
    const QVariant y = CoerceToFieldType(type, b);
    if (!x.isValid() || !y.isValid())
        return x.isValid() == y.isValid();
    if (x.metaType() == QMetaType::fromType<Currency>() && y.metaType() == QMetaType::fromType<Currency>())
        return x.value<Currency>() == y.value<Currency>();
    return x == y;
}

// Removes a control's earlier binding before it gets a new one.
template <typename Binding, typename Control, typename... Args>
TFieldBinding *MakeBinding(Control *control, TDataSource *source, const QString &fieldName, Args &&...args)
{
    // The old binding must go first: FieldBindingOf returns one direct child, and two bindings on
    // a control would both write to their fields. Deleting null is harmless when there was none.
    delete FieldBindingOf(control);
    auto *binding = new Binding(control, source, fieldName, std::forward<Args>(args)...);
    binding->Refresh();
    return binding;
}

} // namespace

// --- the common part ------------------------------------------------------------------------------

TFieldBinding::TFieldBinding(QWidget *control, TDataSource *source, const QString &fieldName)
    : QObject(control)
    , m_control(control)
    , m_fieldName(fieldName)
{
    // FieldBindingOf searches by type and not by this name, so a control must have at most one
    // direct TFieldBinding child.
    setObjectName(QStringLiteral("fieldBinding"));
    // No refresh here: the control's part of the binding is not built yet; the factory refreshes.
    Attach(source);
}

void TFieldBinding::SetDataSource(TDataSource *source)
{
    Attach(source);
    Refresh();
}

void TFieldBinding::Attach(TDataSource *source)
{
    // Without this the previous source would go on refreshing a control that no longer belongs to
    // it.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        m_connections << connect(source, &TDataSource::StateChanged, this, &TFieldBinding::Refresh);
        m_connections << connect(source, &TDataSource::DataChanged, this, [this](TField *field) {
            // Calculated and looked-up values follow every change of the record.
            const TField *mine = Field();
            // A null field means that the whole record may have changed, so the binding refreshes
            // whatever its own field is.
            if (!field || field == mine || (mine && mine->FieldKind() != TFieldKind::Data))
                Refresh();
        });
        // QPointers are cleared before destroyed is emitted, so this Refresh finds no source, and
        // the control is emptied and disabled.
        m_connections << connect(source, &QObject::destroyed, this, &TFieldBinding::Refresh);
    }
}

void TFieldBinding::SetFieldName(const QString &fieldName)
{
    m_fieldName = fieldName;
    Refresh();
}

// The field is looked up by name on each call and not kept, so a pointer never outlasts a change
// of source, field name or dataset layout inside the binding.
TField *TFieldBinding::Field() const
{
    return m_source ? m_source->FindField(m_fieldName) : nullptr;
}

void TFieldBinding::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    Refresh();
}

bool TFieldBinding::CanEdit() const
{
    const TField *field = Field();
    // A field that was found also proves that m_source is set, which the lines below depend on.
    if (m_readOnly || !field || field->FieldKind() != TFieldKind::Data || field->DataType() == TFieldType::ftAutoInc)
        return false;
    if (!m_source->DataSet()->CanModify())
        return false;
    // With AutoEdit on, a browsing dataset counts as editable, because UserChanged will start the
    // edit itself.
    return m_source->IsEditing() || m_source->AutoEdit();
}

// Callers hold m_refreshing while this runs, since changing limits or decimals can make a control
// emit a change signal.
void TFieldBinding::ShowState()
{
    if (!m_control)
        return;
    TField *field = Field();
    m_control->setEnabled(field != nullptr);
    // Limits come before the value: QLineEdit cuts a text to its current maximum length, so after
    // a switch from a field of size 10 to one of size 40 the old limit would shorten the new text.
    FieldBound(field);
    ShowReadOnly(!CanEdit());
}

void TFieldBinding::Refresh()
{
    // While the user's change is being written the control already shows it.
    if (m_writing || !m_control)
        return;
    // Spin boxes, date edits and memos emit their change signals for values set by code too; the
    // flag stops these from starting an edit. The rollback restores the former value, so nested
    // refreshes keep the flag set.
    QScopedValueRollback<bool> refreshing(m_refreshing, true);
    ShowState();
    ShowValue(Field());
}

// The value must already be in a form the field accepts, with an invalid QVariant for null. The
// call does nothing during a refresh, and on any refusal or error the control goes back to what
// the field holds.
void TFieldBinding::UserChanged(const QVariant &value)
{
    if (m_refreshing)
        return;
    if (!CanEdit()) {
        Refresh(); // undo what the user did
        return;
    }
    {
        // Edit and SetValue can make the source signal a change, and a Refresh at that point would
        // replace what the user just entered.
        QScopedValueRollback<bool> writing(m_writing, true);
        try {
            if (!m_source->Edit()) {
                // Refresh returns at once while m_writing is set, so the flag has to be dropped by
                // hand before the control can be put back. The catch block does the same.
                m_writing = false;
                Refresh();
                return;
            }
            // The field is asked for after Edit, not carried over from before it, as starting an
            // edit runs code outside this class.
            if (TField *field = Field())
                field->SetValue(value);
        } catch (...) {
            // Exceptions must not escape a slot into Qt's event loop, so everything thrown by Edit
            // or SetValue ends here. The control shows the stored value again before the error is
            // handled.
            m_writing = false;
            Refresh();
            HandleDataControlError();
            return;
        }
    }
    QScopedValueRollback<bool> refreshing(m_refreshing, true);
    // The refreshes held back during the write are made up for here. The state is always updated,
    // as the dataset may have entered edit state; the value is shown only where that does not
    // disturb typing.
    ShowState();
    if (ShowAfterWrite())
        ShowValue(Field());
}

TFieldBinding *FieldBindingOf(QWidget *control)
{
    return control ? control->findChild<TFieldBinding *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// --- line edits ------------------------------------------------------------------------------------

namespace {

// Name of a dynamic property kept on the control itself, so that it outlives a binding. If a first
// binding lowered the limit from 200 to 10, a second one still finds 200 here instead of taking 10
// for the control's own limit.
constexpr char kPlainMaxLength[] = "tolmarPlainMaxLength";

class LineEditBinding : public TFieldBinding
{
public:
    LineEditBinding(QLineEdit *edit, TDataSource *source, const QString &fieldName)
        : TFieldBinding(edit, source, fieldName)
        , m_edit(edit)
    {
        // The length the control had before any binding limited it to a field's size.
        if (!edit->property(kPlainMaxLength).isValid())
            edit->setProperty(kPlainMaxLength, edit->maxLength());
        m_plainMaxLength = edit->property(kPlainMaxLength).toInt();
        // textEdited is emitted for the user's typing but not for setText, so showing a value does
        // not come back as a change.
        connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
            const TField *field = Field();
            QVariant value;
            // Half-typed numbers ("-", ",") wait for more; the field keeps its value meanwhile.
            if (field && ParseFieldText(field->DataType(), text, value))
                UserChanged(value);
        });
        // Typed text is left alone until now. This refresh formats it and replaces any unfinished
        // input with the field's value.
        connect(edit, &QLineEdit::editingFinished, this, &TFieldBinding::Refresh);
    }

protected:
    void ShowValue(TField *field) override
    {
        const QString text = field ? FieldValueText(field->DataType(), field->Value()) : QString();
        if (m_edit->text() != text)
            m_edit->setText(text);
    }
    void ShowReadOnly(bool readOnly) override { m_edit->setReadOnly(readOnly); }
    bool ShowAfterWrite() const override { return false; }
    void FieldBound(TField *field) override
    {
        const TFieldType type = field ? field->DataType() : TFieldType::ftUnknown;
        // Fields that are not text, and text fields with size 0, get the control's own limit back.
        m_edit->setMaxLength(field && IsStringType(type) && field->Size() > 0 ? field->Size() : m_plainMaxLength);
        // Numbers take digits, a sign, "." between groups and, unless whole, "," before decimals.
        QString pattern;
        if (IsNumericFieldType(type))
            pattern = IsMoneyFieldType(type) || type == TFieldType::ftFloat ? QStringLiteral("[-+]?[0-9.]*(,[0-9]*)?")
                                                                             : QStringLiteral("[-+]?[0-9.]*");
        if (pattern.isEmpty()) {
            // The validator is taken off only if it is still the one installed, so one the page
            // set later is kept. Deleting it clears the QPointer, and a later numeric field makes
            // a new one.
            if (m_validator && m_edit->validator() == m_validator)
                m_edit->setValidator(nullptr);
            delete m_validator;
        } else if (m_validator) {
            m_validator->setRegularExpression(QRegularExpression(pattern));
        } else if (!m_edit->validator()) { // a validator of the page's own stays
            m_validator = new QRegularExpressionValidator(QRegularExpression(pattern), this);
            m_edit->setValidator(m_validator);
        }
    }

private:
    QLineEdit *m_edit;
    int m_plainMaxLength = 0;
    QPointer<QRegularExpressionValidator> m_validator;
};

// --- combo boxes -------------------------------------------------------------------------------------

class ComboBoxBinding : public TFieldBinding
{
public:
    ComboBoxBinding(QComboBox *combo, TDataSource *source, const QString &fieldName, const QVariantList &values)
        : TFieldBinding(combo, source, fieldName)
        , m_combo(combo)
        , m_values(values)
    {
        // activated reports only the user's choices, unlike currentIndexChanged, which would also
        // fire when ShowValue selects an item. An item beyond the end of a non-empty m_values
        // writes null.
        connect(combo, &QComboBox::activated, this, [this](int index) {
            if (index >= 0)
                UserChanged(m_values.isEmpty() ? QVariant(m_combo->itemText(index)) : m_values.value(index));
        });
        // The line edit exists only in an editable combo box, so the combo box must be made
        // editable before it is bound.
        if (QLineEdit *edit = combo->lineEdit()) {
            connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
                const TField *field = Field();
                // An item's text takes precedence over parsing. With items "Red" and "Blue"
                // standing for 1 and 2, typing "Blue" writes 2, while "7" matches no item and is
                // parsed for the field's type. Text that ParseFieldText refuses writes nothing.
                const int index = m_values.isEmpty() ? -1 : m_combo->findText(text);
                QVariant value;
                if (index >= 0 && index < m_values.size())
                    UserChanged(m_values.at(index));
                else if (field && ParseFieldText(field->DataType(), text, value))
                    UserChanged(value);
            });
        }
    }

protected:
    void ShowValue(TField *field) override
    {
        int index = -1;
        QString text;
        // A null field selects no item, even if one of the values is null. The combo box then
        // shows its placeholder, which BindLookupComboBox sets to the empty item's text.
        if (field && !field->IsNull()) {
            text = FieldValueText(field->DataType(), field->Value());
            if (m_values.isEmpty()) {
                index = m_combo->findText(text);
            } else {
                // The first match wins when values repeat, and the search stops at the shorter of
                // the two lists.
                for (int i = 0; i < m_values.size() && i < m_combo->count() && index < 0; ++i) {
                    if (SameFieldValue(field->DataType(), m_values.at(i), field->Value()))
                        index = i;
                }
            }
        }
        if (m_combo->currentIndex() != index)
            m_combo->setCurrentIndex(index);
        // This follows setCurrentIndex because that call rewrites the edit text. A value with no
        // item is shown as its own text.
        if (m_combo->isEditable()) {
            const QString shown = index >= 0 ? m_combo->itemText(index) : text;
            if (m_combo->currentText() != shown)
                m_combo->setEditText(shown);
        }
    }
    void ShowReadOnly(bool readOnly) override
    {
        // A combo box without a line edit has no read-only state to set; UserChanged undoes a
        // choice made in it.
        if (QLineEdit *edit = m_combo->lineEdit())
            edit->setReadOnly(readOnly);
    }
    // Rewriting an editable combo box after each keystroke would disturb the typing.
    bool ShowAfterWrite() const override { return !m_combo->isEditable(); }

private:
    QComboBox *m_combo;
    QVariantList m_values;
};

// --- check boxes ----------------------------------------------------------------------------------

class CheckBoxBinding : public TFieldBinding
{
public:
    CheckBoxBinding(QCheckBox *check, TDataSource *source, const QString &fieldName)
        : TFieldBinding(check, source, fieldName)
        , m_check(check)
    {
        // clicked comes from the user, while toggled would also fire for the setChecked in
        // ShowValue.
        connect(check, &QCheckBox::clicked, this, [this](bool checked) { UserChanged(checked); });
    }

protected:
    void ShowValue(TField *field) override { m_check->setChecked(field && field->AsBoolean()); }
    // A check box has no read-only look; a click on a read-only one is undone.
    void ShowReadOnly(bool) override {}

private:
    QCheckBox *m_check;
};

// --- date edits --------------------------------------------------------------------------------------

class DateEditBinding : public TFieldBinding
{
public:
    DateEditBinding(QDateEdit *edit, TDataSource *source, const QString &fieldName)
        : TFieldBinding(edit, source, fieldName)
        , m_edit(edit)
    {
        // Qt shows the special text in place of the minimum date only when that text is not empty,
        // hence a blank instead of nothing.
        if (edit->specialValueText().isEmpty())
            edit->setSpecialValueText(QStringLiteral(" "));
        // Dates read as everywhere else in the program, not in the desktop's language.
        if (edit->displayFormat() == edit->locale().dateFormat(QLocale::ShortFormat))
            edit->setDisplayFormat(QtDateFormat(ShortDateFormat()));
        connect(edit, &QDateEdit::dateChanged, this, [this](QDate date) {
            // The minimum date stands for null, so that date itself cannot be entered as a value;
            // the control's minimum should lie before every real date.
            UserChanged(date == m_edit->minimumDate() ? QVariant() : QVariant(date));
        });
    }

protected:
    void ShowValue(TField *field) override
    {
        const QDate date = field && !field->IsNull() ? field->AsDate() : QDate();
        m_edit->setDate(date.isValid() ? date : m_edit->minimumDate());
    }
    void ShowReadOnly(bool readOnly) override { m_edit->setReadOnly(readOnly); }

private:
    QDateEdit *m_edit;
};

// --- spin boxes ----------------------------------------------------------------------------------------

class SpinBoxBinding : public TFieldBinding
{
public:
    SpinBoxBinding(QSpinBox *spin, TDataSource *source, const QString &fieldName)
        : TFieldBinding(spin, source, fieldName)
        , m_spin(spin)
    {
        connect(spin, &QSpinBox::valueChanged, this, [this](int value) {
            // With a special value text and a minimum of -1, choosing -1 writes null; without that
            // text -1 is written as a number.
            UserChanged(NullShown() && value == m_spin->minimum() ? QVariant() : QVariant(value));
        });
    }

protected:
    void ShowValue(TField *field) override
    {
        if (!field || field->IsNull())
            m_spin->setValue(NullShown() ? m_spin->minimum() : 0);
        else
            m_spin->setValue(field->AsInteger());
    }
    void ShowReadOnly(bool readOnly) override { m_spin->setReadOnly(readOnly); }

private:
    bool NullShown() const { return !m_spin->specialValueText().isEmpty(); }
    QSpinBox *m_spin;
};

class DoubleSpinBoxBinding : public TFieldBinding
{
public:
    DoubleSpinBoxBinding(QDoubleSpinBox *spin, TDataSource *source, const QString &fieldName)
        : TFieldBinding(spin, source, fieldName)
        , m_spin(spin)
    {
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this](double value) {
            const TField *field = Field();
            // Exact comparison works here because the control clamps to this same minimum value.
            if (NullShown() && value == m_spin->minimum())
                UserChanged(QVariant());
            else if (field && IsMoneyFieldType(field->DataType()))
                UserChanged(QVariant::fromValue(Currency(value)));
            else
                UserChanged(value);
        });
    }

protected:
    void ShowValue(TField *field) override
    {
        if (!field || field->IsNull())
            m_spin->setValue(NullShown() ? m_spin->minimum() : 0);
        else if (IsMoneyFieldType(field->DataType()))
            m_spin->setValue(field->AsCurrency().toDouble());
        else
            m_spin->setValue(field->AsFloat());
    }
    void ShowReadOnly(bool readOnly) override { m_spin->setReadOnly(readOnly); }
    void FieldBound(TField *field) override
    {
        // FieldBound runs at every refresh. The flag applies the money look once, so decimals or a
        // locale set on the control afterwards are not overwritten.
        if (field && IsMoneyFieldType(field->DataType()) && !m_moneyLook) {
            m_moneyLook = true;
            m_spin->setDecimals(2);
            m_spin->setLocale(QLocale(QLocale::Portuguese, QLocale::Portugal));
        }
    }

private:
    bool NullShown() const { return !m_spin->specialValueText().isEmpty(); }
    QDoubleSpinBox *m_spin;
    bool m_moneyLook = false;
};

// --- memos ---------------------------------------------------------------------------------------------

class PlainTextEditBinding : public TFieldBinding
{
public:
    PlainTextEditBinding(QPlainTextEdit *edit, TDataSource *source, const QString &fieldName)
        : TFieldBinding(edit, source, fieldName)
        , m_edit(edit)
    {
        // textChanged also fires for setPlainText; m_refreshing keeps that from being written back
        // as a user's change.
        connect(edit, &QPlainTextEdit::textChanged, this, [this] { UserChanged(m_edit->toPlainText()); });
    }

protected:
    void ShowValue(TField *field) override
    {
        const QString text = field ? field->AsString() : QString();
        // setPlainText resets the cursor and the undo history, so it is called only when the text
        // differs.
        if (m_edit->toPlainText() != text)
            m_edit->setPlainText(text);
    }
    void ShowReadOnly(bool readOnly) override { m_edit->setReadOnly(readOnly); }
    // Setting the text again would move the cursor under the user's hands.
    bool ShowAfterWrite() const override { return false; }

private:
    QPlainTextEdit *m_edit;
};

} // namespace

TFieldBinding *BindLineEdit(QLineEdit *edit, TDataSource *source, const QString &fieldName)
{
    return MakeBinding<LineEditBinding>(edit, source, fieldName);
}

TFieldBinding *BindComboBox(QComboBox *combo, TDataSource *source, const QString &fieldName, const QVariantList &values)
{
    return MakeBinding<ComboBoxBinding>(combo, source, fieldName, values);
}

TFieldBinding *BindCheckBox(QCheckBox *check, TDataSource *source, const QString &fieldName)
{
    return MakeBinding<CheckBoxBinding>(check, source, fieldName);
}

// Qt reads "MM" as the month and "mm" as minutes, so m becomes upper case while y and d become
// lower case: "YYYY/MM/DD" gives "yyyy/MM/dd". Text between single quotes and all other characters
// are copied unchanged, the quotes included.
QString QtDateFormat(const QString &format)
{
    QString qt;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        const char16_t lower = c.toLower().unicode();
        if (quoted || (lower != u'y' && lower != u'm' && lower != u'd'))
            qt += c;
        else
            qt += lower == u'm' ? QLatin1Char('M') : QChar(lower);
    }
    return qt;
}

TFieldBinding *BindDateEdit(QDateEdit *edit, TDataSource *source, const QString &fieldName)
{
    return MakeBinding<DateEditBinding>(edit, source, fieldName);
}

TFieldBinding *BindSpinBox(QSpinBox *spin, TDataSource *source, const QString &fieldName)
{
    return MakeBinding<SpinBoxBinding>(spin, source, fieldName);
}

TFieldBinding *BindDoubleSpinBox(QDoubleSpinBox *spin, TDataSource *source, const QString &fieldName)
{
    return MakeBinding<DoubleSpinBoxBinding>(spin, source, fieldName);
}

TFieldBinding *BindPlainTextEdit(QPlainTextEdit *edit, TDataSource *source, const QString &fieldName)
{
    return MakeBinding<PlainTextEditBinding>(edit, source, fieldName);
}

// Items are appended, so the combo box must come in empty for item i to match values[i]. An
// emptyText "None" with a null emptyValue and a row (3, "North") gives the items "None" and
// "North" with the values null and 3. Without emptyText, emptyValue is not used.
TFieldBinding *BindLookupComboBox(QComboBox *combo, TDataSource *source, const QString &fieldName,
                                  const QList<QVariantList> &rows, const QString &emptyText, const QVariant &emptyValue)
{
    QVariantList values;
    if (!emptyText.isEmpty()) {
        combo->addItem(emptyText);
        values << emptyValue;
        combo->setPlaceholderText(emptyText);
    }
    for (const QVariantList &row : rows) {
        // A row with fewer than two entries gets an empty text, and an empty row also a null
        // value, as value() does not fail beyond the end.
        combo->addItem(row.value(1).toString());
        values << row.value(0);
    }
    // Binding comes last because its first refresh looks for the field's value among the items.
    return BindComboBox(combo, source, fieldName, values);
}

} // namespace tolmar
