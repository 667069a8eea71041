#include "formtools.h"

#include "ktlang.h"

#include <QDialog>
#include <QPointer>

namespace tolmar {

int ShowModalForm(const std::function<QDialog *()> &factory)
{
    QPointer<QDialog> dialog = factory ? factory() : nullptr;
    if (!dialog)
        return QDialog::Rejected;
    const int result = dialog->exec();
    // A dialog that deletes itself on close may already be gone.
    delete dialog.data();
    return result;
}

void TranslateForm(QWidget *form)
{
    if (!form)
        return;
    form->setWindowTitle(TranslateCaption(form->windowTitle()));
    TranslateComponents(form);
}

} // namespace tolmar
