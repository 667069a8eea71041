// The page header: the config.cbc file byte for byte, the designer driven through its widgets,
// and the header put on a report band.
#include "artifacts.h"
#include "cabecalho.h"
#include "cabtestreport.h"
#include "cbcfile.h"
#include "colorbutton.h"
#include "issuerheader.h"
#include "report.h"
#include "resizehandleframe.h"
#include "tdfixture.h"

#include <QFontComboBox>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Two texts as a designer writes them: a quoted line with a comma, a system colour, Windows-1252
// letters, a right-aligned bold text.
const QByteArray kTwoTexts = "count=2\r\n"
                             "l1caption=\"Empresa Exemplo, Lda\",\"NIF 500000000\",Lisboa\r\n"
                             "l1font=Arial\r\n"
                             "l1size=12\r\n"
                             "l1color=-16777208\r\n"
                             "l1left=10\r\n"
                             "l1align=1\r\n"
                             "l1width=150\r\n"
                             "l1top=200\r\n"
                             "l1height=40\r\n"
                             "l1bold=T\r\n"
                             "l2caption=\"Rua da Concei\xe7\xe3o 1\",\"\"\"Sede\"\"\"\r\n"
                             "l2font=Times New Roman\r\n"
                             "l2size=8\r\n"
                             "l2color=255\r\n"
                             "l2left=170\r\n"
                             "l2align=2\r\n"
                             "l2width=140\r\n"
                             "l2top=5\r\n"
                             "l2height=30\r\n"
                             "l2bold=F\r\n";

// The fixture works on a company folder where config.cbc and logo.bmp are absent until a test
// writes them. Tests that need a stored design write the file before opening the designer, since
// it is loaded once, on opening.
class HeaderTest : public TDTest
{
protected:
    QString CbcPath() const { return company->Folder() + "config.cbc"; }

    // The designer on the company's file, shown offscreen.
    std::unique_ptr<TCabecalhoForm> OpenDesigner()
    {
        auto form = std::make_unique<TCabecalhoForm>(*company);
        // Replaces the preview window with a recorder, so that no window waits for the user. The
        // report's type is checked inside the callback, while the report surely exists; the stored
        // pointers are only counted later and must not be followed.
        form->preview = [this](rpt::Report &report) { previewed.push_back(&report); previewedTest = dynamic_cast<TCabTestReport *>(&report) != nullptr; };
        form->LoadFromFile(CbcPath());
        form->show();
        // Simulated clicks need a window that is really on screen, so the designer is handed over
        // only once it is exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    // Finds a button by its visible caption, so the captions in the tests must match the form's
    // exactly. The first match is clicked, and a caption that is not found fails the test instead
    // of passing silently.
    static void Click(QWidget &form, const QString &buttonText)
    {
        for (QAbstractButton *b : form.findChildren<QAbstractButton *>())
            if (b->text() == buttonText) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << buttonText;
    }

    // Clicks just inside the label's top left corner, which selects the text as a user would. The
    // event goes to the label itself, so it works even where another text overlaps it.
    static void Select(HeaderTextLabel *label) { QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2)); }

    static QStringList Captions(const TCabecalhoForm &form)
    {
        QStringList out;
        for (const HeaderTextLabel *label : form.Texts())
            out << label->Text().lines.join("|");
        return out;
    }

    // Draws a bitmap of the given size with a bar on the left and a stripe to its right. The size
    // is what the tests count on, since the height of the logo on the band follows from its
    // proportions.
    static void WriteLogo(const QString &path, int w, int h)
    {
        QImage logo(w, h, QImage::Format_RGB32);
        logo.fill(Qt::white);
        QPainter p(&logo);
        p.fillRect(QRect(0, 0, w / 3, h), QColor(0, 70, 140));
        p.fillRect(QRect(w / 3, h / 3, w - w / 3, h / 3), QColor(200, 120, 0));
        ASSERT_TRUE(logo.save(path, "BMP"));
    }

    // The company's header, loaded from its file (if any) as a report loads it, on a page header
    // band of the report.
    rpt::Band &RenderedHeader(rpt::Report &report)
    {
        // The renderer is gone when this returns, so the items it put on the band must stand on
        // their own. The band belongs to the report, which the caller has to keep alive while
        // using the reference.
        TCabecalhoForm renderer(*company);
        renderer.LoadFromFile(CbcPath());
        rpt::Band &band = report.AddBand(rpt::BandKind::PageHeader, 280);
        renderer.RenderHeader(band, report);
        return band;
    }

    std::vector<rpt::Report *> previewed;
    bool previewedTest = false;
};

} // namespace

