// The tax authority's QR code: its fields and their checks, the fiscal regions, the text, the
// picture read back by a real reader, and the code of a posted document.
#include "atqrcode.h"
#include "countryisomap.h"
#include "qrdecode.h"
#include "sessionfixture.h"

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Amounts are given as text, so a case such as 0.005 is written exactly as it is meant, without a
// floating-point literal in between.
Currency Money(const char *text)
{
    return Currency::fromString(QString::fromLatin1(text));
}

} // namespace

// --- fields ---------------------------------------------------------------------------------

TEST(AtQrCodeFields, TheFortyFieldsInTheirOrderWithTypesLengthsAndRequiredFlags)
{
    // A new generator already has its fields defined, so the test reads them straight away without
    // any set-up.
    TKTATQRCodeGenerator qr;
    QStringList codes;
    QStringList required;
    // Walking by index checks the order too, and BuildText prints the fields in that same order.
    // I1 is required while J1 and K1 are not: a code needs a first fiscal region, and the second
    // and third are optional.
    for (int i = 0; i < qr.FieldCount(); ++i) {
        codes << qr.FieldByIndex(i).Code();
        if (qr.FieldByIndex(i).Required())
            required << qr.FieldByIndex(i).Code();
    }
    EXPECT_EQ(codes.join(","), "A,B,C,D,E,F,G,H,I1,I2,I3,I4,I5,I6,I7,I8,J1,J2,J3,J4,J5,J6,J7,J8,"
                               "K1,K2,K3,K4,K5,K6,K7,K8,L,M,N,O,P,Q,R,S");
    EXPECT_EQ(required.join(","), "A,B,C,D,E,F,G,H,I1,N,O");

    struct Case
    {
        const char *code;
        const char *type;
        int maxLength;
        const char *description;
    };
    // A sample across both data types, with several accented descriptions. These descriptions
    // matter beyond display, since the length and validation messages quote them.
    const Case cases[] = {
        {"A", "string", 9, "NIF do emitente"},
        {"C", "string", 12, "País do adquirente"},
        {"G", "string", 60, "Identificação única do documento"},
        {"H", "string", 70, "ATCUD"},
        {"J1", "string", 5, "Espaço fiscal"},
        {"K5", "currency", 16, "Base tributável de IVA à taxa intermédia"},
        {"L", "currency", 16, "Não sujeito / não tributável em IVA / outras situações"},
        {"Q", "string", 4, "4 carateres do Hash"},
        {"R", "string", 4, "Nº do certificado"},
        {"S", "string", 65, "Outras informações"},
    };
    for (const Case &c : cases) {
        const TKTATQRCodeField &f = qr.FieldByCode(c.code);
        EXPECT_EQ(f.DataType(), c.type) << c.code;
        EXPECT_EQ(f.MaxLength(), c.maxLength) << c.code;
        EXPECT_EQ(f.Description(), QString::fromUtf8(c.description)) << c.code;
    }
}

TEST(AtQrCodeFields, ValuesThatTheCodeCannotHoldAreRefusedWithTheirMessages)
{
    // One generator serves all the cases, so their order counts: A takes 123456789 first, then
    // refuses the ten-digit text, and the check after the loop finds the nine digits still there.
    TKTATQRCodeGenerator qr;
    struct Case
    {
        const char *code;
        const char *text;
        const char *error; // empty: accepted
    };
    const Case cases[] = {
        {"D", "FT", ""},
        {"A", "123456789", ""}, // exactly the maximum
        {"A", "1234567890", "O tamanho máximo do campo [A] (NIF do emitente) é 9 [1234567890]"},
        {"B", "12*45", "O campo [B] (NIF do adquirente) não pode conter asteriscos."},
        // The length is checked first.
        {"E", "A*", "O tamanho máximo do campo [E] (Estado do documento) é 1 [A*]"},
        {"S", "", ""},
    };
    for (const Case &c : cases) {
        // ExceptionText gives the message of what the lambda throws, or "(no exception)" when it
        // returns normally. That marker is how the accepted cases are recognised below.
        const QString error = ExceptionText([&] { qr.FieldByCode(c.code).SetString(QString::fromUtf8(c.text)); });
        if (*c.error) {
            EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.code << " " << c.text;
        } else {
            // An accepted text must also read back unchanged. For S this includes the empty text,
            // which is a valid value and not an error.
            EXPECT_EQ(error, "(no exception)") << c.code;
            EXPECT_EQ(qr.FieldByCode(c.code).AsString(), QString::fromUtf8(c.text));
        }
    }
    // A refused text leaves the value it had.
    EXPECT_EQ(qr.FieldByCode("A").AsString(), "123456789");
}

