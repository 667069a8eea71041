/*
 * Adapts the shared export form to the 1.01_01 file: the constructor passes another page layout,
 * and RunBuild, called from the base form's button handler, leads to BuildFile.
 */
#include "saft101form.h"

#include "ktflexform.h"
#include "saft101builder.h"
#include "td.h"

#include <QCheckBox>
#include <QDateEdit>

namespace tolmar {

namespace {

// emp_id to emp_country: the older file has no Email and no Website.
constexpr qsizetype kParameters = 8;

} // namespace

TsaftForm::TsaftForm(TD &td, QWidget *parent, SaftBuildServices services)
    : Tsaft2013Form(td, parent, std::move(services), {QStringLiteral("SAFT-PT"), kParameters, true, false})
{
    setObjectName(QStringLiteral("saftForm"));
}

void TsaftForm::BuildFile(const QString &fileName)
{
    // Saved first because the builder reads its parameters from the company settings, not from the
    // form.
    FlexForm().SaveToCFG(m_td.CompanyConfig());
    Saft101Builder builder(m_td, m_services);
    builder.SetPeriod(dt1()->date(), dt2()->date());
    builder.SetIncludeImported(inclImported()->isChecked());
    builder.BuildFile(fileName);
}

void TsaftForm::RunBuild(const QString &fileName)
{
    BuildFile(fileName);
}

} // namespace tolmar
