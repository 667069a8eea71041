#pragma once

#include "parenteditrecord.h"
#include "tdservices.h"

#include <functional>
#include <memory>

namespace tolmar {

// Lets the main data module drive an older record editor (entities, documents) through its
// editor interface: the editor itself lives in the framework, below the main data module.
class ParentEditorAdapter : public TDRecordEditor
{
public:
    explicit ParentEditorAdapter(std::unique_ptr<TParentEditRecord> editor);
    ~ParentEditorAdapter() override;

    void SetModuleCode(const QString &cls) override;
    void SetGoBackCaption(const QString &caption) override;
    void EditRecord(const QString &key) override;
    void NewRecord() override;
    bool WentBack() const override;
    QString ResultLink() const override;

    TParentEditRecord &Editor() const { return *m_editor; }

private:
    std::unique_ptr<TParentEditRecord> m_editor;
};

// What TDEditorRegistry::Register takes, for an editor made by `make`.
TDEditorFactory ParentEditorFactory(std::function<std::unique_ptr<TParentEditRecord>()> make);

} // namespace tolmar