TEST(AtQrCodeFields, DefiningAndFindingFieldsRaiseOnDuplicatesUnknownTypesAndUnknownCodes)
{
    TKTATQRCodeGenerator qr;
    EXPECT_EQ(ExceptionText([&] { qr.AddField("A", "Outro", false, 3, "string"); }), "Campo duplicado: A");
    // T is not among the defined codes, so the duplicate check cannot be what fires here; the data
    // type is the one thing wrong.
    EXPECT_EQ(ExceptionText([&] { qr.AddField("T", "Outro", false, 3, "integer"); }), "tipo de dados inválido: [integer]");
    // This also shows that the refused AddField just above left no half-defined T behind.
    EXPECT_EQ(ExceptionText([&] { qr.FieldByCode("T"); }), "Campo não encontrado [T]");
    // Codes are matched by exact case: A exists, a does not.
    EXPECT_EQ(ExceptionText([&] { qr.FieldByCode("a"); }), "Campo não encontrado [a]");
    // Neither failed definition changed the list, which still has its forty fields.
    EXPECT_EQ(qr.FieldCount(), 40);
}

// --- fiscal regions -------------------------------------------------------------------------

TEST(AtQrCodeFiscalSpaces, TaxesAddUpByRateTypeIntoTheRegionsLetters)
{
    // Regions take the letters I, J and K in the order they first appear, here PT, PT-AC and
    // PT-MA. Within a region the number after the letter tells the rate: 2 is the exempt base, 3
    // and 4 the reduced base and VAT, 5 and 6 the intermediate ones, 7 and 8 the normal ones. So
    // the two NOR calls for PT give I7 = 100 + 10 = 110.00 and I8 = 23 + 2.30 = 25.30.
    TKTATQRCodeGenerator qr;
    qr.AddTax("PT", "NOR", Money("100"), Money("23"));
    qr.AddTax("PT", "NOR", Money("10"), Money("2.30"));
    qr.AddTax("PT", "ISE", Money("50"), Money("9")); // the VAT of an exempt base is not counted
    qr.AddTax("PT", "RED", Money("20"), Money("1.20"));
    qr.AddTax("PT", "INT", Money("30"), Money("3.90"));
    qr.AddTax("PT", "OUT", Money("99"), Money("99")); // adds nothing
    qr.AddTax("PT-AC", "NOR", Money("40"), Money("6.40"));
    qr.AddTax("PT-MA", "RED", Money("5"), Money("0.25"));
    // Puts the sums of the regions into the I, J and K fields that BuildText prints. It does not
    // total the VAT: N and O stay at 0.00 in the expected text, and whoever fills the generator
    // must set them.
    qr.ApplyFiscalSpaces();

    EXPECT_EQ(qr.BuildText(), "A:*B:*C:*D:*E:*F:*G:*H:*I1:PT*I2:50.00*I3:20.00*I4:1.20*I5:30.00*I6:3.90*I7:110.00*"
                              "I8:25.30*J1:PT-AC*J7:40.00*J8:6.40*K1:PT-MA*K3:5.00*K4:0.25*N:0.00*O:0.00");

    // I, J and K are taken by now, so a fourth region has no letter left and the call throws.
    EXPECT_EQ(ExceptionText([&] { qr.AddTax("ES", "NOR", Money("1"), Money("1")); }),
              "Só são permitidos no máximo 3 espaços fiscais");
    // Known regions still take more.
    qr.AddTax("PT-MA", "RED", Money("5"), Money("0.25"));
    // Index 2 is PT-MA, the third region added. Its reduced base is 5 + 5 = 10, so the sums go on
    // growing after ApplyFiscalSpaces and after the refused region.
    EXPECT_EQ(qr.FiscalSpaces()[2].reducedBase, Money("10"));
}

