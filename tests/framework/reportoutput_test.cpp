// The report layer's outputs: real PDF files read back by poppler's tools, and pages drawn as
// pictures.
#include "artifacts.h"
#include "modalwait.h"
#include "ktexception.h"
#include "report.h"
#include "sandbox.h"
#include "scopedumask.h"

#include <QFile>
#include <QMap>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>

using namespace tolmar::rpt;

namespace {

QString RunTool(const QString &program, const QStringList &arguments)
{
    // A failure comes back as text that names the program and its error output. The caller's
    // comparison then fails with the cause in its message. A program that cannot be started takes
    // the same way, because waitForFinished returns false.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfInfoField(const QString &info, const QString &field)
{
    // Including the colon in the prefix keeps a field from matching a longer name: "Page" does not
    // match "Pages:". From a line "Pages:   2" the part after the colon is trimmed to "2". A field
    // that is absent gives an empty string.
    for (const QString &line : info.split(QLatin1Char('\n')))
        if (line.startsWith(field + QLatin1Char(':')))
            return line.mid(field.size() + 1).trimmed();
    return QString();
}

// The words of a PDF's first page with their boxes, in points from the sheet's top left.
struct PdfWord
{
    QString text;
    QRectF box;
};

QList<PdfWord> PdfWords(const QString &path)
{
    // The -bbox option writes XHTML with one word element and its corners for each word; -f 1 -l 1
    // limits it to the first page.
    const QString html = RunTool(QStringLiteral("pdftotext"), {"-bbox", "-f", "1", "-l", "1", path, "-"});
    // Captures 1 to 4 are the corners and 5 is the text. Static, so the expression is compiled
    // once. Entities such as &amp; stay as they are written, so a word holding one would not
    // compare equal to its plain text.
    static const QRegularExpression word(QStringLiteral(
        "xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    for (auto match = word.globalMatch(html); match.hasNext();) {
        const auto m = match.next();
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

qreal UnitsToPoints(qreal units)
{
    // 96 units and 72 points both make an inch, so 100 units are 75 points.
    return units * 72.0 / kUnitsPerInch;
}

// Two pages of rows with "Página n de N" in the page header and a wrapped text in the footer.
struct SampleReport
{
    // The events and text functions below capture this, so a sample must not be copied or moved
    // once it is built.
    Report report;
    int row = 0;
    int total = 1;
    QString pageText;

    SampleReport()
    {
        report.title = QStringLiteral("Factura Nº 7");
        Band &header = report.AddBand(BandKind::PageHeader, 60);
        Shape &box = header.Add<Shape>(QStringLiteral("box"), QRectF(340, 0, 361, 40));
        box.fill = QColor(240, 240, 240);
        box.frame = FrameAll;
        header.Add<Label>(QStringLiteral("Página"), QRectF(350, 10, 300, 16)).textFunction = [this] { return pageText; };
        Band &detail = report.AddBand(BandKind::Detail, 40);
        // Reads row while the band is being laid out. needData increments before it compares, so
        // the texts run from Linha1 to Linha30.
        detail.Add<Label>(QStringLiteral("linha"), QRectF(0, 0, 300, 16)).textFunction = [this] {
            return QStringLiteral("Linha%1").arg(row);
        };
        Band &footer = report.AddBand(BandKind::PageFooter, 60);
        // At 90 units wide the text needs several lines. It stretches the label, and with it the
        // footer band, which the wrapping test relies on.
        Label &legal = footer.Add<Label>(QStringLiteral("legal"), QRectF(2, 5, 90, 12));
        legal.text = QStringLiteral("Processado por programa certificado nº 9999/AT");
        legal.wordWrap = legal.autoStretch = true;
        legal.font = ReportFont(QStringLiteral("Arial"), 8);
        // The export, the print and the page count each lay the report out again; without this
        // reset the later ones would find the rows used up.
        report.beforePrint = [this] { row = 0; };
        report.needData = [this] { return ++row <= 30; };
        report.onPageStart = [this](PageContext &context) {
            pageText = QStringLiteral("Página %1 de %2").arg(context.page).arg(total);
        };
        // Has to come last, once the bands and events are in place. The counting layout prints "de
        // 1", but that label does not stretch, so the text has no influence on the count.
        total = report.PageCount();
    }
};

} // namespace

TEST(ReportPdf, WritesThePagesTheirTextsAndTheDocumentInformation)
{
    // With a mask of 0 the system removes no permission bits, so group and others having no access
    // below must be the doing of the export itself.
    const tolmar::test::ScopedUmask open(0);
    SampleReport sample;
    ASSERT_EQ(sample.total, 2);
    const QString path = tolmar::test::SandboxDir() + QStringLiteral("/factura.pdf");
    sample.report.ExportPdf(path, {QStringLiteral("Factura Nº 7"), QStringLiteral("TOLMAR"), QStringLiteral("FT 7, Cliente 12")});

    const QString info = RunTool(QStringLiteral("pdfinfo"), {path});
    EXPECT_EQ(PdfInfoField(info, QStringLiteral("Pages")), QStringLiteral("2"));
    EXPECT_EQ(PdfInfoField(info, QStringLiteral("Title")), QStringLiteral("Factura Nº 7"));
    EXPECT_EQ(PdfInfoField(info, QStringLiteral("Creator")), QStringLiteral("TOLMAR"));
    EXPECT_TRUE(PdfInfoField(info, QStringLiteral("Page size")).contains(QStringLiteral("(A4)"))) << info.toStdString();
    // The keywords are looked up in the XMP metadata, which pdfinfo prints with -meta instead of
    // its usual list of fields.
    const QString meta = RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), path});
    EXPECT_TRUE(meta.contains(QStringLiteral("<pdf:Keywords>FT 7, Cliente 12</pdf:Keywords>"))) << meta.toStdString();

    // The file is the user's alone, like the company's data.
    EXPECT_EQ(QFile::permissions(path) & 0x0077, QFileDevice::Permissions());

    const QString page1 = RunTool(QStringLiteral("pdftotext"), {"-f", "1", "-l", "1", "-layout", path, "-"});
    const QString page2 = RunTool(QStringLiteral("pdftotext"), {"-f", "2", "-l", "2", "-layout", path, "-"});
    EXPECT_TRUE(page1.contains(QStringLiteral("Página 1 de 2"))) << page1.toStdString();
    EXPECT_TRUE(page2.contains(QStringLiteral("Página 2 de 2"))) << page2.toStdString();
    EXPECT_TRUE(page1.contains(QStringLiteral("Linha1")));
    EXPECT_TRUE(page2.contains(QStringLiteral("Linha30")));
    // Shows that the rows were divided between the pages and not repeated: the last row appears on
    // page 2 alone.
    EXPECT_FALSE(page1.contains(QStringLiteral("Linha30")));
    EXPECT_TRUE(page2.contains(QStringLiteral("certificado")));
}

// The words of a wrapped label land on the lines the layout counted, and the page footer on the
// bottom margin: layout and painting agree on the real fonts.
TEST(ReportPdf, WrappedTextAndPositionsMatchTheLayout)
{
    SampleReport sample;
    // This layout gives the expected figures, and ExportPdf makes its own from the same sample.
    // They can be compared because beforePrint resets the rows.
    const Layout layout = sample.report.Lay();
    const PlacedBand &footer = layout.pages[0].bands.back();
    ASSERT_EQ(footer.kind, BandKind::PageFooter);
    const qreal lineHeight = DefaultMeasurer().Measure(ReportFont(QStringLiteral("Arial"), 8), QStringLiteral("x")).height();
    // The stretched height divided by the height of one line gives the number of lines. Rounding
    // absorbs small fractions in the font metrics.
    const int laidLines = qRound(footer.items[0]->rect.height() / lineHeight);
    ASSERT_GE(laidLines, 3);

    const QString path = tolmar::test::SandboxDir() + QStringLiteral("/wrap.pdf");
    sample.report.ExportPdf(path, {});
    const QStringList legalWords = QStringLiteral("Processado por programa certificado nº 9999/AT").split(QLatin1Char(' '));
    // Words on the same line share a top, so the number of different rounded tops is the number of
    // lines the painter produced.
    QSet<int> lineTops;
    // Negative means no word found yet. If none matches, it stays -1 and the position check at the
    // end fails.
    qreal firstTop = -1;
    for (const PdfWord &word : PdfWords(path)) {
        if (legalWords.contains(word.text)) {
            lineTops.insert(qRound(word.box.top()));
            if (firstTop < 0 || word.box.top() < firstTop)
                firstTop = word.box.top();
        }
    }
    // If the painter broke the text at other words than the measurer, the text could take more or
    // fewer lines than the band was stretched for.
    EXPECT_EQ(lineTops.size(), laidLines);
    // The footer's top in points: margin + band top + label top, from units (96 per inch).
    const qreal footerTopPoints = UnitsToPoints(MmToUnits(10) + footer.top + 5);
    EXPECT_NEAR(firstTop, footerTopPoints, 3.0);
}

// Aligned texts are placed with the widths the layout measured, so they end where they should in
// the file.
TEST(ReportPdf, AlignedTextsSitInTheirRectangles)
{
    Report report;
    // Without margins a rectangle in the band has the same coordinates on the sheet, so the
    // expected positions need no offset.
    report.marginsMm = QMarginsF(0, 0, 0, 0);
    Band &header = report.AddBand(BandKind::PageHeader, 100);
    const QRectF rect(100, 10, 300, 16);
    // Each case is a single word, because PdfWords splits the text at spaces and the map below is
    // keyed by the whole word.
    const struct
    {
        const char *word;
        Qt::Alignment alignment;
    } cases[] = {{"Esquerda", Qt::AlignLeft}, {"Centro", Qt::AlignHCenter}, {"Direita", Qt::AlignRight}};
    qreal top = 0;
    for (const auto &c : cases) {
        Label &label = header.Add<Label>(QString(), rect.translated(0, top));
        label.text = QString::fromLatin1(c.word);
        label.alignment = c.alignment | Qt::AlignVCenter;
        top += 20;
    }
    const QString path = tolmar::test::SandboxDir() + QStringLiteral("/aligned.pdf");
    report.ExportPdf(path, {});
    QMap<QString, QRectF> boxes;
    for (const PdfWord &word : PdfWords(path))
        boxes[word.text] = word.box;
    // Checked before the lookups, since operator[] on a missing word would add an empty box to the
    // map.
    ASSERT_EQ(boxes.size(), 3);
    // The edge that the alignment fixes is the one compared: left at 100 units or 75 points,
    // centre at 250 or 187.5, right at 400 or 300.
    EXPECT_NEAR(boxes["Esquerda"].left(), UnitsToPoints(rect.left()), 1.0);
    EXPECT_NEAR(boxes["Centro"].center().x(), UnitsToPoints(rect.center().x()), 1.0);
    EXPECT_NEAR(boxes["Direita"].right(), UnitsToPoints(rect.right()), 1.0);
    // The second label lies 20 units lower than the first, hence the added 20: a centre of 38
    // units, or 28.5 points.
    EXPECT_NEAR(boxes["Centro"].center().y(), UnitsToPoints(rect.center().y() + 20), 1.5);
}

TEST(ReportPdf, AnUnwritablePathRaisesAndLeavesNoFile)
{
    SampleReport sample;
    // The parent folders do not exist, so the file cannot be created there.
    const QString path = tolmar::test::SandboxDir() + QStringLiteral("/missing/folder/out.pdf");
    EXPECT_THROW(sample.report.ExportPdf(path, {}), tolmar::Exception);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ReportPdf, AFailingEventRaisesAndKeepsTheEarlierFile)
{
    const QString path = tolmar::test::SandboxDir() + QStringLiteral("/earlier.pdf");
    {
        // The inner block closes the file before the export starts, so its content is written out
        // and no handle is left open on it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    SampleReport sample;
    // Replaces the sample's own event after the constructor has counted the pages; set earlier, it
    // would have thrown there. The export then fails while laying out.
    sample.report.beforePrint = [] { throw tolmar::Exception(QStringLiteral("entidade#5 não encontrada")); };
    EXPECT_THROW(sample.report.ExportPdf(path, {}), tolmar::Exception);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old content must survive whole, so the target may not be emptied before the layout has
    // succeeded.
    EXPECT_EQ(file.readAll(), QByteArray("earlier"));
}

// --- painting ------------------------------------------------------------------------------------

TEST(ReportPaint, PageImageIsKeptAsAnArtifactAndPageEndDrawsInDeviceUnits)
{
    SampleReport sample;
    QSizeF paperSeen;
    QList<int> pagesEnded;
    sample.report.onPageEnd = [&](QPainter &painter, const PageContext &context, const QSizeF &paper) {
        paperSeen = paper;
        pagesEnded << context.page;
        // A mark in the sheet's bottom right corner, in device pixels.
        painter.fillRect(QRectF(paper.width() - 20, paper.height() - 20, 20, 20), Qt::red);
    };
    // The page index starts at 0 while context.page starts at 1. At 192 dots per inch one report
    // unit is 2 pixels.
    const QImage image = sample.report.RenderPageImage(0, 192);
    ASSERT_FALSE(image.isNull());
    // Saved before the checks, so the picture is there to look at when one of them fails.
    image.save(tolmar::test::ArtifactPath(QStringLiteral("report_page1.png")));

    EXPECT_NEAR(paperSeen.width(), 793.7 * 2, 1);
    EXPECT_NEAR(paperSeen.height(), 1122.5 * 2, 1);
    EXPECT_EQ(image.size(), paperSeen.toSize());
    EXPECT_EQ(pagesEnded, QList<int>({1}));
    EXPECT_EQ(image.pixelColor(image.width() - 5, image.height() - 5), QColor(Qt::red));
    // The shaded title box at (340,0) + margins, at 2 pixels per unit.
    const QPoint insideBox = ((QPointF(340 + 100, 30) + QPointF(MmToUnits(10), MmToUnits(10))) * 2).toPoint();
    // The point is 30 units down, below the page label, which ends at 26, and inside the box,
    // which ends at 40. No text can cover the fill there.
    EXPECT_EQ(image.pixelColor(insideBox), QColor(240, 240, 240));
}

TEST(ReportPaint, ImagesWithoutSmoothingKeepHardEdges)
{
    // A new QImage holds uninitialised pixels, so both black and white ones are set. Enlarged to
    // 100 by 100, each becomes a square of 50.
    QImage checker(2, 2, QImage::Format_RGB32);
    checker.setPixel(0, 0, qRgb(0, 0, 0));
    checker.setPixel(1, 1, qRgb(0, 0, 0));
    checker.setPixel(1, 0, qRgb(255, 255, 255));
    checker.setPixel(0, 1, qRgb(255, 255, 255));

    for (const bool smooth : {false, true}) {
        Report report;
        report.marginsMm = QMarginsF(0, 0, 0, 0);
        Image &image = report.AddBand(BandKind::PageHeader, 100).Add<Image>(QStringLiteral("qr"), QRectF(0, 0, 100, 100));
        image.image = checker;
        image.smooth = smooth;
        // At 96 dots per inch one unit is one pixel, so the sampling below can use report
        // coordinates.
        const QImage page = report.RenderPageImage(0, 96);
        int grey = 0;
        for (int x = 0; x < 100; ++x) {
            // Samples rows 50 and 51 in turn, just below the edge between the squares and across
            // the one at x = 50. That is where smoothing mixes black and white, giving values well
            // away from 0 and 255.
            const int value = qGray(page.pixel(x, 50 + (x % 2)));
            grey += value > 10 && value < 245;
        }
        if (!smooth)
            EXPECT_EQ(grey, 0);
        else
            EXPECT_GT(grey, 0) << "smoothing is what the flag turns off";
    }
}

TEST(ReportPaint, FramesBySideBackgroundsAndCustomDrawing)
{
    Report report;
    report.marginsMm = QMarginsF(0, 0, 0, 0);
    Band &header = report.AddBand(BandKind::PageHeader, 100);
    // At 2 pixels per unit this label covers x from 200 to 400 and y from 20 to 80; the points
    // tested below lie on or just inside those edges.
    Label &value = header.Add<Label>(QStringLiteral("value"), QRectF(100, 10, 100, 30));
    value.text = QStringLiteral(" 1 de 3");
    value.transparent = false;
    value.background = Qt::yellow;
    value.frame = FrameLeft | FrameBottom;
    // Fills the top left quarter of its rectangle. Pixel (610, 30) falls in that quarter, while
    // (630, 50) lies in the opposite one and stays white.
    header.Add<Custom>(QStringLiteral("modules"), QRectF(300, 10, 20, 20)).paint = [](QPainter &painter, const QRectF &rect) {
        painter.fillRect(QRectF(rect.topLeft(), rect.size() / 2), Qt::black);
    };

    const QImage page = report.RenderPageImage(0, 192); // 2 pixels per unit
    const auto gray = [&](int x, int y) { return qGray(page.pixel(x, y)); };
    EXPECT_LT(gray(200, 50), 60) << "left side";
    EXPECT_LT(gray(300, 79), 60) << "bottom side";
    EXPECT_EQ(page.pixelColor(300, 21), QColor(Qt::yellow)) << "no top side, the background shows";
    EXPECT_EQ(page.pixelColor(399, 50), QColor(Qt::yellow)) << "no right side";
    EXPECT_LT(gray(610, 30), 60) << "the custom drawing is in report units at its rectangle";
    EXPECT_EQ(gray(630, 50), 255);
}

// --- printer and preview -------------------------------------------------------------------------

TEST(ReportPrint, PrintsEveryPageAsOneJob)
{
    SampleReport sample;
    const QString path = tolmar::test::SandboxDir() + QStringLiteral("/printed.pdf");
    // Writing to a PDF file takes the place of a real printer, so the finished job can be read
    // back with the same tools.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    sample.report.Print(printer);

    const QString info = RunTool(QStringLiteral("pdfinfo"), {path});
    EXPECT_EQ(PdfInfoField(info, QStringLiteral("Pages")), QStringLiteral("2"));
    EXPECT_EQ(PdfInfoField(info, QStringLiteral("Title")), QStringLiteral("Factura Nº 7"));
    const QString text = RunTool(QStringLiteral("pdftotext"), {"-layout", path, "-"});
    EXPECT_TRUE(text.contains(QStringLiteral("Página 2 de 2"))) << text.toStdString();
}

// A printer that cannot start says why, as a refusal the user reads in a message box.
TEST(ReportPrint, APrintThatCannotStartSaysWhy)
{
    SampleReport sample;
    // Each case prepares a fresh printer that cannot start and gives the part of the message which
    // tells the reasons apart.
    struct Case
    {
        std::function<void(QPrinter &)> setUp;
        const char *reason;
    } cases[] = {
        // No print system: Qt's printer is a PDF writer without a file.
        {[](QPrinter &p) { p.setOutputFormat(QPrinter::PdfFormat); }, "não há nenhuma impressora instalada"},
        {[](QPrinter &p) {
             p.setOutputFormat(QPrinter::PdfFormat);
             // The folders in this path do not exist, so the printer has a file name but cannot
             // open the file.
             p.setOutputFileName(tolmar::test::SandboxDir() + "/sem/pasta/doc.pdf");
         },
         "não foi possível escrever o ficheiro PDF"},
    };
    for (const Case &c : cases) {
        QPrinter printer(QPrinter::HighResolution);
        c.setUp(printer);
        try {
            sample.report.Print(printer);
            // Reached when Print returns without throwing, which is a failure here. An exception
            // of an unrelated type is not caught below and makes the test fail as well.
            ADD_FAILURE() << c.reason;
        } catch (const tolmar::EKTRefusal &e) {
            // The common first line names the report by its title and ends with \r, the line break
            // used in the program's messages; the reason follows it.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possível iniciar a impressão de \"Factura Nº 7\":\r")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
    }
}

TEST(ReportPreview, ShowsThePagesMaximised)
{
    SampleReport sample;
    QList<int> painted;
    sample.report.onPageEnd = [&](QPainter &, const PageContext &context, const QSizeF &) { painted << context.page; };
    bool maximised = false;
    // Has to be arranged before Preview is called, because Preview does not return until the
    // dialog is closed.
    tolmar::test::WhenModalShows<QPrintPreviewDialog>([&](QPrintPreviewDialog *dialog) {
        maximised = dialog->windowState() & Qt::WindowMaximized;
        // Rejecting the dialog is what lets Preview return. The delay of 50 ms leaves the event
        // loop time to draw the pages first.
        QTimer::singleShot(50, dialog, &QDialog::reject);
    });
    sample.report.Preview();
    EXPECT_TRUE(maximised);
    // Asks whether page 2 is in the list instead of comparing the whole list, as a preview may
    // draw a page more than once.
    EXPECT_TRUE(painted.contains(2)) << "both pages drawn";
}

TEST(ReportPreview, AFailingEventRaisesBeforeAnyWindowOpens)
{
    SampleReport sample;
    // The return type is written out because a body that only throws would be deduced as void,
    // which does not convert to the bool the report expects.
    sample.report.needData = [] () -> bool { throw tolmar::Exception(QStringLiteral("Erro interno")); };
    EXPECT_THROW(sample.report.Preview(), tolmar::Exception);
    // No closing of a dialog is arranged in this test, so a preview that opened its window before
    // laying out would wait here instead of throwing.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
