#pragma once

#include "datasource.h"
#include "flexchange.h"
#include "ktobject.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolmar {

class TKTConfig;
class TKTFlexField;

// Builds a data-entry form in code: rows added by name, one below the other, in a container,
// with optional section captions between them. The container owns the rows; the builder keeps
// them by name and in the order they were added, and runs the change handler as values change.
class TKTFlexForm : public KTObject
{
public:
    // (user data, field name, row, depth): depth 1 for a change the user made, deeper for changes
    // a running handler made.
    using ChangeHandler = std::function<void(void *data, const QString &fieldName, TKTFlexField *field, int depth)>;
    // (user data, field name): the caption of a row with HasURL was clicked.
    using CaptionLinkHandler = std::function<void(void *data, const QString &fieldName)>;

    explicit TKTFlexForm(const QString &name, QWidget *container = nullptr);
    ~TKTFlexForm() override;
    TKTFlexForm(const TKTFlexForm &) = delete;
    TKTFlexForm &operator=(const TKTFlexForm &) = delete;

    QString className() const override { return QStringLiteral("TKTFlexForm"); }

    const QString &Name() const { return m_name; }
    QWidget *Container() const { return m_container; }
    void SetContainer(QWidget *container) { m_container = container; }

    // Where the next row goes.
    int Left() const { return m_left; }
    void SetLeft(int left) { m_left = left; }
    int Top() const { return m_top; }
    void SetTop(int top) { m_top = top; }
    int RowHeight() const { return m_rowHeight; }
    void SetRowHeight(int height) { m_rowHeight = height; }
    int RowWidth() const { return m_rowWidth; }
    void SetRowWidth(int width) { m_rowWidth = width; }
    // The width asked for the captions; a caption that would not fit at the row's font widens the
    // caption column of every row, so no caption is cut and the editors stay aligned.
    int CaptionWidth() const { return m_captionWidth; }
    void SetCaptionWidth(int width) { m_captionWidth = width; }
    // The caption column the rows have: at least CaptionWidth.
    int FittedCaptionWidth() const { return qMax(m_captionWidth, m_fittedCaptionWidth); }
    // Given to the rows added from now on.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *source) { m_dataSource = source; }

    // While locked, changes neither mark the form modified nor reach the handler.
    bool Locked() const { return m_changes.Locked(); }
    void SetLocked(bool locked) { m_changes.SetLocked(locked); }
    bool Modified() const { return m_changes.Modified(); }
    void SetModified(bool modified) { m_changes.SetModified(modified); }

    // Adds a row (height -1: the default row height). A name already present raises
    // "TKTFlexForm: duplicate field "<name>"".
    TKTFlexField *AddField(const QString &name, const QString &fieldClass, const QString &caption,
                           const QString &helpText = QString(), int height = -1);
    // A section drawn before the next row: a gap, the caption (none for "" or "-") and a line.
    void BeginSection(const QString &caption);
    TKTFlexField *FieldByName(const QString &name) const;
    // The rows in the order they were added.
    QList<TKTFlexField *> Fields() const;
    void ClearErrors();
    // Every row's value under its field name.
    void LoadFromCFG(TKTConfig &settings);
    void SaveToCFG(TKTConfig &settings);

    void SetOnChange(ChangeHandler handler, void *data = nullptr);
    void SetOnCaptionLink(CaptionLinkHandler handler, void *data = nullptr);
    // The names whose change handler is running, outermost first.
    const QStringList &RunningChanges() const { return m_changes.Running(); }

    // What the rows report.
    void FieldChanged(const QString &fieldName, TKTFlexField *field);
    void CaptionLinkClicked(const QString &fieldName);

private:
    void DrawPendingSection();

    QString m_name;
    QPointer<QWidget> m_container;
    int m_left = 0;
    int m_top = 0;
    int m_rowHeight = 25;
    int m_rowWidth = 180;
    int m_captionWidth = 75;
    int m_fittedCaptionWidth = 0;
    bool m_readOnly = false;
    QPointer<TDataSource> m_dataSource;
    std::optional<QString> m_pendingSection;
    QHash<QString, QPointer<TKTFlexField>> m_byName;
    QList<QPointer<TKTFlexField>> m_ordered;
    FlexChangeTracker m_changes;
    ChangeHandler m_onChange;
    void *m_onChangeData = nullptr;
    CaptionLinkHandler m_onCaptionLink;
    void *m_onCaptionLinkData = nullptr;
};

} // namespace tolmar