TEST(AtQrCodeFiscalSpaces, ClearingStartsTheLettersAgainAtI)
{
    // ES comes second at first and would be J. After the clearing it is the first region again, so
    // it must get I, with J1 left empty.
    TKTATQRCodeGenerator qr;
    qr.AddTax("PT", "NOR", Money("1"), Money("0.23"));
    qr.AddTax("ES", "NOR", Money("1"), Money("0.21"));
    qr.ClearFiscalSpaces();
    EXPECT_TRUE(qr.FiscalSpaces().empty());
    qr.AddTax("ES", "NOR", Money("2"), Money("0.42"));
    // An ASSERT, because the next line indexes the first element and would read past the end of an
    // empty list.
    ASSERT_EQ(qr.FiscalSpaces().size(), 1u);
    EXPECT_EQ(qr.FiscalSpaces()[0].letter, QChar('I'));
    qr.ApplyFiscalSpaces();
    EXPECT_EQ(qr.FieldByCode("I1").AsString(), "ES");
    EXPECT_TRUE(qr.FieldByCode("J1").AsString().isEmpty());
}

// --- text and validation --------------------------------------------------------------------

TEST(AtQrCodeText, RequiredFieldsAlwaysAppearAndOthersOnlyWhenFilled)
{
    struct Case
    {
        const char *what;
        // Each case fills a generator of its own through this function, so no value carries over
        // from one case to the next.
        std::function<void(TKTATQRCodeGenerator &)> fill;
        const char *text;
    };
    const Case cases[] = {
        {"nothing filled", [](TKTATQRCodeGenerator &) {}, "A:*B:*C:*D:*E:*F:*G:*H:*I1:*N:0.00*O:0.00"},
        {"amounts: two decimals, no grouping, rounded to cents, negatives",
         [](TKTATQRCodeGenerator &q) {
             // I7 is filled while I2 to I6 are not, so the text goes from I1 straight to I7. The
             // half cent in L rounds up to 0.01, and 1234567.891 drops to 1234567.89.
             q.FieldByCode("I7").SetCurrency(Money("12000"));
             q.FieldByCode("L").SetCurrency(Money("0.005"));
             q.FieldByCode("N").SetCurrency(Money("1234567.891"));
             q.FieldByCode("O").SetCurrency(Money("-7.1"));
         },
         "A:*B:*C:*D:*E:*F:*G:*H:*I1:*I7:12000.00*L:0.01*N:1234567.89*O:-7.10"},
        {"texts unchanged, optional ones in their place",
         [](TKTATQRCodeGenerator &q) {
             // The fields are set in the order S, Q, G but expected as G, Q, S: the text follows
             // the order of definition, not that of assignment. The colon inside the value of S is
             // kept as it is.
             q.FieldByCode("S").SetString("Obs: a/b");
             q.FieldByCode("Q").SetString("aBc1");
             q.FieldByCode("G").SetString("FT 1/23");
         },
         "A:*B:*C:*D:*E:*F:*G:FT 1/23*H:*I1:*N:0.00*O:0.00*Q:aBc1*S:Obs: a/b"},
    };
    for (const Case &c : cases) {
        TKTATQRCodeGenerator qr;
        c.fill(qr);
        EXPECT_EQ(qr.BuildText(), c.text) << c.what;
    }
}

TEST(AtQrCodeText, ValidationNamesEveryEmptyRequiredTextButNeverTheAmounts)
{
    TKTATQRCodeGenerator qr;
    // The tail that each reported field ends with. The line break is a line feed followed by a
    // carriage return, in that order, and the comparison is exact.
    const QString entry = "]: Campo obrigatório; \n\r";
    QString expected;
    for (const char *item : {"A:NIF do emitente", "B:NIF do adquirente", "C:País do adquirente",
                             "D:Tipo de documento", "E:Estado do documento", "F:Data do documento",
                             "G:Identificação única do documento", "H:ATCUD", "I1:Espaço fiscal"})
        expected += "[" + QString::fromUtf8(item) + entry;
    EXPECT_EQ(qr.Validate(), expected);

    // Validate looks at whether a text is filled, not at what it says, so "1" satisfies even the
    // date and the country. I1 is left out on purpose, to be the one field still reported.
    for (const char *code : {"A", "B", "C", "D", "E", "F", "G", "H"})
        qr.FieldByCode(code).SetString("1");
    EXPECT_EQ(qr.Validate(), "[I1:Espaço fiscal" + entry);
    // The text "0" counts as filled. It has to, because a document of no value carries I1:0.
    qr.FieldByCode("I1").SetString("0");
    EXPECT_EQ(qr.Validate(), ""); // N and O at 0 are not reported
}