// --- the file --------------------------------------------------------------------------------

TEST_F(HeaderTest, ADesignLoadedAndSavedUnchangedGivesTheSameBytes)
{
    WriteFile(CbcPath(), kTwoTexts);
    auto form = OpenDesigner();
    ASSERT_EQ(form->Texts().size(), 2u);
    EXPECT_EQ(Captions(*form), QStringList({"Empresa Exemplo, Lda|NIF 500000000|Lisboa",
                                            QString::fromUtf8("Rua da Conceição 1|\"Sede\"")}));
    // Taken as a copy, so the values can be checked without touching the label. The quoted parts
    // were already undone on loading: the doubled quotes around Sede in the file are single ones
    // in the text.
    const HeaderText second = form->Texts()[1]->Text();
    EXPECT_EQ(second.font, "Times New Roman");
    EXPECT_EQ(second.color, 255);
    EXPECT_EQ(second.align, HeaderText::Right);
    EXPECT_EQ(QRect(second.left, second.top, second.width, second.height), QRect(170, 5, 140, 30));

    form->SaveToConfig();
    // SaveToConfig moves the labels' values into the store, and this compares the encoded store
    // before the button is used. An error in the values thus shows apart from an error in writing
    // the file.
    EXPECT_EQ(EncodeCbc(form->Store().Items()), kTwoTexts);

    Click(*form, "Gravar");
    EXPECT_EQ(ReadFile(CbcPath()), kTwoTexts);
    // The file held the same bytes before the save, so equal bytes alone would not prove that
    // anything was written. The message shows that the save ran to its end.
    EXPECT_EQ(messages, QStringList({QString::fromUtf8("Cabeçalho gravado.")}));
}

TEST_F(HeaderTest, TheFileIsWindows1252WithCrLfAndReadsLeniently)
{
    // Characters the code page lacks become "?"; the euro sign is its own byte.
    EXPECT_EQ(EncodeCbc({QString::fromUtf8("a=€ ç Ω"), ""}), QByteArray("a=\x80 \xe7 ?\r\n\r\n"));
    // CR LF, a lone LF and a lone CR each end a line, and the break at the end of the data does
    // not add an empty fifth item.
    EXPECT_EQ(DecodeCbc("a=\x80\r\nb=1\nc=2\rd=3\r\n"), QStringList({QString::fromUtf8("a=€"), "b=1", "c=2", "d=3"}));

    TKTConfig store;
    // Each entry tries one leniency: a key in capitals, a number followed by letters, one that is
    // no number at all, a lowercase "t", a caption of just a comma and a number in "$" hexadecimal
    // notation. The keys left out fall back to defaults.
    store.SetItems({"COUNT=2", "l1caption=Rua A", "l1size=12pt", "l1left=abc", "l1bold=t", "l2caption=,",
                    "l2align=$2", "l2bold=T"});
    const QList<HeaderText> texts = HeaderTextsFromStore(store);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0].lines, QStringList({"Rua", "A"})); // an unquoted blank ends an item
    EXPECT_EQ(texts[0].size, 12);
    EXPECT_EQ(texts[0].left, 0);
    EXPECT_FALSE(texts[0].bold); // only "T" is true
    EXPECT_EQ(texts[0].font, "");
    EXPECT_EQ(texts[1].lines, QStringList({"", ""}));
    EXPECT_EQ(texts[1].align, 2);
    EXPECT_TRUE(texts[1].bold);
    // The store still has its eight entries although many keys were asked for and not found. If
    // reading stored defaults, saving an unchanged design would alter the file.
    EXPECT_EQ(store.Count(), 8); // reading added nothing

    // No texts: an empty file.
    HeaderTextsToStore({}, store);
    // With no texts the eight old entries are gone and not even "count=0" is written, so the
    // encoded file has no bytes at all.
    EXPECT_EQ(EncodeCbc(store.Items()), QByteArray());
}

