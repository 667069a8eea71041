/*
 * Supplies the button row the administration dialogs share and makes their windows known to the
 * start form. Registration only stores callbacks under window names; a dialog is built on the
 * stack when its callback runs, and is gone once its modal run ends.
 */
#include "adminwindows.h"

#include "backupnewform.h"
#include "changepassform.h"
#include "companyeditform.h"
#include "startformlogic.h"
#include "prompter.h"
#include "useradminform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace tolmar {

OkCancelButtons AddOkCancel(QDialog &dialog, QFormLayout &layout, std::function<void()> onOk)
{
    OkCancelButtons buttons;
    buttons.ok = new QPushButton(QStringLiteral("OK"), &dialog);
    buttons.ok->setObjectName(QStringLiteral("OK"));
    buttons.ok->setDefault(true);
    buttons.cancelar = new QPushButton(QStringLiteral("Cancelar"), &dialog);
    buttons.cancelar->setObjectName(QStringLiteral("Cancelar"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(buttons.ok);
    row->addWidget(buttons.cancelar);
    layout.addRow(row);
    // The handler moves into the connection and lives as long as that does; with the dialog as
    // context, the connection ends with the dialog. Nothing here calls accept(), so closing the
    // dialog after a successful "OK" is up to the handler.
    QObject::connect(buttons.ok, &QPushButton::clicked, &dialog, [handler = std::move(onOk)] {
        try {
            handler();
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        }
    });
    QObject::connect(buttons.cancelar, &QPushButton::clicked, &dialog, &QDialog::reject);
    return buttons;
}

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
    // Unlike the two windows above, this one needs the code it is called with and passes it to the
    // form.
    RegisterStartFormWindow(kCompanyEditWindow, [](TEControl &control, const QString &code, QWidget *parent) {
        TcompanyEditForm form(control, code, parent);
        form.exec();
    });
    RegisterBackupWindow();
}

} // namespace tolmar
