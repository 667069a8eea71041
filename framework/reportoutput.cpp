// Drawing laid-out pages on the outputs: PDF files, printers, the preview and pictures.

#include "report.h"

#include "ktexception.h"
#include "reporttext.h"
#include "safefiles.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <exception>

namespace tolmar::rpt {

namespace {

QString XmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// The document information Qt's writer does not put in the file itself (the keywords) travels in
// its XMP packet, with the title and creator beside them.
QByteArray XmpMetadata(const PdfInfo &info)
{
    const QString xmp = QStringLiteral(
        "<?xpacket begin='\xfeff' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
        "<rdf:Description rdf:about=''"
        " xmlns:dc='http://purl.org/dc/elements/1.1/'"
        " xmlns:pdf='http://ns.adobe.com/pdf/1.3/'"
        " xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>\n"
        "<xmp:CreatorTool>%2</xmp:CreatorTool>\n"
        "<pdf:Keywords>%3</pdf:Keywords>\n"
        "</rdf:Description>\n"
        "</rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end='w'?>\n")
                              .arg(XmlEscaped(info.title), XmlEscaped(info.creator), XmlEscaped(info.keywords));
    return xmp.toUtf8();
}

QString CannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Não foi possível gravar o ficheiro %1: %2").arg(path, reason);
}

} // namespace

void Report::PaintPage(QPainter &painter, const Layout &layout, int pageIndex) const
{
    InstallFontSubstitutions();
    if (pageIndex < 0 || pageIndex >= layout.PageCount())
        return;
    const QPaintDevice *device = painter.device();
    const qreal scaleX = device->logicalDpiX() / kUnitsPerInch;
    const qreal scaleY = device->logicalDpiY() / kUnitsPerInch;
    const QRectF printable = PrintableUnits();
    const LaidOutPage &page = layout.pages[static_cast<size_t>(pageIndex)];

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.scale(scaleX, scaleY);
    for (const PlacedBand &band : page.bands) {
        painter.save();
        painter.translate(printable.left(), printable.top() + band.top);
        for (const auto &item : band.items)
            if (item->visible)
                item->Paint(painter);
        painter.restore();
    }
    painter.restore();

    if (onPageEnd) {
        painter.save();
        painter.resetTransform();
        PageContext context;
        context.page = page.number;
        context.isLastPage = pageIndex == layout.PageCount() - 1;
        const QSizeF paper = PaperUnits();
        onPageEnd(painter, context, QSizeF(paper.width() * scaleX, paper.height() * scaleY));
        painter.restore();
    }
}

void Report::Render(QPagedPaintDevice &device)
{
    const Layout layout = Lay(DefaultMeasurer());
    Render(device, layout);
}

QString PrintStartFailureReason(const QPagedPaintDevice &device)
{
    if (const auto *printer = dynamic_cast<const QPrinter *>(&device)) {
        // Without a print system Qt turns a printer into a PDF writer without a file.
        if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
            return QStringLiteral("não foi possível escrever o ficheiro PDF \"") + printer->outputFileName()
                + QStringLiteral("\".");
        if (printer->outputFormat() == QPrinter::PdfFormat || printer->printerName().isEmpty() || !printer->isValid())
            return QStringLiteral("não há nenhuma impressora instalada. Instale uma impressora ou imprima para um "
                                  "ficheiro PDF.");
        return QStringLiteral("a impressora \"") + printer->printerName()
            + QStringLiteral("\" não está disponível. Verifique se está ligada e configurada, ou imprima para um "
                             "ficheiro PDF.");
    }
    return QStringLiteral("o destino da impressão não está disponível.");
}

void Report::Render(QPagedPaintDevice &device, const Layout &layout) const
{
    // The bands are placed from the sheet's corner: the margins are the report's own.
    device.setPageLayout(QPageLayout(pageSize, orientation, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&device))
        throw EKTRefusal(QStringLiteral("Não foi possível iniciar a impressão de \"%1\":\r").arg(title)
                         + PrintStartFailureReason(device));
    for (int index = 0; index < layout.PageCount(); ++index) {
        if (index > 0)
            device.newPage();
        PaintPage(painter, layout, index);
    }
    painter.end();
}

void Report::ExportPdf(const QString &path, const PdfInfo &info)
{
    // The layout runs first: its events may raise, and then no file is started.
    const Layout layout = Lay(DefaultMeasurer());
    // Written whole into memory and then replacing the file at once: a failed export leaves no
    // half-written file, nor a damaged earlier one.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(info.title);
        writer.setCreator(info.creator);
        if (info.resolution > 0)
            writer.setResolution(info.resolution);
        writer.setDocumentXmpMetadata(XmpMetadata(info));
        Render(writer, layout);
    }
    // The user's alone, like the company's data, whatever the umask.
    QString error;
    if (!ReplaceFileDurably(path, buffer.data(), &error))
        throw Exception(CannotWrite(path, error));
}

void Report::Print(QPrinter &printer)
{
    const Layout layout = Lay(DefaultMeasurer());
    printer.setFullPage(true);
    printer.setDocName(title);
    Render(printer, layout);
}

void Report::Preview(QWidget *parent, bool maximised)
{
    const Layout layout = Lay(DefaultMeasurer());
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    std::exception_ptr failure;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *target) {
        // Exceptions stay on this side of the dialog's event loop; the first one ends the preview.
        try {
            Render(*target, layout);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
            dialog.reject();
        }
    });
    if (maximised)
        dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
    if (failure)
        std::rethrow_exception(failure);
}

QImage Report::RenderPageImage(int pageIndex, qreal dpi)
{
    const Layout layout = Lay(DefaultMeasurer());
    const QSizeF paper = PaperUnits() * (dpi / kUnitsPerInch);
    QImage image(paper.toSize(), QImage::Format_RGB32);
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, layout, pageIndex);
    painter.end();
    return image;
}

} // namespace tolmar::rpt
