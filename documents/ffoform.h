#pragma once

#include "ktdbisamparentform.h"

namespace tolmar {

class TD;

// The supplier documents of one entity ("FFO", parameter "ent"), titled with the entity's name.
// Nothing in the program creates or changes supplier documents, so the list offers no record
// actions.
class TFFOForm : public TKTDBISAMParentForm
{
    Q_OBJECT
public:
    explicit TFFOForm(TD &td, QWidget *parent = nullptr);
    ~TFFOForm() override;

    int Entity() const { return m_entity; }

    // Reads the entity from the current link, titles the page with its name and lists its documents.
    void Activate() override;
    void BuildSQL() override;
    void RunSQL() override;

protected:
    void InsertExecute() override {}
    void EditExecute() override {}

private:
    int m_entity = 0;
};

// The supplier documents page of the open company, for the "FFO" command; null while no company
// is open.
QWidget *MakeSupplierDocumentsPage();

} // namespace tolmar
