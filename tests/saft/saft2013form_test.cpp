#include "artifacts.h"
#include "saft2013form.h"
#include "saftexport.h"
#include "saftfixture.h"

#include "ktdialogs.h"
#include "ktfiles.h"
#include "ktflexclass.h"
#include "ktflexedit.h"
#include "ktflexfield.h"
#include "ktflexform.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

namespace tolmar::test {
namespace {

class Saft2013FormTest : public SaftTest
{
protected:
    void SetUp() override
    {
        SaftTest::SetUp();
        RegisterStandardFlexClasses();
        RecordApplicationErrors();
        ScriptSaveDialog(asked, answer);
        m_oldOpen = SetOpenUrlService([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        answer = folder + "/saft.xml";
    }
    void TearDown() override
    {
        SetOpenUrlService(m_oldOpen);
        SetFileDialogServices(FileDialogServices::Desktop());
        SaftTest::TearDown();
    }

    std::unique_ptr<Tsaft2013Form> Form()
    {
        SaftBuildServices s;
        s.progress = &progress;
        s.processEvents = [] {};
        return std::make_unique<Tsaft2013Form>(*td, nullptr, s);
    }
    static QString Value(Tsaft2013Form &f, const char *key)
    {
        return f.FlexForm().FieldByName(key)->Editor()->GetAsString();
    }
    static void SetValue(Tsaft2013Form &f, const char *key, const QString &value)
    {
        f.FlexForm().FieldByName(key)->Editor()->SetAsString(value);
    }
    // A posted invoice of a real client (the file names its customer).
    int AddPosted(const QString &date, int numero, const QString &sufixo = QString())
    {
        if (client == 0)
            client = AddEntity("Cliente do SAF-T");
        return AddDoc({.tipo = "FT", .data = date, .numero = numero, .sufixo = sufixo, .entidade = client});
    }

    int client = 0;

    QStringList asked;
    QStringList opened;
    QString answer;

private:
    OpenUrlService m_oldOpen;
};

TEST_F(Saft2013FormTest, OpensOnTheCompanyParametersWithTheirDefaultsAndThisYear)
{
    Config().WriteString("emp_name", "");
    Config().WriteString("emp_country", "");
    std::unique_ptr<Tsaft2013Form> f = Form();
    EXPECT_EQ(f->windowTitle(), "Produção de ficheiro SAFT-PT");
    EXPECT_EQ(f->Pages()->currentWidget()->objectName(), "cxTabSheet2");
    EXPECT_FALSE(f->Pages()->isTabVisible(2));
    QStringList captions;
    for (TKTFlexField *row : f->FlexForm().Fields())
        captions << row->Caption();
    EXPECT_EQ(captions, (QStringList{"Registo", "Nome", "Telefone", "Fax", "Morada", "Localidade", "Código Postal",
                                     "Código do país", "Email", "Website"}));
    EXPECT_EQ(Value(*f, "emp_name"), "Loja Teste");
    EXPECT_EQ(Value(*f, "emp_country"), "PT");
    EXPECT_EQ(Value(*f, "emp_id"), "Barçelos 999");
    EXPECT_EQ(f->dt1()->date(), QDate(2025, 1, 1));
    EXPECT_EQ(f->dt2()->date(), QDate(2025, 3, 10));
    EXPECT_FALSE(f->inclImported()->isChecked());
    f->resize(560, 470);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    f->grab().save(ArtifactPath("saft2013form.png"));
    f.reset();

    // The last period is kept; a date of the calendar's first days counts as none.
    Config().WriteDate("saft_dt1", QDate(2025, 2, 1));
    Config().WriteDate("saft_dt2", QDate(1899, 12, 31));
    f = Form();
    EXPECT_EQ(f->dt1()->date(), QDate(2025, 2, 1));
    EXPECT_EQ(f->dt2()->date(), QDate(2025, 3, 10));
}

TEST_F(Saft2013FormTest, CriarFicheiroChecksTheParametersAsksForTheFileAndReports)
{
    std::unique_ptr<Tsaft2013Form> f = Form();
    SetValue(*f, "emp_id", "Vila Real 12");
    QTest::mouseClick(f->Button2(), Qt::LeftButton);
    EXPECT_EQ(handled, QStringList());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("O campo Registo \"Obtém-se")) << messages.first();
    EXPECT_TRUE(asked.isEmpty());

    messages.clear();
    SetValue(*f, "emp_id", " Lisboa 999 ");
    QTest::mouseClick(f->Button2(), Qt::LeftButton);
    EXPECT_EQ(handled, QStringList());
    EXPECT_EQ(asked, QStringList{"Criar ficheiro SAFT-PT|" + VclFilterToQt("Ficheiro XML SAFT-PT|*.xml")
                                 + "|xml|SAFT_501234567_20250101_20250310.xml"});
    EXPECT_EQ(messages, QStringList{"O ficheiro foi criado em " + answer});
    EXPECT_EQ(XmlLintErrors(answer), QString());
    EXPECT_EQ(ReadAuditFile(answer).Child("Header").Text("CompanyID"), "Lisboa 999");
    EXPECT_EQ(Value(*f, "emp_id"), "Lisboa 999");
    EXPECT_EQ(Config().ReadDate("saft_dt1"), QDate(2025, 1, 1));
    EXPECT_EQ(Config().ReadDate("saft_dt2"), QDate(2025, 3, 10));
    EXPECT_TRUE(f->Button2()->isEnabled());

    // A period over two years fails after the question, and the form is usable again.
    QFile::remove(answer);
    messages.clear();
    f->dt1()->setDate(QDate(2024, 12, 1));
    QTest::mouseClick(f->Button2(), Qt::LeftButton);
    EXPECT_EQ(handled, QStringList());
    EXPECT_EQ(messages, QStringList{"O periodo de datas só pode incluir um ano."});
    EXPECT_FALSE(QFile::exists(answer));
    for (QWidget *w : {static_cast<QWidget *>(f->dt1()), static_cast<QWidget *>(f->Button1()),
                       static_cast<QWidget *>(f->Button2())})
        EXPECT_TRUE(w->isEnabled());

    // Cancelled: nothing more.
    messages.clear();
    answer.clear();
    f->dt1()->setDate(QDate(2025, 1, 1));
    QTest::mouseClick(f->Button2(), Qt::LeftButton);
    EXPECT_TRUE(handled.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Saft2013FormTest, SairKeepsTheParametersInTheCompanySettingsFile)
{
    std::unique_ptr<Tsaft2013Form> f = Form();
    SetValue(*f, "emp_city", "Braga");
    QTest::mouseClick(f->Button1(), Qt::LeftButton);
    EXPECT_EQ(f->result(), QDialog::Accepted);
    EXPECT_EQ(Config().ReadString("emp_city"), "Braga");
    EXPECT_TRUE(ReadFile(company->Folder() + "/config.def").contains("emp_city=Braga"));
}

TEST_F(Saft2013FormTest, AFileForChosenDocumentsTakesTheirPeriodAndName)
{
    const int first = AddPosted("2025-01-05", 11);
    const int second = AddPosted("2025-02-03", 12, "A/B");
    const int draft = AddDoc({.tipo = "FT", .data = "2025-03-01"});

    std::unique_ptr<Tsaft2013Form> f = Form();
    f->CreateForDocuments(QString::number(second));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.value(0).endsWith("|FT_12_A_B.xml")) << asked.value(0);
    EXPECT_EQ(messages, QStringList{"O ficheiro foi gravado em: " + answer});
    EXPECT_EQ(opened, QStringList{folder});

    asked.clear();
    f->CreateForDocuments(QString::number(first) + "," + QString::number(second) + "," + QString::number(draft));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.value(0).startsWith("Criar ficheiro SAFT-PT|")) << asked.value(0);
    EXPECT_TRUE(asked.value(0).endsWith("|")) << asked.value(0); // no proposed name
    EXPECT_EQ(XmlLintErrors(answer), QString());
    const XmlNode header = ReadAuditFile(answer).Child("Header");
    EXPECT_EQ(header.Text("TaxAccountingBasis"), "P");
    EXPECT_EQ(header.Text("StartDate"), "2025-01-05");
    EXPECT_EQ(header.Text("EndDate"), "2025-02-03");
}

// The editor's "Criar SAF-T" reaches the builder through CreateSaftForDocuments with the chosen
// keys: the file holds exactly those posted documents over the period they span, and the company
// settings are read, never written, whether or not an export form was ever made.
TEST_F(Saft2013FormTest, CriarSaftWritesTheChosenDocumentsOverTheirPeriodAndNoSetting)
{
    const int first = AddPosted("2025-01-05", 11);
    AddPosted("2025-01-20", 12);
    const int last = AddPosted("2025-02-03", 13);
    // Blank parameters take their defaults in the file without being stored.
    Config().WriteString("emp_name", "");
    Config().WriteString("emp_country", "");
    td->SaveCompanyConfig();
    const QStringList settingsBefore = Config().Items();
    const QByteArray fileBefore = ReadFile(company->Folder() + "/config.def");

    Form().reset(); // an export form made and never shown
    SaftBuildServices services;
    services.progress = &progress;
    services.processEvents = [] {};
    CreateSaftForDocuments(*td, {last, first}, services);

    EXPECT_EQ(messages, QStringList{"O ficheiro foi gravado em: " + answer});
    EXPECT_EQ(opened, QStringList{folder});
    EXPECT_EQ(XmlLintErrors(answer), QString());
    const XmlNode root = ReadAuditFile(answer);
    const XmlNode header = root.Child("Header");
    EXPECT_EQ(header.Text("TaxAccountingBasis"), "P");
    EXPECT_EQ(header.Text("StartDate"), "2025-01-05");
    EXPECT_EQ(header.Text("EndDate"), "2025-02-03");
    EXPECT_EQ(header.Text("CompanyName"), "Loja Teste");
    EXPECT_EQ(header.Child("CompanyAddress").Text("Country"), "PT");
    QStringList invoices;
    for (const XmlNode &invoice : root.Child("SourceDocuments").Child("SalesInvoices").All("Invoice"))
        invoices << invoice.Text("InvoiceNo");
    EXPECT_EQ(invoices, (QStringList{"FT 0/11", "FT 0/13"}));

    EXPECT_EQ(Config().Items(), settingsBefore);
    EXPECT_EQ(ReadFile(company->Folder() + "/config.def"), fileBefore);
}

TEST_F(Saft2013FormTest, AFileForChosenDocumentsRefusesWhatItCannotWrite)
{
    const int lastYear = AddPosted("2024-12-30", 3);
    const int thisYear = AddPosted("2025-01-02", 4);
    const int draft = AddDoc({.tipo = "FT", .data = "2025-03-01"});
    struct Case { QString keys; QString message; };
    const Case cases[] = {
        {"", "Sem documentos seleccionados, não é possível criar o SAF-T"},
        {QString::number(draft), "Sem documentos seleccionados, não é possível criar o SAF-T"},
        {QString::number(thisYear) + ",1 OR 1=1", "Chave de documento inválida: OR"},
        {QString::number(lastYear) + "," + QString::number(thisYear), "O periodo de datas só pode incluir um ano."},
    };
    for (const Case &c : cases) {
        std::unique_ptr<Tsaft2013Form> f = Form();
        try {
            f->CreateForDocuments(c.keys);
            ADD_FAILURE() << "no refusal for " << c.keys;
        } catch (const ESaftRefusal &e) {
            EXPECT_EQ(e.message(), c.message) << c.keys;
        }
    }
    // An empty company field is refused too, and every refusal comes before the file question.
    Config().WriteString("emp_phone", "");
    try {
        CreateSaftForDocuments(*td, {thisYear});
        ADD_FAILURE() << "no refusal for an empty phone";
    } catch (const ESaftRefusal &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("O campo \"Telefone\" não pode estar vazio."));
    }
    EXPECT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(answer));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Saft2013FormTest, AnInstallationWithoutTheCertificateNumberIsToldBeforeTheFileIsChosen)
{
    const int posted = AddPosted("2025-02-03", 12);
    WriteInstallation("ProducerTaxNumber=509876543\r\n");
    const QString refusal = "Não é possível criar o ficheiro SAF-T: falta \"CertificateNumber\" (número de "
                            "certificado do software) no ficheiro installation.ini, na pasta do programa.";

    std::unique_ptr<Tsaft2013Form> f = Form();
    QTest::mouseClick(f->Button2(), Qt::LeftButton);
    EXPECT_EQ(handled, QStringList());
    EXPECT_EQ(messages, QStringList{refusal});
    EXPECT_EQ(ExceptionText([&] { f->CreateForDocuments(QString::number(posted)); }), refusal);
    // No file was asked for, none written, no fault reported.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(QFile::exists(answer));
}

} // namespace
} // namespace tolmar::test
