/*
 * Stacks rows down a container by advancing a running top position. A requested section is held
 * back until the next row arrives, then drawn just above it. Each row is registered twice through
 * guarded pointers, by name for lookup and in a list for whole-form work such as loading, saving
 * and clearing errors, so rows deleted elsewhere are skipped. Value changes reported by rows go
 * through the change tracker, which is handed the user's handler wrapped as a step.
 */
#include "ktflexform.h"

#include "ktexception.h"
#include "ktflexfield.h"
#include "ktlog2.h"
#include "ktwin7.h"

#include <QFrame>
#include <QLabel>

namespace tolmar {

TKTFlexForm::TKTFlexForm(const QString &name, QWidget *container)
    : m_name(name)
    , m_container(container)
{
    flexdetail::CountForm(+1);
}

TKTFlexForm::~TKTFlexForm()
{
    // Rows may outlive their builder (the container owns them): they must not call back.
    for (const QPointer<TKTFlexField> &row : std::as_const(m_ordered)) {
        // The guarded pointer is null when the row was already deleted, for instance together with
        // its container.
        if (!row)
            continue;
        row->SetBuilder(nullptr);
        // Without a container nothing else owns the row.
        if (!row->parentWidget())
            delete row.data();
    }
    flexdetail::CountForm(-1);
}

TKTFlexField *TKTFlexForm::AddField(const QString &name, const QString &fieldClass, const QString &caption,
                                    const QString &helpText, int height)
{
    LogObject(this, QStringLiteral("AddField ") + name + QLatin1Char(':') + fieldClass + QStringLiteral(" \"") + caption
                        + QLatin1Char('"'));
    // Has to come before the row is placed, because drawing the section moves m_top down.
    DrawPendingSection();
    // A name stays taken even after its row is deleted, since entries are not removed from
    // m_byName.
    if (m_byName.contains(name))
        throw Exception(QStringLiteral("TKTFlexForm: duplicate field \"") + name + QLatin1Char('"'));
    if (height == -1)
        height = m_rowHeight;

    auto *row = new TKTFlexField(m_container);
    row->SetBuilder(this);
    row->SetFieldName(name);
    row->setGeometry(m_left, m_top, m_rowWidth, height);
    m_top += height;
    m_byName.insert(name, row);
    m_ordered.append(row);
    row->SetCaption(caption);
    // Example with a caption width of 75: a caption measuring 90 pixels gives fit = 94, so earlier
    // rows are widened to 94 and a later, shorter caption gets 94 too. The column never shrinks
    // when shorter captions follow.
    const int fit = row->CaptionLabel()->fontMetrics().horizontalAdvance(caption) + 4;
    if (fit > FittedCaptionWidth()) {
        m_fittedCaptionWidth = fit;
        for (const QPointer<TKTFlexField> &earlier : std::as_const(m_ordered))
            if (earlier && earlier != row)
                earlier->SetCaptionWidth(FittedCaptionWidth());
    }
    row->SetCaptionWidth(FittedCaptionWidth());
    row->SetHelpText(helpText);
    row->SetFieldClass(fieldClass);
    row->SetReadOnly(m_readOnly);
    row->SetDataSource(m_dataSource);
    // Qt keeps a child added to an already visible parent hidden until it is shown. Without a
    // container the call would open the row as a window of its own.
    if (m_container)
        row->show();
    return row;
}

void TKTFlexForm::BeginSection(const QString &caption)
{
    // Only one section can be pending: a second call before the next row replaces the first. An
    // empty caption still counts as pending, because the optional then holds a value.
    m_pendingSection = caption;
}

void TKTFlexForm::DrawPendingSection()
{
    if (!m_pendingSection)
        return;
    const QString caption = *m_pendingSection;
    m_pendingSection.reset();
    const FlexSectionGeometry g = LayoutFlexSection(m_left, m_top, m_rowWidth, caption);
    // Advances even without a container, so row positions come out the same whether or not the
    // section's widgets are made.
    m_top = g.nextTop;
    if (!m_container)
        return;
    if (g.hasCaption) {
        auto *label = new QLabel(caption, m_container);
        label->setObjectName(QStringLiteral("sectionCaption"));
        QFont font(UIFontName(), 9);
        font.setBold(true);
        label->setFont(font);
        label->move(g.captionPos);
        label->adjustSize();
        label->show();
    }
    auto *line = new QFrame(m_container);
    line->setObjectName(QStringLiteral("sectionLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(g.line);
    line->show();
}

TKTFlexField *TKTFlexForm::FieldByName(const QString &name) const
{
    // Gives null both for an unknown name and for a row that has since been deleted.
    return m_byName.value(name);
}

QList<TKTFlexField *> TKTFlexForm::Fields() const
{
    QList<TKTFlexField *> rows;
    for (const QPointer<TKTFlexField> &row : m_ordered) {
        if (row)
            rows.append(row);
    }
    return rows;
}

void TKTFlexForm::ClearErrors()
{
    for (TKTFlexField *row : Fields())
        row->SetErrorText(QString());
}

void TKTFlexForm::LoadFromCFG(TKTConfig &settings)
{
    for (TKTFlexField *row : Fields())
        row->LoadFromCFG(QString(), settings);
}

void TKTFlexForm::SaveToCFG(TKTConfig &settings)
{
    for (TKTFlexField *row : Fields())
        row->SaveToCFG(QString(), settings);
}

void TKTFlexForm::SetOnChange(ChangeHandler handler, void *data)
{
    m_onChange = std::move(handler);
    m_onChangeData = data;
}

void TKTFlexForm::SetOnCaptionLink(CaptionLinkHandler handler, void *data)
{
    m_onCaptionLink = std::move(handler);
    m_onCaptionLinkData = data;
}

void TKTFlexForm::FieldChanged(const QString &fieldName, TKTFlexField *field)
{
    FlexChangeTracker::Handler step;
    if (m_onChange) {
        // Without a handler the step stays empty, but the tracker is still told of the change.
        step = [this, field](const QString &name, int depth) { m_onChange(m_onChangeData, name, field, depth); };
    }
    m_changes.FieldChanged(fieldName, step);
}

void TKTFlexForm::CaptionLinkClicked(const QString &fieldName)
{
    if (m_onCaptionLink)
        m_onCaptionLink(m_onCaptionLinkData, fieldName);
}

} // namespace tolmar
