// Copying lines from other documents: a placeholder until the dialog exists.

#include "faccopylines.h"

namespace tolmar {

TFACCopyLinesForm::TFACCopyLinesForm(TD &td, TFAC &fac, QWidget *parent) : QDialog(parent), m_td(td), m_fac(fac) {}

TFACCopyLinesForm::~TFACCopyLinesForm() = default;

} // namespace tolmar
