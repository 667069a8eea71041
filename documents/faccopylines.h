#pragma once

#include <QDialog>

namespace tolmar {

class TD;
class TFAC;

// "Copiar linhas de descrição": copies marked lines of another posted document of the same client
// and currency into the current document. Modal; works on TD's current document.
class TFACCopyLinesForm : public QDialog
{
    Q_OBJECT
public:
    TFACCopyLinesForm(TD &td, TFAC &fac, QWidget *parent = nullptr);
    ~TFACCopyLinesForm() override;

private:
    TD &m_td;
    TFAC &m_fac;
};

} // namespace tolmar
