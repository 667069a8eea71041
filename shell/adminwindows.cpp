#include "adminwindows.h"

#include "changepassform.h"
#include "companyeditform.h"
#include "startformlogic.h"
#include "useradminform.h"

namespace tolmar {

void RegisterAdministrationWindows()
{
    RegisterStartFormWindow(kUserAdminWindow, [](TEControl &control, const QString &, QWidget *parent) {
        TUserAdminForm form(control, parent);
        form.exec();
    });
    RegisterStartFormWindow(kChangePasswordWindow, [](TEControl &control, const QString &, QWidget *parent) {
        TchangePassForm form(control, parent);
        form.exec();
    });
    RegisterStartFormWindow(kCompanyEditWindow, [](TEControl &control, const QString &code, QWidget *parent) {
        TcompanyEditForm form(control, code, parent);
        form.exec();
    });
}

} // namespace tolmar
