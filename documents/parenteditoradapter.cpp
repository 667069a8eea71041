/*
 * Forwards each call of the record editor interface to the editor it owns, adding no state or
 * checks of its own.
 */
#include "parenteditoradapter.h"

namespace tolmar {

// Takes ownership; the editor lives as long as the adapter. It must not be null, since the methods
// use it unchecked.
ParentEditorAdapter::ParentEditorAdapter(std::unique_ptr<TParentEditRecord> editor)
    : m_editor(std::move(editor))
{
}

ParentEditorAdapter::~ParentEditorAdapter() = default;

void ParentEditorAdapter::SetModuleCode(const QString &cls)
{
    m_editor->SetModuleCode(cls);
}

void ParentEditorAdapter::SetGoBackCaption(const QString &caption)
{
    m_editor->SetGoBackCaption(caption);
}

void ParentEditorAdapter::EditRecord(const QString &key)
{
    m_editor->EditRecord(key);
}

void ParentEditorAdapter::NewRecord()
{
    m_editor->NewRecord();
}

bool ParentEditorAdapter::WentBack() const
{
    return m_editor->WentBack();
}

QString ParentEditorAdapter::ResultLink() const
{
    return m_editor->ResultLink();
}

// Nothing is built here: make runs at each call of the returned factory, so each adapter gets the
// editor made for it.
TDEditorFactory ParentEditorFactory(std::function<std::unique_ptr<TParentEditRecord>()> make)
{
    return [make = std::move(make)]() -> std::unique_ptr<TDRecordEditor> {
        return std::make_unique<ParentEditorAdapter>(make());
    };
}

} // namespace tolmar