TEST_F(HeaderTest, StoredColoursPaintAsTheirColourOrTheirSystemColour)
{
    // A plain colour keeps red in its lowest byte, so 0x00FF8040 is red 0x40, green 0x80 and blue
    // 0xFF. A system colour keeps an index there under set high bits: -16777208 is 0xFF000008,
    // index 8, the same as 0x80000008.
    const std::pair<int, QColor> cases[] = {
        {0, Qt::black},
        {255, Qt::red},
        {0x00FF8040, QColor(0x40, 0x80, 0xFF)},
        {-16777208, Qt::black},               // window text
        {int(0x80000008u), Qt::black},        // window text, older form
        {-16777211, Qt::white},               // window
        {-16777201, QColor(240, 240, 240)},   // button face
        {-16777199, QColor(109, 109, 109)},   // grey text
        {-16777190, Qt::black},               // others
    };
    for (const auto &[stored, colour] : cases)
        EXPECT_EQ(HeaderColor(stored), colour) << stored;
    // The way back for a plain colour gives the same number. Swapping red and blue in only one of
    // the two directions would fail here.
    EXPECT_EQ(HeaderColorValue(QColor(0x40, 0x80, 0xFF)), 0x00FF8040);
}

TEST_F(HeaderTest, AMissingFileIsAnEmptyDesign)
{
    // Has to exist before the designer is opened, because the log lines of interest are written
    // while the file is loaded.
    ScopedLogs logs;
    auto form = OpenDesigner();
    EXPECT_TRUE(form->Texts().empty());
    EXPECT_TRUE(form->Store().Items().isEmpty());
    const QStringList log = ScopedLogs::Messages();
    EXPECT_TRUE(log.filter("LoadFromFile(" + CbcPath() + ") OK").size() == 1) << log.join("\n");
    EXPECT_TRUE(log.filter("file exists").isEmpty());
}

// --- the designer ----------------------------------------------------------------------------

TEST_F(HeaderTest, DeletingTheSecondOfThreeTextsRenumbersTheRest)
{
    auto form = OpenDesigner();
    // Nothing is selected yet, so deleting has to answer with a message and change nothing.
    Click(*form, "Apagar");
    EXPECT_EQ(messages, QStringList({QString::fromUtf8("Não há nada seleccionado.")}));

    for (int i = 0; i < 3; ++i)
        Click(*form, "Novo texto");
    ASSERT_EQ(form->Texts().size(), 3u);
    const HeaderText fresh = form->Texts()[0]->Text();
    EXPECT_EQ(fresh.lines, QStringList{"novo"});
    EXPECT_EQ(QRect(fresh.left, fresh.top, fresh.width, fresh.height), QRect(10, 200, 50, 40));

    auto *texto = form->findChild<QPlainTextEdit *>("texto");
    const char *names[] = {"primeiro", "segundo", "terceiro"};
    for (int i = 0; i < 3; ++i) {
        // The panel edits whichever text is selected, so each text is selected before its name is
        // typed. If selecting failed, all three names would land on the same text.
        Select(form->Texts()[size_t(i)]);
        texto->setPlainText(names[i]);
    }
    Select(form->Texts()[1]);
    Click(*form, "Apagar");
    // The deleted text was the selected one, so the selection must be empty and the panel hidden,
    // or later edits would reach a label that no longer exists.
    EXPECT_EQ(form->SelectedText(), nullptr);
    EXPECT_FALSE(form->findChild<QWidget *>("propertyPanel")->isVisible());

    Click(*form, "Gravar");
    TKTConfig saved;
    saved.SetItems(DecodeCbc(ReadFile(CbcPath())));
    EXPECT_EQ(saved.Items().first(), "count=2");
    EXPECT_EQ(saved.ReadString("l1caption"), "primeiro");
    // The third text moves up into the second place. Keys carry the position of the text and not a
    // lasting identity, and no "l3" key may remain from before.
    EXPECT_EQ(saved.ReadString("l2caption"), "terceiro");
    EXPECT_EQ(saved.IndexOfName("l3caption"), -1);
    // One entry for the count and ten for each of the two remaining texts: 1 + 2 x 10 = 21. Any
    // leftover of the deleted text would raise this number.
    EXPECT_EQ(saved.Count(), 21);
}

