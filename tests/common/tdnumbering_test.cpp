// Document numbers, series and the creation of new documents.

#include "tdfixture.h"

namespace tolmar::test {
namespace {

// Next passes the fixture's suffix member to NextDocNumber, which fills it, so a test reads the
// suffix right after the call. A refused number comes back as -1 instead of an exception.
class TDNumbering : public TDTest
{
protected:
    int Next(const QString &type, const QString &origin, const QDate &date, bool cashVat = false, int templ = 0)
    {
        return td->NextDocNumber(type, origin, suffix, date, cashVat, templ);
    }
    // The returned row id is what Next and getDocSerie take as their template argument. It has to
    // be read before another insert on the same connection replaces it.
    int AddTemplate(const QString &name, const QString &series, const QString &footer = QString())
    {
        Db().Exec("INSERT INTO FACTEMPL (NOME, SERIEFAC, RODAPE) VALUES (?, ?, ?)", {name, series, footer});
        return Db().SelectValue("SELECT last_insert_rowid()").toInt();
    }
    // Overwritten with an empty text too when the series has no suffix, so a value left by an
    // earlier call does not linger.
    QString suffix;
};

// Same day as the fixture's clock and as the default date of Doc, so a document added with
// defaults does not block a number asked for this day.
const QDate kDay(2025, 3, 10);

TEST_F(TDNumbering, FirstNumbersComeFromDocnumIni)
{
    EXPECT_EQ(Next("FT", "nac", kDay), 1);
    // The file holds the last number used, not the next one: FT=1200 gives 1201 and NC=40 gives
    // 41. It is written while the data module is already open and still takes effect on the next
    // call.
    WriteFile(company->Folder() + "/docnum.ini", "NC=40\r\nFT=1200\r\n");
    EXPECT_EQ(Next("FT", "nac", kDay), 1201);
    EXPECT_EQ(Next("NC", "nac", kDay), 41);
    // GT has no entry in the file and no documents, so it starts at 1.
    EXPECT_EQ(Next("GT", "nac", kDay), 1);
    // Once the type has its own numbers the file no longer counts.
    AddDoc({.tipo = "FT", .numero = 1201});
    // The posted 1201 leads to 1202; going by the file again would hand out 1201 a second time.
    EXPECT_EQ(Next("FT", "nac", kDay), 1202);
}

TEST_F(TDNumbering, SuffixesAndYears)
{
    // With a yearly restart the suffix is letter, year and then IC for cash VAT. Setting "0" and
    // an empty setting both give the letter A, while "B" replaces it.
    struct Case
    {
        QString setting;
        bool cashVat;
        QString suffix;
    } cases[] = {
        {"0", false, "A2025"},
        {"B", false, "B2025"},
        {"0", true, "A2025IC"},
        {"", false, "A2025"},
    };
    Config().WriteBool("fac\\resetnumano", true);
    for (const Case &c : cases) {
        Config().WriteString("fac\\sufix\\nac", c.setting);
        EXPECT_EQ(Next("FT", "nac", kDay, c.cashVat), 1) << c.setting;
        EXPECT_EQ(suffix, c.suffix) << c.setting;
    }
    // Each year starts again.
    AddDoc({.data = "2024-12-30", .numero = 5});
    EXPECT_EQ(Next("FT", "nac", kDay), 1);
    // The year comes from the date passed in, not from the clock: a date in December 2024
    // continues after that year's number 5, although the clock stands in March 2025.
    EXPECT_EQ(Next("FT", "nac", QDate(2024, 12, 31)), 6);

    Config().WriteBool("fac\\resetnumano", false);
    Config().WriteString("fac\\sufix\\nac", "0");
    Next("FT", "nac", kDay);
    // Without the yearly restart, setting "0" yields no suffix at all; the letter A appears only
    // together with the year.
    EXPECT_EQ(suffix, "");
    Config().WriteString("fac\\sufix\\com", "C");
    Next("FT", "com", kDay, true);
    // The letter set for origin com and the cash-VAT mark are joined without a year between them:
    // C + IC.
    EXPECT_EQ(suffix, "CIC");
}

TEST_F(TDNumbering, OriginsAndCashVatCountApartWhenConfigured)
{
    AddDoc({.numero = 4, .tipo2 = "nac"});
    AddDoc({.numero = 9, .tipo2 = "com"});
    AddDoc({.numero = 3, .ric = true});
    AddDoc({.tipo = "NC", .numero = 50});
    // Origins share one count here, so the highest ordinary FT number, 9 from com, gives 10. NC 50
    // belongs to another type, and the cash-VAT invoice 3 has its own count, which gives 4 on the
    // next line.
    EXPECT_EQ(Next("FT", "nac", kDay), 10);
    EXPECT_EQ(Next("FT", "nac", kDay, true), 4);
    Config().WriteBool("fac\\sufix\\numeracoes", true);
    // With separate numbering the same documents split by origin: nac continues after 4, com after
    // 9, and exp has none yet and starts at 1.
    EXPECT_EQ(Next("FT", "nac", kDay), 5);
    EXPECT_EQ(Next("FT", "com", kDay), 10);
    EXPECT_EQ(Next("FT", "exp", kDay), 1);
}

TEST_F(TDNumbering, TheQueryTextIsLogged)
{
    ScopedLogs logs;
    Config().WriteBool("fac\\resetnumano", true);
    Config().WriteBool("fac\\sufix\\numeracoes", true);
    Next("FT", "nac", kDay);
    Config().WriteBool("fac\\resetnumano", false);
    const int x = AddTemplate("Loja", "X");
    Next("FT", "nac", kDay, true, x);
    Config().WriteBool("fac\\sufix\\numeracoes", false);
    Next("NC", "exp", kDay);
    AddDoc({.tipo = "NC", .numero = 2, .dtSys = "2025-03-09 10:05:00"});
    Next("NC", "exp", kDay);
    const QStringList lines = ScopedLogs::Messages();
    // Both settings are on for this call, so the query is limited by type, origin and year.
    EXPECT_TRUE(lines.contains("select numero as lastnum, data, dt_sys from fac where (((tipo=\"FT\") and "
                               "(tipo2=\"nac\")) and (ano='2025')) AND (RIC=false or RIC is null) AND (lancado=true) order by numero desc"))
        << lines.join('\n');
    // The template's series X plus the cash-VAT mark gives the suffix XIC, and a call with such a
    // template also filters on SUFIXO. The year condition is gone because the yearly restart was
    // switched off before the call.
    EXPECT_TRUE(lines.contains("select numero as lastnum, data, dt_sys from fac where ((tipo=\"FT\") and "
                               "(tipo2=\"nac\")) AND (RIC=true) AND (lancado=true) AND (SUFIXO='XIC') order by numero desc"));
    EXPECT_TRUE(lines.contains("select numero as lastnum, data, dt_sys from fac where (tipo=\"NC\") AND "
                               "(RIC=false or RIC is null) AND (lancado=true) order by numero desc"));
    // These two lines come from the second NC call, when there is a previous document to compare
    // with. The match is exact, including the leading spaces of the second line.
    EXPECT_TRUE(lines.contains("CheckFT: anterior:2, dt=2025/03/10, dt_sys=2025/03/09 10:05:00"));
    EXPECT_TRUE(lines.contains("         novo: dt=2025/03/10"));
}

TEST_F(TDNumbering, DatesMustKeepTheOrderOfTheSeries)
{
    AddDoc({.numero = 7, .dtSys = "2025-03-10 09:00:00"});
    // One day before the last posted document is refused with a message and a beep. The same day
    // is accepted below and gives 8.
    EXPECT_EQ(Next("FT", "nac", QDate(2025, 3, 9)), -1);
    EXPECT_EQ(messages, QStringList{"Erro de sequência de data - documento anterior: 2025/03/10\rVerifique a data do computador."});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Next("FT", "nac", kDay), 8);

