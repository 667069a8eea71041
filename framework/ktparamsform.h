#pragma once

#include "paramfields.h"
#include "paramlookup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <memory>
#include <vector>

class QPushButton;
class QScrollArea;

namespace tolmar {

class TDataSource;
class TKTConfig;

// Asks for a few values before a report or a list runs. The caller describes the fields and hands
// over the settings object that holds their values (each under the key prefix + the field's name);
// the dialog shows one row per field and, on OK, writes the values back. Cancel writes nothing.
class TKTParamsForm : public QDialog
{
    Q_OBJECT
public:
    // Each field's editor, of its own type; the others stay null.
    struct Editors
    {
        QPointer<QLineEdit> edit;
        QPointer<QDateEdit> date;
        QPointer<QDoubleSpinBox> number; // "number" and "currency"
        QPointer<QCheckBox> check;
        QPointer<QGroupBox> radioBox;
        QPointer<QButtonGroup> radios; // button ids are the choices' indexes
        QPointer<QComboBox> lookup;
        QPointer<ParamLookupModel> lookupChoices;
    };

    TKTParamsForm(const QString &caption, TKTConfig &values, const QString &prefix, QWidget *parent = nullptr);
    ~TKTParamsForm() override;

    // Appends a field: parameters is a comma text of name=value pairs and may be empty. A lookup
    // ("rxlookup") shows the records of lookupSource, which the caller keeps open while the dialog runs.
    void AddField(const QString &name, const QString &caption, const QString &type, const QString &parameters,
                  const QString &help, TDataSource *lookupSource = nullptr);

    // Runs the dialog: 1 after OK, else 0.
    int Execute();
    int Result() const { return m_result; }

    // Shows a field's help text in an information box.
    void defbuttonClick(int fieldIndex);

    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    const ParamField &Field(int index) const { return m_fields.at(static_cast<size_t>(index)).description; }
    const Editors &FieldEditors(int index) const { return m_fields.at(static_cast<size_t>(index)).editors; }
    QWidget *Row(int index) const { return m_fields.at(static_cast<size_t>(index)).row; }
    QToolButton *HelpButton(int index) const { return m_fields.at(static_cast<size_t>(index)).helpButton; }
    QScrollArea *ScrollBox() const { return m_scroll; }
    QPushButton *OKButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct FieldRow
    {
        ParamField description;
        QPointer<TDataSource> lookupSource;
        Editors editors;
        QPointer<QWidget> row;
        QPointer<QToolButton> helpButton;
        bool loaded = false; // its value reached its editor
    };

    void BuildRows();
    QWidget *BuildRow(FieldRow &field, int index, int top, int rowWidth, int captionWidth);
    // The caption column: 100 pixels, or what the widest word of a caption needs at the dialog's
    // font (at most half the row). Captions wrap between words, and a row grows with its caption.
    int CaptionColumnWidth(int rowWidth) const;
    void CreateEditor(FieldRow &field, QWidget *row);
    void LoadValues();
    void LoadValue(const FieldRow &field);
    void WriteValues();
    void OKClick();
    void CancelClick();
    QString KeyOf(const FieldRow &field) const;

    TKTConfig &m_values;
    QString m_prefix;
    std::vector<FieldRow> m_fields;
    bool m_built = false;
    int m_result = 0;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    QToolButton *m_defbutton = nullptr; // hidden: lends its glyph to the help buttons
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// A parameter dialog with its caption, over the values under the key prefix.
std::unique_ptr<TKTParamsForm> KTNewParamsForm(const QString &caption, TKTConfig &values, const QString &prefix);

} // namespace tolmar