TEST_F(HeaderTest, ThePanelShowsTheSelectedTextAndEditsIt)
{
    WriteFile(CbcPath(), kTwoTexts);
    auto form = OpenDesigner();
    auto *panel = form->findChild<QWidget *>("propertyPanel");
    EXPECT_FALSE(panel->isVisible());

    Select(form->Texts()[0]);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(form->SelectedText(), form->Texts()[0]);
    EXPECT_EQ(form->findChild<QSpinBox *>()->value(), 12);
    EXPECT_TRUE(form->findChild<QToolButton *>("bold")->isChecked());
    EXPECT_TRUE(form->findChild<QToolButton *>("alignCentre")->isChecked());
    EXPECT_EQ(form->findChild<QPlainTextEdit *>("texto")->toPlainText(), "Empresa Exemplo, Lda\nNIF 500000000\nLisboa");

    // Selecting only changes nothing stored, even when the font box shows a substitute.
    Select(form->Texts()[1]);
    EXPECT_TRUE(form->findChild<QToolButton *>("alignRight")->isChecked());
    EXPECT_FALSE(form->findChild<QToolButton *>("bold")->isChecked());
    // Filling the panel sets its widgets, and their change signals must not be taken for edits by
    // the user. The second text's font may not be installed, and its stored name has to survive
    // all the same.
    form->SaveToConfig();
    EXPECT_EQ(EncodeCbc(form->Store().Items()), kTwoTexts);

    // Edits of the second text.
    QTest::mouseClick(form->findChild<QToolButton *>("alignLeft"), Qt::LeftButton);
    QTest::mouseClick(form->findChild<QToolButton *>("bold"), Qt::LeftButton);
    form->findChild<QSpinBox *>()->setValue(14);
    auto *color = form->findChild<ColorButton *>("color");
    // Replaces the colour dialog, which would otherwise wait for a user. The colour's parts 0x12,
    // 0x34 and 0x56 are stored with blue highest, as 0x563412.
    color->chooseColor = [](const QColor &, QWidget *) { return QColor(0x12, 0x34, 0x56); };
    color->menu()->findChild<QAction *>("maisCores")->trigger();
    form->findChild<QPlainTextEdit *>("texto")->setPlainText("Linha, com vírgula\nSegunda\n");
    const HeaderText edited = form->Texts()[1]->Text();
    EXPECT_EQ(edited.align, HeaderText::Left);
    EXPECT_TRUE(edited.bold);
    EXPECT_EQ(edited.size, 14);
    EXPECT_EQ(edited.color, 0x563412);
    // The line break at the end of the typed text closes the second line and does not begin an
    // empty third one.
    EXPECT_EQ(edited.lines, QStringList({QString::fromUtf8("Linha, com vírgula"), "Segunda"}));
    EXPECT_EQ(form->Texts()[1]->text(), QString::fromUtf8("Linha, com vírgula\nSegunda"));

    // A click on the logo area lets go of the text.
    QTest::mouseClick(form->findChild<QWidget *>("logoArea"), Qt::LeftButton, {}, QPoint(300, 230));
    // The point clicked, (300, 230), lies outside both texts: the first ends at x = 160 and the
    // second at y = 35. The click therefore reaches the logo area itself.
    EXPECT_EQ(form->SelectedText(), nullptr);
    EXPECT_FALSE(panel->isVisible());

    // The second text was set to the left before it was let go. It must still equal the edited
    // copy after saving, so a button pressed without a selection may not reach the text last
    // selected.
    QTest::mouseClick(form->findChild<QToolButton *>("alignCentre"), Qt::LeftButton); // nothing selected
    Click(*form, "Gravar");
    TCabecalhoForm reread(*company);
    reread.LoadFromFile(CbcPath());
    EXPECT_EQ(reread.Texts()[1]->Text(), edited);
    EXPECT_EQ(reread.Texts()[0]->Text().align, HeaderText::Centre);
    TKTConfig saved;
    saved.SetItems(DecodeCbc(ReadFile(CbcPath())));
    // Only the line that contains a comma is quoted. Without the quotes, reading the caption back
    // would split that line in two.
    EXPECT_EQ(saved.ReadString("l2caption"), QString::fromUtf8("\"Linha, com vírgula\",Segunda"));
    EXPECT_EQ(saved.ReadString("l2align"), "0");
    EXPECT_EQ(saved.ReadString("l1align"), "1");
    EXPECT_EQ(saved.ReadString("l2color"), QString::number(0x563412));
}

