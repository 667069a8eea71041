#include "ktdbisamparentform.h"

#include "ktlog2.h"
#include "pagequery.h"
#include "pageservices.h"
#include "prompter.h"

#include <QTableView>

namespace tolmar {

QString ReadFailureText(const std::exception &e)
{
    return QStringLiteral("Erro ao ler de base de dados:\r") + ExceptionClassName(e) + QLatin1Char('\r') +
           ExceptionMessage(e);
}

TKTDBISAMParentForm::TKTDBISAMParentForm(QWidget *parent)
    : TKTDBParentForm(parent)
    , m_query(new TPageQuery(this))
{
    m_query->setObjectName(QStringLiteral("Query"));
    if (IPageServices *services = PageServices())
        m_query->SetConnection(services->CompanyConnection());
    SetGridModel(m_query);
}

TKTDBISAMParentForm::~TKTDBISAMParentForm() = default;

void TKTDBISAMParentForm::SetConnection(SqlConnection *db)
{
    m_query->Close();
    m_query->SetConnection(db);
}

void TKTDBISAMParentForm::BuildSQL()
{
    TKTDBParentForm::BuildSQL();
    BuildSelect(QStringLiteral("*"), {QString()}, QString());
}

void TKTDBISAMParentForm::RunSQL()
{
    m_query->Close();
    m_query->SetSQL(SQL());
    try {
        m_query->Open();
    } catch (const std::exception &e) {
        m_query->Close();
        ShowError(ReadFailureText(e));
    }
}

void TKTDBISAMParentForm::Refresh()
{
    m_query->Refresh();
}

bool TKTDBISAMParentForm::CurrentRowValue(const QString &fieldName, QVariant *value)
{
    if (!m_query->Active() || m_query->rowCount() == 0)
        return false;
    // Like a dataset, the query always stands on a row: the first until one is chosen.
    const int row = qMax(0, grid()->currentIndex().row());
    *value = m_query->Value(row, fieldName);
    return true;
}

} // namespace tolmar
