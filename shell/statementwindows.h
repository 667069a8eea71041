#pragma once

#include "facreportoutput.h"

#include <QString>

class QWidget;

namespace tolmar {

class TD;

// Registers the openers of the statements and the account listings with the main window's menu.
void RegisterStatementWindows();

// The statements dialog for one entity, preset to the account type (the current-account
// window's "Imprimir extracto"); nothing while no company is open.
void OpenStatementFor(int entity, const QString &type);

// "Mapa de cobranças por mês...": asks the month through the parameter dialog, then previews the
// map of that month (into preview when given).
void RunMapaCobrancas(TD &td, QWidget *parent = nullptr, const PrintSink &preview = {});

} // namespace tolmar