TEST_F(HeaderTest, TheHandlesMoveAndResizeTheSelectedText)
{
    WriteFile(CbcPath(), kTwoTexts);
    WriteLogo(company->Folder() + "logo.bmp", 160, 60);
    auto form = OpenDesigner();
    Select(form->Texts()[1]); // at (170,5) 140 x 30
    auto *handles = form->findChild<ResizeHandleFrame *>();
    ASSERT_TRUE(handles->isVisible());
    // The frame is 6 pixels larger than the text on each side, which leaves room for the grips.
    // Its position within the form is therefore (164, -1), and its own point (6, 6) is the corner
    // of the text.
    EXPECT_EQ(handles->geometry(), QRect(170, 5, 140, 30).adjusted(-6, -6, 6, 6));

    // The move event is built by hand so that it carries the pressed left button, which is what
    // tells a drag from a mere passing of the mouse. Points are in the frame's own coordinates,
    // taken before it moves.
    auto drag = [handles](QPoint from, QPoint to) {
        QTest::mousePress(handles, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), handles->mapToGlobal(QPointF(to)), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handles, &move);
        QTest::mouseRelease(handles, Qt::LeftButton, {}, to);
    };
    drag(QPoint(40, 20), QPoint(20, 60)); // inside: moves by (-20, +40)
    EXPECT_EQ(form->Texts()[1]->geometry(), QRect(150, 45, 140, 30));
    // Three pixels in from the corner is inside the 6-pixel margin, so the press takes the grip
    // and not the inside of the frame. Dragging by (10, 15) turns 140 x 30 into 150 x 45 and
    // leaves the top left corner in place.
    const QPoint corner(handles->width() - 3, handles->height() - 3); // bottom right grip
    drag(corner, corner + QPoint(10, 15));
    EXPECT_EQ(form->Texts()[1]->geometry(), QRect(150, 45, 150, 45));
    EXPECT_EQ(handles->geometry(), QRect(150, 45, 150, 45).adjusted(-6, -6, 6, 6));

    // The picture is kept for a person to look at, and nothing is asserted about it.
    QImage picture = form->grab().toImage();
    picture.save(ArtifactPath("cabecalho_designer.png"));

    // Dragging changes the label on the form. Only this step carries the new position and size to
    // the store, from which they are read back.
    form->SaveToConfig();
    const HeaderText moved = HeaderTextsFromStore(form->Store())[1];
    EXPECT_EQ(QRect(moved.left, moved.top, moved.width, moved.height), QRect(150, 45, 150, 45));
}