// --- bitmap -----------------------------------------------------------------------------------

TEST(AtQrCodeBitmap, OnePixelPerModuleOfTheSmallestVersionAndReadsBackAsTheText)
{
    const QString shortText = "A:1";
    TKTATQRCodeGenerator qr;
    const char *values[][2] = {{"A", "501234567"}, {"B", "999999990"}, {"C", "PT"},     {"D", "FR"},
                               {"E", "N"},         {"F", "20250310"},  {"G", "VD 1/7"}, {"H", "0"},
                               {"I1", "PT"},       {"Q", "aZ3+"},      {"R", "1234"}};
    for (const auto &v : values)
        qr.FieldByCode(v[0]).SetString(v[1]);
    qr.FieldByCode("I7").SetCurrency(Money("100"));
    qr.FieldByCode("I8").SetCurrency(Money("23"));
    qr.FieldByCode("N").SetCurrency(Money("23"));
    qr.FieldByCode("O").SetCurrency(Money("123"));
    // Taken before the picture is made, as the reference that the decoded picture is compared
    // with.
    const QString text = qr.BuildText();

    struct Case
    {
        QString text;
        int version; // level L, byte mode
    };
    // Version 1 holds 17 bytes at level L; 117 bytes need version 6 (capacity 134), not 5 (106).
    const Case cases[] = {{shortText, 1}, {QString(17, 'x'), 1}, {QString(18, 'x'), 2}, {QString(117, 'y'), 6}};
    for (const Case &c : cases) {
        // The width gives away the version chosen, as a QR code has 17 + 4 × version modules a
        // side: 21 for version 1, 25 for version 2 and 41 for version 6. The pair of 17 and 18
        // characters sits on either side of the limit of version 1.
        const QImage image = EncodeQrLatin1(c.text);
        EXPECT_EQ(image.width(), 17 + 4 * c.version) << c.text.size();
        EXPECT_EQ(image.height(), image.width());
    }

    const QImage bitmap = qr.GetBitmap();
    // The pixel checks below need a real picture, so a null one ends the test here.
    ASSERT_FALSE(bitmap.isNull());
    // The finder pattern's corner is dark: no quiet zone inside the picture.
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(0, 0, 0));
    // A finder pattern covers modules 0 to 6 in both directions, so (7, 7) is the corner of the
    // light separator around it. Together with the dark (0, 0) this fixes both the scale of one
    // pixel per module and the polarity.
    EXPECT_EQ(bitmap.pixel(7, 7), qRgb(255, 255, 255));
    EXPECT_EQ(DecodeQrModules(bitmap), text);
    EXPECT_EQ(DecodeQrModules(EncodeQrLatin1(shortText)), shortText);
    // Letters beyond ASCII go as their ISO-8859-1 bytes, which readers take by default.
    const QString accented = QString::fromUtf8("S:Informações à parte");
    EXPECT_EQ(DecodeQrModules(EncodeQrLatin1(accented)), accented);
}

TEST(AtQrCodeBitmap, ATextTooLongForAnyCodeIsRefused)
{
    // The largest symbol, version 40 at level L, holds 2953 bytes in byte mode, so 3000 characters
    // fit in none. Any exception will do; its wording is not fixed here.
    EXPECT_NE(ExceptionText([] { EncodeQrLatin1(QString(3000, 'z')); }), "(no exception)");
}

// --- country map ------------------------------------------------------------------------------

