// Load and unload addresses of transport documents: placeholders until the panels exist.

#include "shipaddress.h"

namespace tolmar {

TshipAddress::TshipAddress(TD &td, QWidget *parent) : QGroupBox(QStringLiteral("Local de Carga"), parent), m_td(td) {}

TshipAddress::~TshipAddress() = default;

void TshipAddress::SetShipTo(bool shipTo)
{
    m_shipTo = shipTo;
    setTitle(shipTo ? QStringLiteral("Local de Descarga") : QStringLiteral("Local de Carga"));
}

void TshipAddress::SetDataSource(TDataSource *source)
{
    m_source = source;
}

void TshipAddress::BindFields() {}

void TshipAddress::SetEditable(bool editable)
{
    m_editable = editable;
}

TshipAddressSearch::TshipAddressSearch(TD &td, QWidget *parent) : QDialog(parent), m_td(td) {}

TshipAddressSearch::~TshipAddressSearch() = default;

void TshipAddressSearch::SetShipTo(bool shipTo)
{
    m_shipTo = shipTo;
}

} // namespace tolmar
