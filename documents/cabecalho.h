#pragma once

#include "ktconfig.h"

#include <QDialog>
#include <QString>

namespace tolmar {

class TEmpresa;

namespace rpt {
class Band;
class Report;
} // namespace rpt

// "Editar cabeçalho": the designer of the company's page header (the logo and free texts placed
// over it), kept in the file config.cbc of the company folder. Created without being shown it is
// also the loader and renderer that the printed documents and statements use.
class TCabecalhoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCabecalhoForm(TEmpresa &company, QWidget *parent = nullptr);
    ~TCabecalhoForm() override;

    // Loads the file into the store and creates the texts on the stage; a missing file leaves an
    // empty design.
    void LoadFromFile(const QString &path);
    // Writes every text of the stage into the store (not to disk).
    void SaveToConfig();
    // Puts the logo and the stored texts as items on the band.
    void RenderHeader(rpt::Band &band, rpt::Report &report);

    TKTConfig &Store() { return m_store; }

private:
    TEmpresa &m_company;
    TKTConfig m_store;
    QString m_path;
};

// The main window's "Cabeçalhos de impressão...": the designer on the company's config.cbc, modal.
void ShowHeaderDesigner(TEmpresa &company, QWidget *parent = nullptr);

} // namespace tolmar
