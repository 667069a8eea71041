#pragma once

#include "datasource.h"
#include "flexlayout.h"
#include "ktflexclass.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

class QLabel;

namespace tolmar {

class TField;
class TKTConfig;
class TKTFlexForm;

// One row of a flex form: a caption, an optional right caption, help and error buttons, and an
// editor of a registered class. Parts are placed by fixed pixel geometry (LayoutFlexRow). A row
// may be bound to a field of a data source, whose name is the row's field name plus its suffix.
class TKTFlexField : public QWidget
{
    Q_OBJECT
public:
    explicit TKTFlexField(QWidget *parent = nullptr);
    ~TKTFlexField() override;

    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    const QString &CaptionRight() const { return m_captionRight; }
    void SetCaptionRight(const QString &caption);
    int CaptionRightWidth() const { return m_captionRightWidth; }
    void SetCaptionRightWidth(int width);
    Qt::Alignment CaptionRightAlign() const { return m_captionRightAlign; }
    void SetCaptionRightAlign(Qt::Alignment align);
    int CaptionWidth() const { return m_captionWidth; }
    void SetCaptionWidth(int width);
    const QString &HelpText() const { return m_helpText; }
    void SetHelpText(const QString &text);
    const QString &ErrorText() const { return m_errorText; }
    void SetErrorText(const QString &text);
    // Makes the editor of a registered class; an unknown name leaves the row without editor and
    // with an error naming the class.
    const QString &FieldClass() const { return m_fieldClass; }
    void SetFieldClass(const QString &name);
    const QString &FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    int ControlMaxWidth() const { return m_controlMaxWidth; }
    void SetControlMaxWidth(int width);
    TKTFlexLayoutType LayoutType() const { return m_layoutType; }
    void SetLayoutType(TKTFlexLayoutType type);
    // A caption that works as a link to the builder's caption-link handler.
    bool HasURL() const { return m_hasURL; }
    void SetHasURL(bool hasURL);
    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *source);
    const QString &DataFieldSuffix() const { return m_dataFieldSuffix; }
    void SetDataFieldSuffix(const QString &suffix);
    bool IsMultiLang() const { return m_isMultiLang; }
    void SetIsMultiLang(bool multiLang) { m_isMultiLang = multiLang; }
    // Misc1..Misc4: free values passed on to the editor.
    const QString &Misc(int n) const { return m_misc.at(std::size_t(n - 1)); }
    void SetMisc(int n, const QString &value);
    void SetMisc1(const QString &value) { SetMisc(1, value); }
    void SetMisc2(const QString &value) { SetMisc(2, value); }
    void SetMisc3(const QString &value) { SetMisc(3, value); }
    void SetMisc4(const QString &value) { SetMisc(4, value); }
    int Charset() const { return m_charset; }
    void SetCharset(int charset);

    std::function<void(TKTFlexField *)> OnCaptionRightClick;
    std::function<void(TKTFlexField *)> OnChange;

    TKTFlexClass *Editor() const { return m_editor.get(); }
    // The builder that made the row; none for a row placed by hand.
    TKTFlexForm *Builder() const { return m_builder; }
    void SetBuilder(TKTFlexForm *builder) { m_builder = builder; }
    // The bound field's name, and the field while the source is active.
    QString DataFieldName() const { return m_fieldName + m_dataFieldSuffix; }
    TField *BoundField() const;

    // The editor's value under the key prefix + field name; nothing without an editor.
    void LoadFromCFG(const QString &prefix, TKTConfig &settings);
    void SaveToCFG(const QString &prefix, TKTConfig &settings);

    // What the editor reports.
    void EditorChanged();
    void EditorEntered();
    void EditorLeft();

    // The help and error buttons' actions: a 5-second balloon with a builder, else a box.
    void ShowHelp();
    void ShowError();

    QLabel *CaptionLabel() const { return m_captionLabel; }
    QLabel *CaptionRightLabel() const { return m_captionRightLabel; }
    QToolButton *HelpButton() const { return m_helpButton; }
    QToolButton *ErrorButton() const { return m_errorButton; }

    // Places the parts for the row's size.
    void Relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *Button(QPointer<QToolButton> &button, bool help);
    void ShowBalloon(QToolButton *button, const QString &text);
    void CaptionClicked();
    void DataChange();

    QString m_caption;
    QString m_captionRight;
    int m_captionRightWidth = 0;
    Qt::Alignment m_captionRightAlign = Qt::AlignLeft | Qt::AlignTop;
    int m_captionWidth = 50;
    QString m_helpText;
    QString m_errorText;
    QString m_fieldClass;
    QString m_fieldName;
    bool m_readOnly = false;
    bool m_required = false;
    int m_controlMaxWidth = 0;
    TKTFlexLayoutType m_layoutType = TKTFlexLayoutType::ltNormal;
    bool m_hasURL = false;
    QString m_dataFieldSuffix;
    bool m_isMultiLang = false;
    std::array<QString, 4> m_misc;
    int m_charset = 0;

    QLabel *m_captionLabel;
    QLabel *m_captionRightLabel;
    QPointer<QToolButton> m_helpButton;
    QPointer<QToolButton> m_errorButton;
    std::unique_ptr<TKTFlexClass> m_editor;
    TKTFlexForm *m_builder = nullptr;

    QPointer<TDataSource> m_dataSource;
    QList<QMetaObject::Connection> m_sourceConnections;
    bool m_loadingFromField = false;
    bool m_savingToField = false;
};

} // namespace tolmar