TEST_F(HeaderTest, FecharAnsweredNoKeepsTheDesignerOpenAndOtherwiseClosesWithoutWriting)
{
    auto form = OpenDesigner();
    Click(*form, "Novo texto");
    // Sets the answer the fixture gives to the next question, so no dialog appears. The question
    // is recorded either way, and the same button is tried with both answers.
    answerYes = false;
    Click(*form, "Fechar");
    EXPECT_EQ(questions, QStringList({QString::fromUtf8("Confirma sair perdendo as alterações?")}));
    EXPECT_TRUE(form->isVisible());

    answerYes = true;
    Click(*form, "Fechar");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    // The new text was never saved, so no file may appear. Leaving a file here would turn an
    // abandoned design into the company's header.
    EXPECT_FALSE(QFile::exists(CbcPath()));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HeaderTest, AFailedWriteIsReportedAndNeverCalledSaved)
{
    auto form = OpenDesigner();
    // A folder of that name makes opening the file for writing fail, whatever rights the user
    // running the tests has.
    QDir().mkpath(CbcPath()); // a folder where the file should be
    Click(*form, "Novo texto");
    Click(*form, "Gravar");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8("Não foi possível gravar o cabeçalho."))) << messages[0];
    // Testing saves first, and since this save fails too, the preview must not open. Otherwise the
    // page shown would not match what is on disk.
    Click(*form, "Testar");
    EXPECT_TRUE(previewed.empty());
}

// --- the header on a report ----------------------------------------------------------------