    // The PC clock set back below the last posting: refused even for a later date.
    messages.clear();
    // The company's clock reads this member at each call, so assigning it is enough. 08:59:59 is
    // one second before the posting time of document 7, which makes the later document date
    // irrelevant.
    now = QDateTime(kDay, QTime(8, 59, 59));
    EXPECT_EQ(Next("FT", "nac", QDate(2025, 3, 11)), -1);
    EXPECT_EQ(messages, QStringList{"Erro de sequência de data, o documento anterior foi lançado em 2025/03/10 "
                                    "09:00:00\rVerifique a data do computador."});
    // The count runs on from the first refusal, since only the messages were cleared.
    EXPECT_EQ(beeps, 2);
}

TEST_F(TDNumbering, ADraftNeverHoldsTheOrderOfTheSeries)
{
    // A later-dated draft, alone in its series or after a posted document, refuses nothing.
    AddDoc({.tipo = "GT", .data = "2025-03-12"});
    // AddDoc leaves a document without a number unposted, so the draft of 12 March neither blocks
    // 10 March nor counts as a number.
    EXPECT_EQ(Next("GT", "nac", kDay), 1);
    AddDoc({.tipo = "GT", .data = "2025-03-01", .numero = 1});
    EXPECT_EQ(Next("GT", "nac", kDay), 2);
    // Not even one with a number and a posting time of its own that was never posted.
    Db().Exec("INSERT INTO FAC (Tipo, Data, ANO, Numero, Tipo2, dt_sys, Lancado) "
              "VALUES ('GT', '2025-03-12', '2025', 9, 'nac', '2025-03-10 13:00:00', 0)");
    // If the unposted row counted, its number 9 would lead to 10, and both its date and its
    // posting time of 13:00 would be later than the new document at noon.
    EXPECT_EQ(Next("GT", "nac", kDay), 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(beeps, 0);
}

TEST_F(TDNumbering, TemplatesWithTheirOwnSeriesCountApart)
{
    const int x = AddTemplate("Loja X", "X");
    const int y = AddTemplate("Loja Y", "Y");
    const int plain = AddTemplate("Sem serie", "");
    AddDoc({.numero = 3, .sufixo = "X"});
    AddDoc({.numero = 8, .sufixo = "Y"});
    EXPECT_EQ(Next("FT", "nac", kDay, false, x), 4);
    EXPECT_EQ(suffix, "X");
    EXPECT_EQ(Next("FT", "nac", kDay, false, y), 9);
    // A template with an empty series behaves like no template: there is no suffix filter, and the
    // highest FT number, 8 in series Y, gives 9.
    EXPECT_EQ(Next("FT", "nac", kDay, false, plain), 9);
    EXPECT_EQ(Next("FT", "nac", kDay), 9);
    try {
        Next("FT", "nac", kDay, false, 99);
        // Reached when no exception was thrown, so that a silently accepted unknown template does
        // not pass.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Template não encontrado: 99");
    }
}

TEST_F(TDNumbering, SeriesNumbersAreKeptPerTypeAndKey)
{
    ScopedLogs logs;
    Config().WriteBool("fac\\sufix\\numeracoes", true);
    EXPECT_EQ(td->getDocSerie("FT", "A", 0, false, 2025), 1);
    EXPECT_EQ(td->getDocSerie("FT", "A", 0, false, 2025), 1);
    // Series count up per document type: a new key for FT takes the next free value, while NC
    // starts at 1 on its own. The year is part of the key, so suffix A gets a new series for 2026.
    EXPECT_EQ(td->getDocSerie("FT", "B", 0, false, 2025), 2);
    EXPECT_EQ(td->getDocSerie("NC", "A", 0, false, 2025), 1);
    EXPECT_EQ(td->getDocSerie("FT", "A", 0, false, 2026), 3);
    // The cash-VAT mark is added to the key, also when the suffix already carries it.
    EXPECT_EQ(td->getDocSerie("FT", "A2025IC", 0, true, 2025), 4);
    const int x = AddTemplate("Loja", "X");
    // The template's own series replaces the suffix passed in, so the key is X-2025 and not
    // A-2025.
    EXPECT_EQ(td->getDocSerie("FT", "A", x, false, 2025), 5);
    EXPECT_EQ(Db().Select("SELECT DOCTYPE, SKEY, SERIE FROM FACSERIE ORDER BY DOCTYPE, SERIE"),
              (QList<QVariantList>{{"FT", "A-2025", 1}, {"FT", "B-2025", 2}, {"FT", "A-2026", 3},
                                   {"FT", "A2025ICIC-2025", 4}, {"FT", "X-2025", 5}, {"NC", "A-2025", 1}}));
    EXPECT_TRUE(ScopedLogs::Messages().contains(
        "getDocSerie(doctype=FT, asufix=A, ano=2025, ric=0 res=1 (from cache) (skey=A-2025) (ckey=FT-A-2025)"));
    EXPECT_TRUE(ScopedLogs::Messages().contains(
        "getDocSerie(doctype=NC, asufix=A, ano=2025, ric=0 res=1 (new) (skey=A-2025) (ckey=NC-A-2025)"));

    // Without separate numbering the suffix is not part of the key.
    Config().WriteBool("fac\\sufix\\numeracoes", false);
    EXPECT_EQ(td->getDocSerie("FT", "A", 0, false, 2025), 6);
    EXPECT_EQ(td->getDocSerie("FT", "B", 0, false, 2025), 6);

    // A restart reads them back.
    OpenTD();
    // The suffix has to be part of the key again, otherwise B would resolve to the shared series
    // 6. The new data module starts with an empty cache, so 2 comes from the table.
    Config().WriteBool("fac\\sufix\\numeracoes", true);
    EXPECT_EQ(td->getDocSerie("FT", "B", 0, false, 2025), 2);
    EXPECT_TRUE(ScopedLogs::Messages().contains(
        "getDocSerie(doctype=FT, asufix=B, ano=2025, ric=0 res=2 (from DB) (skey=B-2025) (ckey=FT-B-2025)"));
}

TEST_F(TDNumbering, ARolledBackSeriesIsNotRemembered)
{
    Config().WriteBool("fac\\sufix\\numeracoes", true);
    // A posting that is declined after its series was made.
    Db().StartTransaction();
    EXPECT_EQ(td->getDocSerie("FT", "K", 0, false, 2025), 1);
    Db().Rollback();
    // The rollback removed the FACSERIE row, so a remembered 1 for K would collide with X, which
    // now gets 1 as the first stored series. K is made anew as 2.
    EXPECT_TRUE(td->SeriesCache().isEmpty());
    EXPECT_EQ(td->getDocSerie("FT", "X", 0, false, 2025), 1);
    EXPECT_EQ(td->getDocSerie("FT", "K", 0, false, 2025), 2);
    OpenTD();
    Config().WriteBool("fac\\sufix\\numeracoes", true);
    EXPECT_EQ(td->getDocSerie("FT", "K", 0, false, 2025), 2);
    EXPECT_EQ(Db().SelectValue("SELECT COUNT(DISTINCT SERIE) FROM FACSERIE WHERE DOCTYPE='FT'").toInt(), 2);
}

// A rollback says which tables it undid: only one that took FACSERIE rows makes the numbering
// forget.
TEST_F(TDNumbering, OnlyARollbackOfTheSeriesTableEmptiesTheCache)
{
    Config().WriteBool("fac\\sufix\\numeracoes", true);
    DocumentNumbering numbering(Db(), Config(), company->Folder(), [this] { return now; }, nullptr);
    // Yields 1 on each use because RolledBack is called directly and no transaction is undone: the
    // row stays in FACSERIE and is read back after the cache is emptied.
    const auto remember = [&] { EXPECT_EQ(numbering.Series("FT", "A", 0, false, 2025), 1); };
    remember();
    numbering.RolledBack({"ENT", "FAC"});
    EXPECT_EQ(numbering.Cache().value("FT-A-2025"), 1);
    // The table name is matched regardless of case.
    numbering.RolledBack({"facserie"});
    EXPECT_TRUE(numbering.Cache().isEmpty());
    remember();
    numbering.RolledBack({});
    EXPECT_EQ(numbering.Cache().value("FT-A-2025"), 1);
}

} // namespace
} // namespace tolmar::test
