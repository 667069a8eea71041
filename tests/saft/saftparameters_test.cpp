/*
 * Checks the company parameters, file names and document selection that an export starts from. Two
 * levels of checking are compared: ValidateCompanyFields trims the values, tests their length and
 * form and stores them back, while CheckCompanyFieldsFilled only asks that the required ones
 * aren't blank and leaves the settings as they were. Both report a bad value by throwing
 * ESaftRefusal, which the Refusal helper turns into a text to compare. Each test works on its own
 * TKTConfig, first filled with valid values where a check needs all of them, so that a refusal
 * comes from the one value then changed.
 */
#include "saftfixture.h"
#include "saftparameters.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolmar::test {
namespace {

// An empty result means that the check passed. Only ESaftRefusal is caught; any other exception
// leaves the helper and fails the test.
QString Refusal(const std::function<void()> &check)
{
    try {
        check();
    } catch (const ESaftRefusal &e) {
        return e.message();
    }
    return {};
}

TEST(SaftParameters, RegistryAndPostalCodeRules)
{
    struct Case { const char *text; bool valid; };
    // Accepted are a single word, a space and digits, or digits alone. "Vila Real 12" fails
    // because of its second space, and "Lisboa " because no digits follow.
    const Case registries[] = {
        {"Lisboa 999", true}, {"501234567", true}, {"Vila Real 12", false}, {"Lisboa 12A", false}, {"Lisboa ", false},
    };
    for (const Case &c : registries)
        EXPECT_EQ(IsValidRegistry(c.text), c.valid) << c.text;
    // The form is four digits, a hyphen and three digits. "12000-12" and "1200-12B" have the right
    // length of 8, so length alone doesn't decide.
    const Case postalCodes[] = {
        {"1200-129", true}, {"1200 129", false}, {"1200-12", false}, {"12000-12", false}, {"A200-129", false},
        {"1200-12B", false},
    };
    for (const Case &c : postalCodes)
        EXPECT_EQ(IsValidPostalCode(c.text), c.valid) << c.text;
}

TEST(SaftParameters, APeriodExportRefusesEachBadParameterWithItsMessage)
{
    const QString registry = "O campo Registo \"Obtém-se pela concatenação da Conservatória do Registo Comercial com o "
                             "número do registo comercial separados pelo carácter espaço. Nos casos em que não existe o "
                             "registo comercial, deve ser indicado o NIF.\"";
    const QString postal = "Código postal inválido. Introduza só o código no formato \"9999-999\"";
    struct Case { const char *key; QString value; QString message; };
    // The cases also fix the order of the checks: blank, then length, then form. The long values
    // are one character over their limit, such as "Lisboa " with 44 digits, 51 against 50.
    // "12000-129" breaks both the length and the form and has to give the length message.
    const Case cases[] = {
        {"emp_id", "  ",
         "O campo \"Registo\" não pode estar vazio.\rPreencha com [nome-da-conservatória] [nº-de-registo] - ex: "
         "\"Lisboa 999\""},
        {"emp_name", "", "O campo \"Nome\" não pode estar vazio."},
        {"emp_phone", "", "O campo \"Telefone\" não pode estar vazio."},
        {"emp_address", "", "O campo \"Morada\" não pode estar vazio."},
        {"emp_city", "", "O campo \"Localidade\" não pode estar vazio."},
        {"emp_postalcode", "", "O campo \"Código Postal\" não pode estar vazio.\rPreencha só o código (9999-999)"},
        {"emp_id", "Lisboa " + QString(44, '9'), "O campo \"Registo\" não pode ter mais do que 50 caracteres"},
        {"emp_name", QString(61, 'x'), "O campo \"Nome\" não pode ter mais do que 60 caracteres"},
        {"emp_phone", QString(21, '2'), "O campo \"Telefone\" não pode ter mais do que 20 caracteres"},
        {"emp_address", QString(61, 'x'), "O campo \"Morada\" não pode ter mais do que 60 caracteres"},
        {"emp_city", QString(51, 'x'), "O campo \"Localidade\" não pode ter mais do que 50 caracteres"},
        {"emp_postalcode", "12000-129", "O campo \"Código Postal\" não pode ter mais do que 8 caracteres"},
        {"emp_id", "Vila Real 12", registry},
        {"emp_id", "Lisboa 12A", registry},
        {"emp_postalcode", "1200 129", postal},
        {"emp_postalcode", "1200-12", postal},
    };
    for (const Case &c : cases) {
        TKTConfig settings;
        FillCompanyParameters(settings);
        // Written after the valid set, so this is the only bad parameter and the message can't
        // come from another one.
        settings.WriteString(c.key, c.value);
        EXPECT_EQ(Refusal([&] { ValidateCompanyFields(settings); }), c.message) << c.key << " = " << c.value.toStdString();
    }
}

TEST(SaftParameters, APeriodExportStoresTheTrimmedValuesBack)
{
    TKTConfig settings;
    FillCompanyParameters(settings);
    settings.WriteString("emp_id", "  Lisboa 999 ");
    settings.WriteString("emp_postalcode", " 1200-129 ");
    settings.WriteString("emp_fax", " 21 ");
    // Trimming has to come before the length check: with its spaces the postal code has 10
    // characters, over the limit of 8.
    EXPECT_EQ(Refusal([&] { ValidateCompanyFields(settings); }), QString());
    EXPECT_EQ(settings.ReadString("emp_id"), "Lisboa 999");
    EXPECT_EQ(settings.ReadString("emp_postalcode"), "1200-129");
    EXPECT_EQ(settings.ReadString("emp_fax"), " 21 "); // not a checked parameter
}

TEST(SaftParameters, EveryBuildOnlyNeedsTheRequiredValuesFilled)
{
    TKTConfig settings;
    FillCompanyParameters(settings);
    settings.WriteString("emp_id", "Vila Real 12");
    settings.WriteString("emp_name", QString(70, 'x'));
    // A period export would refuse both values, the registry for its form and the name for its 70
    // characters. Here they pass, because they are filled.
    EXPECT_EQ(Refusal([&] { CheckCompanyFieldsFilled(settings, "Loja Teste"); }), QString());
    settings.WriteString("emp_city", "   ");
    EXPECT_EQ(Refusal([&] { CheckCompanyFieldsFilled(settings, "Loja Teste"); }),
              "O campo \"Localidade\" não pode estar vazio.");
    // Blanks alone count as empty, yet the stored value isn't trimmed, unlike in
    // ValidateCompanyFields.
    EXPECT_EQ(settings.ReadString("emp_city"), "   ");
    // A blank name takes the company's, unless the company has none either.
    settings.WriteString("emp_city", "Braga");
    settings.WriteString("emp_name", "");
    EXPECT_EQ(Refusal([&] { CheckCompanyFieldsFilled(settings, "Loja Teste"); }), QString());
    EXPECT_NE(Refusal([&] { CheckCompanyFieldsFilled(settings, ""); }), QString());
    // The company's name only stood in during the check; it wasn't saved as the parameter.
    EXPECT_EQ(settings.ReadString("emp_name"), "");
}

TEST(SaftParameters, DefaultsFillOnlyEmptyValuesAndAreNeverWritten)
{
    TKTConfig settings;
    EXPECT_EQ(SaftParameterValue(settings, "emp_name", "Loja Teste"), "Loja Teste");
    EXPECT_EQ(SaftParameterValue(settings, "emp_country", "Loja Teste"), "PT");
    // The city has no default, so an empty value stays empty, while the name falls back to the
    // company's and the country to PT.
    EXPECT_EQ(SaftParameterValue(settings, "emp_city", "Loja Teste"), "");
    EXPECT_TRUE(settings.ReadString("emp_name").isEmpty());
    EXPECT_TRUE(settings.ReadString("emp_country").isEmpty());
    settings.WriteString("emp_name", "Outra");
    settings.WriteString("emp_country", "ES");
    EXPECT_EQ(SaftParameterValue(settings, "emp_name", "Loja Teste"), "Outra");
    EXPECT_EQ(SaftParameterValue(settings, "emp_country", "Loja Teste"), "ES");
}

TEST(SaftParameters, ProposedFileNames)
{
    EXPECT_EQ(ProposedPeriodFileName("501234567", QDate(2025, 1, 1), QDate(2025, 3, 31)),
              "SAFT_501234567_20250101_20250331.xml");
    // A slash or backslash in the suffix would be read as a folder separator in a path, so both
    // become underscores.
    EXPECT_EQ(ProposedDocumentFileName("FT", "12", "A/B"), "FT_12_A_B.xml");
    EXPECT_EQ(ProposedDocumentFileName("GT", "3", "X\\Y"), "GT_3_X_Y.xml");
}

TEST(SaftParameters, SelectionKeysMustBeWholeNumbers)
{
    EXPECT_EQ(ParseSelectionKeys("12,15"), (QList<qint64>{12, 15}));
    EXPECT_EQ(ParseSelectionKeys(" 7 "), (QList<qint64>{7}));
    // An empty text is no error: it gives an empty list and no refusal.
    EXPECT_TRUE(ParseSelectionKeys("").isEmpty());
    // One bad part refuses the whole text: "12,abc" doesn't yield the 12, and 1.5 isn't cut to 1.
    // Whatever comes back is therefore made of whole numbers only.
    for (const char *bad : {"12,abc", "1 OR 1=1", "\"1);DROP TABLE FAC;--\"", "1.5"})
        EXPECT_FALSE(Refusal([&] { ParseSelectionKeys(bad); }).isEmpty()) << bad;
}

} // namespace
} // namespace tolmar::test