TEST_F(HeaderTest, TheHeaderPutsTheLogoAndTheTextsOnTheBand)
{
    WriteFile(CbcPath(), kTwoTexts);
    WriteLogo(company->Folder() + "logo.bmp", 200, 75); // 321 wide: 120.375 high, rounded to 120
    rpt::Report report;
    const rpt::Band &band = RenderedHeader(report);

    // The logo comes first and the texts follow in file order. The casts below rely on these
    // positions, so the count is asserted before any item is touched.
    ASSERT_EQ(band.items.size(), 3u);
    auto *logo = dynamic_cast<rpt::Image *>(band.items[0].get());
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->rect, QRectF(0, 0, 321, 120));
    // The bitmap keeps its own 200 x 75 pixels, and only the rectangle on the band is scaled.
    EXPECT_EQ(logo->image.size(), QSize(200, 75));

    auto *first = dynamic_cast<rpt::Label *>(band.items[1].get());
    auto *second = dynamic_cast<rpt::Label *>(band.items[2].get());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text, "Empresa Exemplo, Lda\nNIF 500000000\nLisboa");
    EXPECT_EQ(first->rect, QRectF(10, 200, 150, 40));
    EXPECT_EQ(first->font.family(), "Arial");
    EXPECT_EQ(first->font.pointSizeF(), 12);
    EXPECT_TRUE(first->font.bold());
    // The mask keeps only the horizontal part, which is all the file stores about alignment, so
    // the check does not depend on any vertical flag.
    EXPECT_EQ(first->alignment & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(first->color, QColor(Qt::black));
    EXPECT_TRUE(first->wordWrap);
    EXPECT_TRUE(first->transparent);
    EXPECT_FALSE(first->autoStretch);
    EXPECT_EQ(second->font.family(), "Times New Roman");
    EXPECT_FALSE(second->font.bold());
    EXPECT_EQ(second->alignment & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(second->color, QColor(Qt::red));
}

TEST_F(HeaderTest, WithoutALogoOnlyTheTextsAreShownAndPrinted)
{
    WriteFile(CbcPath(), kTwoTexts);
    auto form = OpenDesigner();
    EXPECT_EQ(form->Texts().size(), 2u);
    rpt::Report report;
    rpt::Band &band = report.AddBand(rpt::BandKind::PageHeader, 280);
    // Renders with the designer that is open on screen rather than a separate renderer, so the
    // same form must serve for both uses. Without a logo, the texts take the first two places on
    // the band.
    form->RenderHeader(band, report);
    ASSERT_EQ(band.items.size(), 2u);
    EXPECT_NE(dynamic_cast<rpt::Label *>(band.items[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<rpt::Label *>(band.items[1].get()), nullptr);
}

TEST_F(HeaderTest, WithoutAHeaderFileTheCompanyNamesItselfUnderItsLogo)
{
    Config().WriteString("emp_name", "  Loja Exemplo, Lda ");
    Config().WriteString("emp_address", "Rua das Flores, 12\r\n3º Esq.\r\n");
    Config().WriteString("emp_postalcode", "4000-001");
    Config().WriteString("emp_city", "Porto");
    const IssuerIdentity issuer = CompanyIssuer(*company);
    EXPECT_EQ(issuer.name, "Loja Exemplo, Lda");
    // The blanks around the name are trimmed, the address is split at its line breaks without an
    // empty line at the end, and the postal code and the town are joined into one line.
    EXPECT_EQ(issuer.address, QStringList({"Rua das Flores, 12", "3º Esq.", "4000-001 Porto"}));
    EXPECT_EQ(issuer.taxNumber, company->EmpresaStore().ReadString("nif"));
    // The text checked further down ends with this number. If it were empty, that comparison would
    // no longer show that the number is printed.
    EXPECT_FALSE(issuer.taxNumber.isEmpty());

    WriteLogo(company->Folder() + "logo.bmp", 200, 75); // 120 high on the band
    rpt::Report report;
    const rpt::Band &band = RenderedHeader(report);
    ASSERT_EQ(band.items.size(), 3u);
    EXPECT_NE(dynamic_cast<rpt::Image *>(band.items[0].get()), nullptr);
    auto *name = dynamic_cast<rpt::Label *>(band.items[1].get());
    auto *details = dynamic_cast<rpt::Label *>(band.items[2].get());
    ASSERT_TRUE(name && details);
    EXPECT_EQ(name->text, "Loja Exemplo, Lda");
    EXPECT_TRUE(name->font.bold());
    // The logo is 120 high on the band and the name starts 4 below it.
    EXPECT_EQ(name->rect.top(), 124);
    EXPECT_EQ(details->text, "Rua das Flores, 12\n3º Esq.\n4000-001 Porto\nNIF: " + issuer.taxNumber);
    EXPECT_LE(details->rect.bottom(), TCabecalhoForm::kAreaHeight);
    // The designer itself still starts from an empty design.
    EXPECT_TRUE(OpenDesigner()->Texts().empty());
}

TEST(IssuerHeader, TheTextsStayOnTheLogoAreaAndLeaveOutWhatIsUnknown)
{
    const IssuerIdentity full{"Loja", {"Rua 1", "1000-001 Lisboa"}, "501234567"};
    struct Case
    {
        int top;
        // The name takes 22 and each of the three lines below it 14, so 64 in all on an area 245
        // high. Starting at 124 still fits. Starting at 200 would end at 264, so the name moves up
        // to 245 - 64 = 181, and so it does for 400.
        int nameTop;
    } const cases[] = {{0, 0}, {124, 124}, {200, 245 - 22 - 3 * 14}, {400, 245 - 22 - 3 * 14}};
    for (const Case &c : cases) {
        const QList<HeaderText> texts = IssuerHeaderTexts(full, c.top);
        ASSERT_EQ(texts.size(), 2) << c.top;
        EXPECT_EQ(texts[0].top, c.nameTop) << c.top;
        // The bottom follows from the top in use: 0 gives 64, 124 gives 188, and both raised cases
        // end exactly on 245. The tax number adds a line to the two of the address.
        EXPECT_EQ(texts[1].top + texts[1].height, std::min(245, c.nameTop + 22 + 3 * 14)) << c.top;
        EXPECT_EQ(texts[1].lines, QStringList({"Rua 1", "1000-001 Lisboa", "NIF: 501234567"}));
        EXPECT_EQ(texts[0].width, 321);
    }
    // A company that told nothing but its name prints its name.
    const QList<HeaderText> bare = IssuerHeaderTexts({"Loja", {}, ""}, 0);
    // With no address and no tax number the second text is left out altogether, so there is no
    // empty block and no "NIF:" without a number.
    ASSERT_EQ(bare.size(), 1);
    EXPECT_EQ(bare[0].lines, QStringList{"Loja"});
}

TEST_F(HeaderTest, TestarWritesTheFileAndPreviewsTheTestPageWithTheHeader)
{
    auto form = OpenDesigner();
    Click(*form, "Novo texto");
    Click(*form, "Testar");
    // The button saves before it previews: the file did not exist until now, and the usual message
    // for a saved header appears.
    EXPECT_TRUE(QFile::exists(CbcPath()));
    EXPECT_EQ(messages, QStringList({QString::fromUtf8("Cabeçalho gravado.")}));
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_TRUE(previewedTest);
}

TEST_F(HeaderTest, TheTestPagePrintsTheHeaderAboveTwoEmptyRows)
{
    WriteFile(CbcPath(), kTwoTexts);
    WriteLogo(company->Folder() + "logo.bmp", 160, 60);
    TCabecalhoForm renderer(*company);
    renderer.LoadFromFile(CbcPath());
    TCabTestReport report;
    // The report already has its own header band, so the logo and the texts are added to that one,
    // next to the caption it carries.
    renderer.RenderHeader(report.HeaderBand(), report);

    const rpt::Layout layout = report.Lay();
    ASSERT_EQ(layout.PageCount(), 1);
    int details = 0;
    // Counts the bands as they were laid out. The report defines a single detail band, and each
    // row asked for places it once more.
    for (const rpt::PlacedBand &band : layout.pages[0].bands)
        details += band.kind == rpt::BandKind::Detail;
    EXPECT_EQ(details, 2);

    const QString pdf = SandboxDir() + "/cabtest.pdf";
    report.ExportPdf(pdf, rpt::PdfInfo{});
    QProcess pdftotext;
    // Needs the pdftotext program on the machine that runs the tests. The "-" sends the text to
    // standard output, and "-layout" keeps words roughly where they stand on the page.
    pdftotext.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QString::fromUtf8("Página de teste - Cabeçalho"))) << text;
    // The accented letters went from Windows-1252 in the file through the label into the PDF, so
    // finding them here checks the text's encoding along the whole way.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Rua da Conceição 1"))) << text;
    EXPECT_TRUE(text.contains("Empresa Exemplo")) << text;
    report.RenderPageImage(0).save(ArtifactPath("cabecalho_testpage.png"));
}

TEST(CabTestReport, AHeaderBandOf700By383WithItsCaptionBottomRightAndTwoEmptyRows)
{
    TCabTestReport report;
    rpt::Band &header = report.HeaderBand();
    EXPECT_EQ(header.kind, rpt::BandKind::PageHeader);
    EXPECT_EQ(header.height, 383);
    auto *caption = header.FindAs<rpt::Label>("caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, QString::fromUtf8("Página de teste - Cabeçalho"));
    // The caption's right and bottom edges coincide with the band's 700 by 383, and its alignment
    // pushes the text into that same corner, away from the logo at the top left.
    EXPECT_EQ(caption->rect.right(), 700);
    EXPECT_EQ(caption->rect.bottom(), 383);
    EXPECT_EQ(caption->alignment, Qt::AlignRight | Qt::AlignBottom);
    ASSERT_NE(report.FindBand(rpt::BandKind::Detail), nullptr);
    // The detail band exists but holds nothing. It is there so that the page shows some space for
    // rows below the header.
    EXPECT_TRUE(report.FindBand(rpt::BandKind::Detail)->items.empty());

    // The rows: "more" while fewer than two were asked for, each call counted.
    report.beforePrint();
    EXPECT_TRUE(report.needData());
    EXPECT_TRUE(report.needData());
    EXPECT_FALSE(report.needData());
    // The call that answers "no more" is counted as well, so two rows take three calls.
    // beforePrint comes first, as at the start of a print run.
    EXPECT_EQ(report.RowsAsked(), 3);
}
