/*
 * Supplies the company parameters of the audit file, checks them before an export, and handles the
 * file names and document keys an export starts from. The list in SaftParameters drives both
 * company checks: ValidateCompanyFields works on the stored values and rewrites them trimmed,
 * while CheckCompanyFieldsFilled only reads, with the defaults of SaftParameterValue filled in.
 * Each check stops at the first bad field by throwing ESaftRefusal with a message for the user,
 * except that CheckProducerSettings gathers its missing settings into one message.
 */
#include "saftparameters.h"

#include "commatext.h"
#include "installation.h"
#include "ktconfig.h"
#include "saftformat.h"

namespace tolmar {

namespace {

// Gives the extra advice for keys whose expected form the caption does not tell; an empty result
// means that ThrowEmpty shows the plain message.
QString Hint(const QString &key)
{
    if (key == QLatin1String("emp_id"))
        return QStringLiteral("Preencha com [nome-da-conservatória] [nº-de-registo] - ex: \"Lisboa 999\"");
    if (key == QLatin1String("emp_postalcode"))
        return QStringLiteral("Preencha só o código (9999-999)");
    return {};
}

[[noreturn]] void ThrowEmpty(const SaftParameter &p)
{
    QString message = QStringLiteral("O campo \"") + p.caption + QStringLiteral("\" não pode estar vazio.");
    const QString hint = Hint(p.key);
    if (!hint.isEmpty())
        message += QLatin1Char('\r') + hint;
    throw ESaftRefusal(message);
}

// Accepts the characters 0 to 9 only, where QChar::isDigit would also take digits of other
// scripts. Empty text is refused, so a registry ending in its blank or a postal code without its
// digits cannot pass.
bool AllDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// 2014-05-01 becomes "20140501"; an invalid date gives an empty text.
QString Compact(const QDate &d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its order also decides which field is reported first when several are wrong. A
// required entry needs a limit above 0, since ValidateCompanyFields compares the length with it as
// it stands.
const QList<SaftParameter> &SaftParameters()
{
    static const QList<SaftParameter> parameters = {
        {QStringLiteral("emp_id"), QStringLiteral("Registo"),
         QStringLiteral("Nome da conservatória + espaço + número de registo"), 50, true},
        {QStringLiteral("emp_name"), QStringLiteral("Nome"), QStringLiteral("Campo \"Company Name\" no ficheiro SAFT"),
         60, true},
        {QStringLiteral("emp_phone"), QStringLiteral("Telefone"), QStringLiteral("Campo \"Telephone\" no ficheiro SAFT"),
         20, true},
        {QStringLiteral("emp_fax"), QStringLiteral("Fax"), QStringLiteral("Campo \"Fax\" no ficheiro SAFT"), 0, false},
        {QStringLiteral("emp_address"), QStringLiteral("Morada"),
         QStringLiteral("Campo \"AddressDetail\" no ficheiro SAFT"), 60, true},
        {QStringLiteral("emp_city"), QStringLiteral("Localidade"), QStringLiteral("Campo \"City\" no ficheiro SAFT"), 50,
         true},
        {QStringLiteral("emp_postalcode"), QStringLiteral("Código Postal"),
         QStringLiteral("Campo \"PostalCode\" no ficheiro SAFT - exemplo: \"1200-129\""), 8, true},
        {QStringLiteral("emp_country"), QStringLiteral("Código do país"),
         QStringLiteral("Código do país em 2 caracteres (ex: PT)"), 0, false},
        {QStringLiteral("emp_email"), QStringLiteral("Email"), QStringLiteral("Endereço de email, máx 60 caracteres"), 0,
         false},
        {QStringLiteral("emp_website"), QStringLiteral("Website"),
         QStringLiteral("Website da empresa, máx 60 caracteres"), 0, false},
    };
    return parameters;
}

QString SaftParameterValue(const TKTConfig &settings, const QString &key, const QString &companyName)
{
    // Only a truly empty value gets a default. A value of blanks is returned as it is, and
    // CheckCompanyFieldsFilled then refuses it after trimming.
    const QString value = settings.ReadString(key);
    if (!value.isEmpty())
        return value;
    if (key == QLatin1String("emp_name"))
        return companyName;
    if (key == QLatin1String("emp_country"))
        return QStringLiteral("PT");
    return value;
}

// Reads the stored values without the defaults, so emp_name must be stored here even though
// SaftParameterValue could supply the company's name.
void ValidateCompanyFields(TKTConfig &settings)
{
    for (const SaftParameter &p : SaftParameters()) {
        if (!p.required)
            continue;
        const QString value = settings.ReadString(p.key).trimmed();
        // Stored before the checks, so the trimmed text stays in the settings even when this field
        // or a later one is refused.
        settings.WriteString(p.key, value);
        if (value.isEmpty())
            ThrowEmpty(p);
        if (value.size() > p.limit)
            throw ESaftRefusal(QStringLiteral("O campo \"") + p.caption + QStringLiteral("\" não pode ter mais do que ")
                             + QString::number(p.limit) + QStringLiteral(" caracteres"));
    }
    // Runs after the loop because IsValidRegistry accepts an empty text and counts every blank:
    // the loop has made sure that emp_id is filled and has no blanks around it. "Lisboa 999 "
    // would otherwise fail for its second blank.
    if (!IsValidRegistry(settings.ReadString(QStringLiteral("emp_id"))))
        throw ESaftRefusal(QStringLiteral(
            "O campo Registo \"Obtém-se pela concatenação da Conservatória do Registo Comercial com o número do "
            "registo comercial separados pelo carácter espaço. Nos casos em que não existe o registo comercial, deve "
            "ser indicado o NIF.\""));
    if (!IsValidPostalCode(settings.ReadString(QStringLiteral("emp_postalcode")).trimmed()))
        throw ESaftRefusal(QStringLiteral("Código postal inválido. Introduza só o código no formato \"9999-999\""));
}

void CheckCompanyFieldsFilled(const TKTConfig &settings, const QString &companyName)
{
    for (const SaftParameter &p : SaftParameters())
        if (p.required && SaftParameterValue(settings, p.key, companyName).trimmed().isEmpty())
            ThrowEmpty(p);
}

void CheckProducerSettings(const Installation &installation)
{
    const std::pair<QString, QString> settings[] = {
        {QStringLiteral("ProducerTaxNumber"), QStringLiteral("número de contribuinte do produtor do software")},
        {QStringLiteral("CertificateNumber"), QStringLiteral("número de certificado do software")}};
    // Both settings are looked at before anything is thrown, so the user learns of both at once,
    // joined by " e ".
    QStringList missing;
    for (const auto &[name, meaning] : settings)
        if (installation.Value(name).trimmed().isEmpty())
            missing << QStringLiteral("\"") + name + QStringLiteral("\" (") + meaning + QLatin1Char(')');
    if (missing.isEmpty())
        return;
    throw ESaftRefusal(QStringLiteral("Não é possível criar o ficheiro SAF-T: falta ")
                     + missing.join(QStringLiteral(" e "))
                     + QStringLiteral(" no ficheiro installation.ini, na pasta do programa."));
}

bool IsValidRegistry(const QString &registry)
{
    // No blank: accepted as it stands. One blank: "Lisboa 999" passes and "Lisboa 99A" does not.
    // Two blanks, as in "Vila Nova 999", are refused whatever follows.
    const qsizetype blanks = registry.count(QLatin1Char(' '));
    if (blanks == 0)
        return true;
    if (blanks > 1)
        return false;
    return AllDigits(registry.mid(registry.indexOf(QLatin1Char(' ')) + 1));
}

bool IsValidPostalCode(const QString &postalCode)
{
    // The length is tested first, which keeps at(4) within the text. "1200-129" splits into "1200"
    // and "129" around the hyphen.
    return postalCode.size() == 8 && postalCode.at(4) == QLatin1Char('-') && AllDigits(postalCode.left(4))
           && AllDigits(postalCode.mid(5));
}

QString ProposedPeriodFileName(const QString &nif, const QDate &start, const QDate &end)
{
    return QStringLiteral("SAFT_") + nif + QLatin1Char('_') + Compact(start) + QLatin1Char('_') + Compact(end)
           + QStringLiteral(".xml");
}

QString ProposedDocumentFileName(const QString &tipo, const QString &numero, const QString &sufixo)
{
    QString name = tipo + QLatin1Char('_') + numero + QLatin1Char('_') + sufixo + QStringLiteral(".xml");
    // Replacing in the finished name covers all three parts: FT, 12 and "2014/A" give
    // "FT_12_2014_A.xml". Left in, the slash would be read as a folder.
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

// "12, ,15" gives 12 and 15. Order and duplicates are kept, and an empty result is possible.
QList<qint64> ParseSelectionKeys(const QString &commaText)
{
    QList<qint64> keys;
    for (const QString &item : FromCommaText(commaText)) {
        const QString text = item.trimmed();
        if (text.isEmpty())
            continue;
        bool ok = false;
        const qint64 key = text.toLongLong(&ok);
        // toLongLong also fails on a number too large for 64 bits. One bad item refuses the whole
        // list, so no shortened selection is returned.
        if (!ok)
            throw ESaftRefusal(QStringLiteral("Chave de documento inválida: ") + text);
        keys.append(key);
    }
    return keys;
}

} // namespace tolmar
