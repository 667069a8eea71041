#pragma once

#include <functional>

class QDialog;
class QFormLayout;
class QPushButton;

namespace tolmar {

// The "OK"/"Cancelar" row of the small administration dialogs: "OK" runs the handler, whose
// refusal is shown while the dialog stays open; "Cancelar" rejects.
struct OkCancelButtons
{
    QPushButton *ok = nullptr;
    QPushButton *cancelar = nullptr;
};
OkCancelButtons AddOkCancel(QDialog &dialog, QFormLayout &layout, std::function<void()> onOk);

// Registers the administration windows the start form opens (users, password, company record).
void RegisterAdministrationWindows();

} // namespace tolmar