TEST(CountryIsoMap, ExactCodesGiveTheirIsoCodes)
{
    // The size and the two ends pin the table, whose entries have the form code=ISO.
    EXPECT_EQ(CountryIsoMapEntries().size(), 231);
    EXPECT_EQ(CountryIsoMapEntries().first(), "010100=AO");
    EXPECT_EQ(CountryIsoMapEntries().last(), "091500=GS");
    // The lookup is by the whole text: without its leading zero or with a blank at the end, the
    // code for PT finds nothing and gives an empty text, not an error. Two codes may share an ISO
    // code, as 062000 and 022200 do with NP, so the map cannot be turned round.
    const char *cases[][2] = {{"054400", "PT"}, {"054900", "ES"}, {"062000", "NP"}, {"022200", "NP"},
                              {"055900", "YU"}, {"080300", "US"}, {"54400", ""},    {"054400 ", ""},
                              {"999999", ""},   {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(CountryIsoCode(c[0]), c[1]) << c[0];
}

// --- the code of a posted document ------------------------------------------------------------

namespace {

// Posts real documents in the sandbox and reads the code that the document module builds from the
// stored rows. The certificate number is added to the installation file first, as field R is taken
// from it; the tests then change the posted row and build the code again.
class DocumentQrTest : public PostingSessionTest
{
protected:
    void SetUp() override
    {
        PostingSessionTest::SetUp();
        // The existing content is read back and kept, with the certificate number added at its
        // end. Reload has to follow the writing for the new value to be seen.
        WriteFile(SandboxProgramDir() + "/installation.ini",
                  ReadFile(SandboxProgramDir() + "/installation.ini") + "CertificateNumber=1234\r\n");
        Installation::Reload();
    }

    // A posted sale for cash of the client: 100.00 at the normal rate, 23.00 of VAT.
    int PostedSale(const QString &tipo = "VD")
    {
        // The row starts as a draft, with Lancado and Numero at 0; PostDocument below turns it
        // into a numbered document.
        Db().Exec("INSERT INTO FAC (Tipo, Tipo2, Data, Entidade, Moeda, Incidencia, Iva, Total, IvaPerc, TIPOIVA, "
                  "Dias, Lancado, Numero, template) "
                  "VALUES (?, 'nac', '2025-03-10', ?, 'EUR', 100, 23, 123, 23, 'NOR', 0, 0, 0, 0)",
                  {tipo, client});
        // Read before the payment is inserted, since that insert would change last_insert_rowid.
        const int serie = Db().SelectValue("SELECT last_insert_rowid()").toInt();
        // The sale for cash gets a payment of its whole total, 123; other types, such as FT, are
        // posted without one.
        if (tipo == "VD")
            Db().Exec("INSERT INTO FACPAY (PARENT, DT, VALOR, METODO) VALUES (?, '2025-03-10', 123, 'NU')", {serie});
        // EXPECT and not ASSERT: the fatal macros return without a value, which a function
        // returning int does not allow. A failed posting is therefore recorded, and the Serie is
        // still returned.
        EXPECT_TRUE(fac->PostDocument(serie, true));
        return serie;
    }

    QString Extract(int serie)
    {
        // Works on the signature stored in the row, so the document must be posted before this is
        // called.
        return SignatureExtract(Db().SelectValue("SELECT signature FROM FAC WHERE Serie = ?", {serie}).toString());
    }
};

} // namespace

TEST_F(DocumentQrTest, APostedSaleForCashGivesEveryItemOfItsCode)
{
    // Declared before the calls whose messages are checked at the end of the test.
    ScopedLogs logs;
    const int vd = PostedSale();
    // A client without a tax number: "999999990" stands for him.
    Db().Exec("UPDATE FAC SET CLINIF = '' WHERE Serie = ?", {vd});
    // The signature differs with what is signed, so its four characters are read from the row
    // instead of being written into the expected text.
    const QString q = Extract(vd);
    ASSERT_EQ(q.size(), 4);

    const auto qr = fac->BuildAtQrCode(vd);
    // The type VD is reported as FR in D, while the document's identification in G keeps VD. The
    // date loses its dashes, and the optional fields without a value are left out.
    const QString text = "A:501234567*B:999999990*C:PT*D:FR*E:N*F:20250310*G:VD 1/1*H:0*I1:PT*I7:100.00*I8:23.00*"
                         "N:23.00*O:123.00*Q:" + q + "*R:1234";
    EXPECT_EQ(qr->BuildText(), text);
    EXPECT_EQ(qr->Validate(), "");

    const QImage bitmap = fac->AtQrCodeBitmap(vd);
    EXPECT_EQ(DecodeQrModules(bitmap), text);
    const QStringList log = ScopedLogs::Messages();
    EXPECT_TRUE(log.contains("getQRCodeGenerator ok")) << log.join("\n");
    EXPECT_TRUE(log.contains("genQRCode generating bitmap of: <" + text + ">"));
    // Both places in the pattern take the width, since the picture is square.
    EXPECT_TRUE(log.contains(QString("genQRCode generating bitmap: OK %1x%1").arg(bitmap.width())));
}

TEST_F(DocumentQrTest, TheDocumentsValuesDecideItsItems)
{
    const int ft = PostedSale("FT");
    struct Case
    {
        const char *what;
        const char *update; // SQL on the posted row (?: its Serie)
        QStringList expected;
        QStringList absent;
    };
    // The cases run on the same row and build on each other, so their order must be kept: the
    // exempt case undoes the cancellation of the one before, and the case of no value looks for
    // the ;50.00; that the exempt case put into signtext. In the tax numbers the prefix PT is
    // dropped but ES stays, so 'PT 509.442.013' becomes 509442013 and 'ES B1234.5678' becomes
    // ESB12345678.
    const Case cases[] = {
        {"a Portuguese number with its prefix, blanks and points",
         "UPDATE FAC SET CLINIF = 'PT 509.442.013' WHERE Serie = ?", {"B:509442013", "D:FT", "G:FT 1/1"}, {}},
        {"a foreign number", "UPDATE FAC SET CLINIF = 'ES B1234.5678' WHERE Serie = ?", {"B:ESB12345678"}, {}},
        {"a cancelled document", "UPDATE FAC SET ANULADA = 1 WHERE Serie = ?", {"E:A"}, {"E:N"}},
        // As though posted with these totals: the signed message holds them too.
        {"an exempt document",
         "UPDATE FAC SET ANULADA = 0, Iva = 0, Incidencia = 50, Total = 50, "
         "signtext = replace(signtext, ';123.00;', ';50.00;') WHERE Serie = ?",
         {"I1:PT", "I2:50.00", "N:0.00", "O:50.00"}, {"I7:", "I8:"}},
        {"a document of no value",
         "UPDATE FAC SET Iva = 0, Incidencia = 0, Total = 0, signtext = replace(signtext, ';50.00;', ';0.00;') "
         "WHERE Serie = ?",
         {"I1:0", "N:0.00", "O:0.00"}, {"I2:", "I7:"}},
        {"a foreign client", "UPDATE ENT SET CodPais = '054900' WHERE Serie = (SELECT Entidade FROM FAC WHERE Serie = ?)",
         {"C:ES"}, {"C:PT"}},
        {"a country missing from the map",
         "UPDATE ENT SET CodPais = '999999' WHERE Serie = (SELECT Entidade FROM FAC WHERE Serie = ?)", {"C:PT"}, {}},
    };
    for (const Case &c : cases) {
        Db().Exec(c.update, {ft});
        // Expected items must match a whole piece between asterisks. The absent ones are searched
        // for anywhere in the text, so a prefix such as "I7:" rules out the field whatever its
        // amount.
        const QStringList items = fac->BuildAtQrCode(ft)->BuildText().split('*');
        for (const QString &item : c.expected)
            EXPECT_TRUE(items.contains(item)) << c.what << ": " << item << " in " << items.join("*");
        for (const QString &prefix : c.absent)
            EXPECT_FALSE(items.join("*").contains(prefix)) << c.what << ": " << prefix;
    }
}

TEST_F(DocumentQrTest, AReceiptCarriesTheBasesAndVatOfWhatItSettles)
{
    // Two invoices at two rates and a credit note, as posted; the receipt settles all three.
    const auto settled = [this](const QString &tipo, int numero, const char *net, const char *vat, const char *total,
                                int rate, const char *rateType) {
        // The rows go in as already posted, with Lancado at 1 and the whole total still open in
        // Saldo, without passing through PostDocument.
        Db().Exec("INSERT INTO FAC (Tipo, Tipo2, Numero, FACSERIE, Data, Entidade, Moeda, Incidencia, Iva, Total, "
                  "IvaPerc, TIPOIVA, Lancado, Saldo) VALUES (?, 'nac', ?, 1, '2025-03-01', ?, 'EUR', ?, ?, ?, ?, ?, 1, ?)",
                  {tipo, numero, client, net, vat, total, rate, rateType, total});
        return Db().SelectValue("SELECT last_insert_rowid()").toInt();
    };
    const int normal = settled("FT", 1, "100.00", "23.00", "123.00", 23, "NOR");
    const int reduced = settled("FT", 2, "79.60", "4.78", "84.38", 6, "RED");
    // The credit note is stored with positive amounts, like the invoices. The receipt's total is
    // therefore 123.00 + 84.38 - 24.60 = 182.78.
    const int credit = settled("NC", 1, "20.00", "4.60", "24.60", 23, "NOR");
    // The receipt's own row has no VAT and no rate type, so the bases and VAT expected below can
    // only come from the documents it settles.
    Db().Exec("INSERT INTO FAC (Tipo, Tipo2, Data, Entidade, Moeda, Incidencia, Iva, Total, IvaPerc, TIPOIVA, Dias, "
              "Lancado, Numero, template) VALUES ('RC', 'nac', '2025-03-10', ?, 'EUR', 182.78, 0, 182.78, 0, '', 0, 0, "
              "0, 0)",
              {client});
    const int rc = Db().SelectValue("SELECT last_insert_rowid()").toInt();
    // DocLink ties each line to its document. The credit note's line is positive too, so nothing
    // in the line's amount says that it has to be subtracted.
    for (const auto &[doc, valor] : {std::pair{normal, "123.00"}, {reduced, "84.38"}, {credit, "24.60"}})
        Db().Exec("INSERT INTO faclines (Parent, DocLink, Valor, Quant, Precunit) VALUES (?, ?, ?, 1, ?)",
                  {rc, doc, valor, valor});
    Db().Exec("INSERT INTO FACPAY (PARENT, DT, VALOR, METODO) VALUES (?, '2025-03-10', 182.78, 'NU')", {rc});
    ASSERT_TRUE(fac->PostDocument(rc, true)) << dialogs->failures.join("|").toStdString();

    const QStringList items = fac->BuildAtQrCode(rc)->BuildText().split('*');
    // The invoices less the credit note, by rate; nothing exempt.
    for (const QString &item : {"D:RC", "I1:PT", "I3:79.60", "I4:4.78", "I7:80.00", "I8:18.40", "N:23.18", "O:182.78"})
        EXPECT_TRUE(items.contains(item)) << item.toStdString() << " in " << items.join("*").toStdString();
    // A receipt treated by its own row, a base of 182.78 without VAT, would show up here as an
    // exempt base.
    EXPECT_FALSE(items.join("*").contains("I2:"));
}

TEST_F(DocumentQrTest, MissingValuesAreLoggedAndAValueTooLongIsRaised)
{
    ScopedLogs logs;
    const int ft = PostedSale("FT");
    // Emptied after the posting, so that it affects the building of the code and not the posting
    // itself. A missing required value does not stop the building: A is printed empty and the
    // errors go to the log.
    company->EmpresaStore().WriteString("nif", "");
    const auto qr = fac->BuildAtQrCode(ft);
    EXPECT_TRUE(qr->BuildText().startsWith("A:*B:501964843*"));
    EXPECT_TRUE(ScopedLogs::Text().contains("getQRCodeGenerator errors: [A:NIF do emitente]: Campo obrigatório; \n\r"));

    // An installation without a certificate number prints none rather than a made-up one.
    WriteInstallation();
    // The generator built earlier keeps the values it was filled with, so it still shows 1234; a
    // newly built one leaves R out.
    EXPECT_TRUE(qr->BuildText().endsWith("*R:1234"));
    EXPECT_FALSE(fac->BuildAtQrCode(ft)->BuildText().contains("*R:"));

    company->EmpresaStore().WriteString("nif", "5012345678");
    // Unlike a missing value, one of ten digits cannot be put into the field at all, and the
    // exception from the field reaches the caller of BuildAtQrCode.
    EXPECT_EQ(ExceptionText([&] { fac->BuildAtQrCode(ft); }),
              "O tamanho máximo do campo [A] (NIF do emitente) é 9 [5012345678]");
}

TEST_F(DocumentQrTest, DocumentsCarryTheCodeFromTheThirtiethOfDecember2020)
{
    const int ft = PostedSale("FT");
    // The day before the limit, the limit itself and a later date. The answers are written as "0"
    // and "1" because they share an array of texts with the dates.
    const char *cases[][2] = {{"2020-12-29", "0"}, {"2020-12-30", "1"}, {"2025-03-10", "1"}};
    for (const auto &c : cases) {
        // The decision follows the date stored in the document, not the day of posting, so
        // changing the posted row is enough.
        Db().Exec("UPDATE FAC SET Data = ? WHERE Serie = ?", {c[0], ft});
        EXPECT_EQ(fac->UsesAtQrCode(ft), QString(c[1]) == "1") << c[0];
    }
}
