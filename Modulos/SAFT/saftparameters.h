#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace tolmar {

class Installation;
class TKTConfig;

// A company parameter of the audit file, kept in the company settings and edited in the export
// form. limit is the longest value a period export accepts (0: not checked); required values must
// not be blank.
struct SaftParameter
{
    QString key;
    QString caption;
    QString help;
    int limit = 0;
    bool required = false;
};

// The parameters in the order the form shows them; "Morada" starts its section at emp_address.
const QList<SaftParameter> &SaftParameters();

// A parameter as the file uses it: its stored value, or its default when that is empty (emp_name
// the company's name, emp_country "PT"). Nothing is written.
QString SaftParameterValue(const TKTConfig &settings, const QString &key, const QString &companyName);

// The checks of a period export: each required value is trimmed and stored back, must not be
// empty nor longer than its limit; then the registry and the postal-code rules. Throws ESaftError
// with the message the user sees.
void ValidateCompanyFields(TKTConfig &settings);

// What every build needs: the required values, with their defaults, must not be blank (no length
// check, nothing stored). Throws ESaftError.
void CheckCompanyFieldsFilled(const TKTConfig &settings, const QString &companyName);

// The producer's tax number and the software's certificate number come from the installation; a
// file without them is refused by the tax authority. Throws ESaftError naming each missing setting
// and where it is set, so nothing is written.
void CheckProducerSettings(const Installation &installation);

// "Lisboa 999" or a tax number alone: at most one blank, and digits only after it.
bool IsValidRegistry(const QString &registry);
// "9999-999".
bool IsValidPostalCode(const QString &postalCode);

// "SAFT_" + nif + "_" + YYYYMMDD + "_" + YYYYMMDD + ".xml".
QString ProposedPeriodFileName(const QString &nif, const QDate &start, const QDate &end);
// Tipo_Numero_Sufixo.xml with every backslash and slash turned into "_".
QString ProposedDocumentFileName(const QString &tipo, const QString &numero, const QString &sufixo);

// The comma text of document keys handed to a selection export, each a whole number; anything else
// is refused with ESaftError, so no caller text reaches a statement. Empty items are skipped.
QList<qint64> ParseSelectionKeys(const QString &commaText);

} // namespace tolmar
