// The page header designer: placeholders until the designer exists.

#include "cabecalho.h"

namespace tolmar {

TCabecalhoForm::TCabecalhoForm(TEmpresa &company, QWidget *parent)
    : QDialog(parent), m_company(company), m_store(QStringLiteral("cabecalho"))
{
    setWindowTitle(QStringLiteral("Editar cabeçalho"));
}

TCabecalhoForm::~TCabecalhoForm() = default;

void TCabecalhoForm::LoadFromFile(const QString &path)
{
    m_path = path;
}

void TCabecalhoForm::SaveToConfig() {}

void TCabecalhoForm::RenderHeader(rpt::Band &, rpt::Report &) {}

void ShowHeaderDesigner(TEmpresa &company, QWidget *parent)
{
    TCabecalhoForm form(company, parent);
    form.exec();
}

} // namespace tolmar
