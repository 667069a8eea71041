#pragma once

#include "saft2013form.h"

namespace tolmar {

// "Produção de ficheiro SAFT-PT" of the earlier 1.01_01 file: the 1.04_01 export form for a
// period only, editing the first eight company parameters on its "SAFT-PT" page (with "Incluir
// documentos importados" beside them), proposing no file name, and writing the older file.
class TsaftForm : public Tsaft2013Form
{
    Q_OBJECT
public:
    explicit TsaftForm(TD &td, QWidget *parent = nullptr, SaftBuildServices services = {});

    // The file of the form's period: the parameters are saved to the company settings first.
    // Raises the build's own message on failure.
    void BuildFile(const QString &fileName);

protected:
    void RunBuild(const QString &fileName) override;
};

} // namespace tolmar
