/*
 * Lays out and fills a printed list of entities, each with its address, tax number and telephones.
 * The constructor creates the columns, BeforePrint opens the caller's query, and PrintRow fills
 * the columns for one row at a time. Columns are found again by name, so the names in the
 * constructor and in PrintRow must agree.
 */
#include "entreport.h"

#include "empresa.h"
#include "faclistreport.h"
#include "sqlconnection.h"
#include "td.h"

namespace tolmar {

namespace {

constexpr qreal kEntityRowHeight = 28; // the entity's line and its phones' line

} // namespace

TEntReport::TEntReport(TD &td, EntReportQuery query) : m_td(td), m_query(std::move(query))
{
    title = QStringLiteral("Listagem de Entidades");
    StampCompany(*this, m_td);

    AddHeading(QStringLiteral("Nº"), 0, 40, Qt::AlignRight);
    AddHeading(QStringLiteral("Nome"), 48, 220);
    AddHeading(QStringLiteral("Morada"), 272, 340);
    // The last column takes whatever width the band has left after 616.
    AddHeading(QStringLiteral("Contribuinte"), 616, BandWidth() - 616);
    DetailBand().height = kEntityRowHeight;
    AddColumn(QStringLiteral("Serie"), 0, 40, Qt::AlignRight);
    AddColumn(QStringLiteral("Nome"), 48, 220);
    rpt::Label &morada = AddColumn(QStringLiteral("Morada2"), 272, 340);
    // A long address wraps and the row grows; the phones stay under it.
    morada.wordWrap = true;
    morada.autoStretch = true;
    AddColumn(QStringLiteral("Contrib"), 616, BandWidth() - 616);
    rpt::Label &phones = AddColumn(QStringLiteral("Telefs"), 48, BandWidth() - 48);
    // Puts the bottom of the phones' line at the bottom of the 28-unit row: a label 12 high would
    // start at 16.
    phones.rect.moveTop(kEntityRowHeight - phones.rect.height());
    phones.alignToBandBottom = true;
}

TEntReport::~TEntReport() = default;

void TEntReport::BeforePrint()
{
    // The base prepares itself before the rows are opened.
    TParentListReport::BeforePrint();
    OpenRows(m_td.Company().Database(), m_query.sql, m_query.params);
}

// Runs one query for each printed entity; an entity without telephones gives an empty list.
QList<EntPhone> TEntReport::Phones(int entity) const
{
    QList<EntPhone> phones;
    for (const QVariantList &row : m_td.Company().Database().Select(
             QStringLiteral("SELECT Descr, Pais, Zona, Telefone FROM entphones WHERE Parent = ? ORDER BY Serie"),
             {entity}))
        phones.append({row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                       row.value(3).toString()});
    return phones;
}

bool TEntReport::PrintRow(rpt::Band &)
{
    const auto text = [this](const char *field) { return RowText(field); };
    const int entity = RowValue(QStringLiteral("Serie")).toInt();
    Column(QStringLiteral("Serie")).text = QString::number(entity);
    Column(QStringLiteral("Nome")).text = text("Nome");
    // Morada2 is composed from three fields of the row, so the query must supply them all.
    Column(QStringLiteral("Morada2")).text = EntMorada2(text("Morada"), text("Zipcode"), text("NomePais"));
    Column(QStringLiteral("Contrib")).text = text("Contrib");
    // The flag tells EntPhonesText whether the entity belongs to the home country.
    Column(QStringLiteral("Telefs")).text =
        EntPhonesText(Phones(entity), text("CodPais") == QLatin1String(kHomeCountry));
    return true;
}

} // namespace tolmar
