// The printed document: its design, and what happens before it is laid out (language, columns,
// information box). The events of its pages are in facreportpage.cpp.

#include "facreport.h"

#include "cabecalho.h"
#include "empresa.h"
#include "fac.h"
#include "field.h"
#include "installation.h"
#include "ktconfig.h"
#include "ktexception.h"
#include "ktdates.h"
#include "ktgraphics.h"
#include "ktlog2.h"
#include "programfolder.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <algorithm>

namespace tolmar {

namespace {

// Captions in column order, so column n is entry n - 1. They stay in Portuguese here because
// AdjustColumns uses them as the keys it passes to Translate for each layout.
const QStringList &ColumnCaptions()
{
    static const QStringList captions = {
        QStringLiteral("Número"),   QStringLiteral("Vols."),     QStringLiteral("Quant"),
        QStringLiteral("Designação"), QStringLiteral("Medidas (cm)"), QStringLiteral("Tot.Med."),
        QStringLiteral("UN"),       QStringLiteral("Preço/UN"),  QStringLiteral("Desconto"),
        QStringLiteral("Valor Total")};
    return captions;
}

// Columns count from 1. Columns 5 to 9 sit at the bottom, level with the last line of a
// description that wraps in column 4; the others sit at the top. Column 6 is thus right and
// bottom, column 10 right and top, column 1 centred and top.
Qt::Alignment ColumnAlignment(int column)
{
    if (column == 4)
        return Qt::AlignLeft | Qt::AlignTop;
    const Qt::Alignment vertical = column >= 5 && column <= 9 ? Qt::AlignBottom : Qt::AlignTop;
    if (column == 6 || column >= 8)
        return Qt::AlignRight | vertical;
    return Qt::AlignHCenter | vertical;
}

// Returns the new label by reference so that the caller can set the less common properties, such
// as wordWrap or visible, in the same statement.
rpt::Label &AddLabel(rpt::Band &band, const QString &name, const QRectF &rect, const QFont &font,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop, const QString &text = QString())
{
    rpt::Label &label = band.Add<rpt::Label>(name, rect);
    label.font = font;
    label.alignment = alignment;
    label.text = text;
    return label;
}

// Without a fill argument the shape gets an invalid QColor, which differs from white:
// PrepareReport sets white explicitly where it wants it.
rpt::Shape &AddShape(rpt::Band &band, const QString &name, const QRectF &rect, int frame,
                     const QColor &fill = QColor())
{
    rpt::Shape &shape = band.Add<rpt::Shape>(name, rect);
    shape.frame = frame;
    shape.fill = fill;
    return shape;
}

QFont Arial(qreal size, bool bold = false)
{
    return rpt::ReportFont(QStringLiteral("Arial"), size, bold);
}

// Shared by the title box, the column captions and the totals box, and by the observations box
// while it holds the units table.
const QColor kShade(240, 240, 240);

// Exact, case-sensitive comparison; a type outside the list gives false, so new document types
// must be added at each call that concerns them.
bool OneOf(const QString &type, std::initializer_list<const char *> types)
{
    return std::any_of(types.begin(), types.end(), [&](const char *t) { return type == QLatin1String(t); });
}

} // namespace

// --- TParentDocReport --------------------------------------------------------------------------------

TParentDocReport::TParentDocReport(TEmpresa &company) : m_company(company)
{
    // The bands are kept by address for the life of the report. The heights are starting values:
    // each layout puts the header back to 280 before the information box enlarges it.
    m_header = &AddBand(rpt::BandKind::PageHeader, 280);
    m_detail = &AddBand(rpt::BandKind::Detail, 16);
    m_footer = &AddBand(rpt::BandKind::PageFooter, 180);
}

// Draws the company's own header, read from config.cbc in its folder, into the page header band.
// Its items stay in the band, so a second layout must not add them again.
void TParentDocReport::PrintCompanyHeader()
{
    if (m_headerPrinted)
        return;
    // Set before the file is loaded, so a load that throws is not tried again by a later layout of
    // the same report.
    m_headerPrinted = true;
    LogObjectMsg(QStringLiteral("  ParentDocReport:"), this);
    LogObjectMsg(QStringLiteral("    a instanciar TCabecalhoForm..."), this);
    TCabecalhoForm form(m_company);
    const QString path = m_company.Folder() + QStringLiteral("config.cbc");
    LogObjectMsg(QStringLiteral("    instance created, loading from ") + path + QStringLiteral("..."), this);
    form.LoadFromFile(path);
    LogObjectMsg(QStringLiteral("    cbc loaded OK"), this);
    LogObjectMsg(QStringLiteral("    Rendering cabeçalho..."), this);
    form.RenderHeader(*m_header, *this);
    LogObjectMsg(QStringLiteral("    Rendering cabeçalho OK"), this);
    LogObjectMsg(QStringLiteral("  ParentDocReport: OK"), this);
}

// --- TFACReport: design --------------------------------------------------------------------------------

TFACReport::TFACReport(TD &td, TFAC &fac) : TParentDocReport(td.Company()), m_td(td), m_fac(fac)
{
    marginsMm = QMarginsF(10, 10, 15, 10);
    m_cellFont = Arial(8);
    // The design must exist before the handlers are attached, since DetailBand and FooterBand are
    // given theirs below. The handlers capture this, so the report must not be moved or copied
    // while they are in use.
    BuildDesign();
    beforePrint = [this] { OnBeforePrint(); };
    needData = [this] { return NextRow(); };
    onPageStart = [this](rpt::PageContext &ctx) { OnPageStart(ctx); };
    onPageEnd = [this](QPainter &painter, const rpt::PageContext &, const QSizeF &paper) { OnPageEnd(painter, paper); };
    DetailBand().beforePrint = [this](rpt::Band &band, rpt::PageContext &) { return OnDetail(band); };
    FooterBand().beforePrint = [this](rpt::Band &band, rpt::PageContext &ctx) { return OnFooter(band, ctx); };
}

TFACReport::~TFACReport() = default;

// Creates every item once, under a fixed name and mostly without text. Later steps look items up
// by that name and use the result unchecked, so a renamed item must be renamed in each FindAs call
// as well.
void TFACReport::BuildDesign()
{
    rpt::Band &header = HeaderBand();
    // The draft frame and text start hidden; PrepareReport shows them for documents that are not
    // posted, which also go without the company header.
    AddShape(header, QStringLiteral("draft.frame"), QRectF(-32, -8, 313, 281), rpt::FrameAll).visible = false;
    AddLabel(header, QStringLiteral("draft.text"), QRectF(-24, 0, 297, 265), Arial(14, true),
             Qt::AlignHCenter | Qt::AlignVCenter)
        .visible = false;
    header.FindAs<rpt::Label>(QStringLiteral("draft.text"))->wordWrap = true;

    AddShape(header, QStringLiteral("title.box"), QRectF(340, 0, 361, 67), rpt::FrameAll, kShade);
    AddLabel(header, QStringLiteral("title.type"), QRectF(344, 4, 200, 20), Arial(11, true),
             Qt::AlignRight | Qt::AlignVCenter);
    AddLabel(header, QStringLiteral("title.number"), QRectF(544, 4, 153, 20), Arial(11, true),
             Qt::AlignLeft | Qt::AlignVCenter);
    AddLabel(header, QStringLiteral("caption.data"), QRectF(344, 28, 80, 12), Arial(7));
    AddLabel(header, QStringLiteral("caption.entidade"), QRectF(428, 28, 80, 12), Arial(7));
    AddLabel(header, QStringLiteral("caption.nif"), QRectF(512, 28, 185, 12), Arial(7));
    AddLabel(header, QStringLiteral("value.data"), QRectF(344, 42, 80, 16), Arial(9, true));
    AddLabel(header, QStringLiteral("value.entidade"), QRectF(428, 42, 80, 16), Arial(9, true));
    AddLabel(header, QStringLiteral("value.nif"), QRectF(512, 42, 185, 16), Arial(9, true));

    AddShape(header, QStringLiteral("client.box"), QRectF(340, 72, 359, 175), rpt::FrameAll);
    AddLabel(header, QStringLiteral("client.text"), QRectF(350, 82, 339, 158), Arial(10)).wordWrap = true;
    AddLabel(header, QStringLiteral("copy.label"), QRectF(347, 246, 349, 10), Arial(7, true), Qt::AlignHCenter | Qt::AlignTop);
    AddLabel(header, QStringLiteral("invoice.note"), QRectF(6, 239, 327, 14), Arial(8, true), Qt::AlignHCenter | Qt::AlignTop);
    AddShape(header, QStringLiteral("infobox"), QRectF(0, 256, 700, 14), rpt::FrameAll);
    // This rectangle is provisional: AdjustInfo moves the code to the place the information layout
    // chose and decides whether it shows.
    rpt::Custom &qr = header.Add<rpt::Custom>(QStringLiteral("qr"), QRectF(590, 265, 105, 105));
    qr.visible = false;
    qr.paint = [this](QPainter &painter, const QRectF &rect) { PaintQr(painter, rect); };

    m_columnHeader = &AddBand(rpt::BandKind::ColumnHeader, 14);
    rpt::Band &detail = DetailBand();
    AddShape(detail, QStringLiteral("detail.line"), QRectF(0, 0, 700, 0), rpt::FrameTop).visible = false;
    // Captions and data cells are made in pairs with empty rectangles. Their places depend on
    // which columns print and how wide the contents are, so AdjustColumns sets them for each
    // layout.
    for (int column = 1; column <= kReportColumns; ++column) {
        rpt::Label &caption = AddLabel(*m_columnHeader, QStringLiteral("caption.col%1").arg(column), QRectF(),
                                       Arial(7), Qt::AlignHCenter | Qt::AlignVCenter);
        caption.frame = rpt::FrameAll;
        caption.transparent = false;
        caption.background = kShade;
        rpt::Label &data =
            AddLabel(detail, QStringLiteral("data.col%1").arg(column), QRectF(), m_cellFont, ColumnAlignment(column));
        // The description is the one cell that wraps and stretches; its neighbours in columns 5 to
        // 9 follow the bottom of the band as it grows.
        if (column == 4)
            data.wordWrap = data.autoStretch = true;
        data.alignToBandBottom = column >= 5 && column <= 9;
    }

    rpt::Band &footer = FooterBand();
    AddShape(footer, QStringLiteral("obs.box"), QRectF(0, 0, 469, 115), rpt::FrameAll);
    AddLabel(footer, QStringLiteral("obs.text"), QRectF(6, 8, 457, 105), Arial(8)).wordWrap = true;
    AddLabel(footer, QStringLiteral("units.title"), QRectF(12, 5, 300, 12), Arial(7, true));
    const QStringList unitCaptions = {QStringLiteral("Total medida"), QStringLiteral("UN"), QStringLiteral("Valor Total")};
    // Rows lie 12 apart and units 92 apart: row 1 starts at y = 20 and row 3 at 44, unit 1 at x =
    // 96 and unit 4 at 372. The last cell ends at 460, inside the box of width 469.
    for (int row = 1; row <= 3; ++row) {
        AddLabel(footer, QStringLiteral("units.caption%1").arg(row), QRectF(12, 8 + 12 * row, 80, 12), Arial(7),
                 Qt::AlignLeft | Qt::AlignTop, unitCaptions[row - 1]);
        for (int unit = 1; unit <= 4; ++unit)
            AddLabel(footer, QStringLiteral("units.r%1u%2").arg(row).arg(unit),
                     QRectF(96 + 92 * (unit - 1), 8 + 12 * row, 88, 12), Arial(7), Qt::AlignRight | Qt::AlignTop);
    }
    AddShape(footer, QStringLiteral("legal.frame"), QRectF(0, 110, 469, 54), rpt::FrameAll);
    AddLabel(footer, QStringLiteral("legal.mark"), QRectF(2, 166, 465, 12), Arial(6));
    AddShape(footer, QStringLiteral("totals.box"), QRectF(467, 1, 233, 1), rpt::FrameAll, kShade);
    for (int line = 0; line < TotalsBox::kMaxLines; ++line) {
        AddLabel(footer, QStringLiteral("total.label%1").arg(line), QRectF(469, 4 + 18 * line, 72, 16), Arial(8),
                 Qt::AlignRight | Qt::AlignVCenter);
        AddLabel(footer, QStringLiteral("total.value%1").arg(line), QRectF(545, 4 + 18 * line, 151, 16), Arial(8),
                 Qt::AlignRight | Qt::AlignVCenter);
    }
    // The signature boxes begin with no height, and their text at the top of the band.
    for (int box = 1; box <= 2; ++box) {
        AddShape(footer, QStringLiteral("sign.box%1").arg(box), QRectF(497, 0, 173, 0), rpt::FrameAll);
        AddLabel(footer, QStringLiteral("sign.text%1").arg(box), QRectF(499, 0, 169, 12), Arial(7),
                 Qt::AlignHCenter | Qt::AlignBottom);
    }
}

// Reads the current row of the FAC table as text, so the report relies on that row staying on the
// document being printed.
QString TFACReport::Field(const QString &name) const
{
    return m_td.FACTable().FieldByName(name)->AsString();
}

QString TFACReport::Money(const QString &currency, Currency amount) const
{
    return m_td.FormatAmountWithCode(currency, amount);
}

// --- TFACReport: before print ----------------------------------------------------------------------------

void TFACReport::OnBeforePrint()
{
    LogObjectMsg(QStringLiteral("BeforePrint..."), this);
    const bool posted = m_td.FACTable().FieldByName(QStringLiteral("Lancado"))->AsBoolean();
    // A document not yet posted prints without the company header; its draft text takes that area
    // of the page instead.
    if (posted)
        PrintCompanyHeader();
    LogObjectMsg(QStringLiteral("  inherited ok"), this);
    // Failures are logged and thrown on, so a layout that could not be prepared does not go on to
    // print. The two handlers differ in how they obtain the text: a QString from message(), UTF-8
    // from what().
    try {
        PrepareReport();
    } catch (const Exception &e) {
        LogObjectMsg(QStringLiteral("EXCEPTION ON BEFOREPRINT: ") + e.message(), this);
        throw;
    } catch (const std::exception &e) {
        LogObjectMsg(QStringLiteral("EXCEPTION ON BEFOREPRINT: ") + QString::fromUtf8(e.what()), this);
        throw;
    }
}

// Sets up one layout, and the order matters. The language comes before the first translation, the
// printed columns are final before AdjustColumns measures them, and FillInfos builds the list that
// AdjustInfo places. It may run repeatedly on one report, so state left by an earlier run is reset
// first.
void TFACReport::PrepareReport()
{
    TSqlTable &doc = m_td.FACTable();
    TKTConfig &settings = m_td.CompanyConfig();
    const QString type = Field(QStringLiteral("Tipo"));
    const bool posted = doc.FieldByName(QStringLiteral("Lancado"))->AsBoolean();
    rpt::Band &header = HeaderBand();
    rpt::Band &footer = FooterBand();
    // Every layout starts from the design: the information box grows the band again.
    header.height = 280;
    m_page = 0;

    // Must come before SetColumnsPrinted, which reads the hidden columns loaded here.
    m_fac.LoadTemplateHiddenColumns();
    LogObjectMsg(QStringLiteral("  fac.loadTemplate ok"), this);
    // Puts the detail rows back to before the first one and clears what was carried between them,
    // so that a second layout does not continue from the end of the first.
    m_row = -1;
    m_runningSum = Currency();
    m_pending.reset();
    m_lastDescription.clear();

    const int entity = doc.FieldByName(QStringLiteral("Entidade"))->AsInteger();
    const QList<QVariantList> client = m_company.Database().Select(
        QStringLiteral("SELECT DOCLANG FROM ENT WHERE Serie = ?"), {entity});
    // The entity supplies the document's language, and client.first() below needs a row, so a
    // missing entity stops the layout with an exception.
    if (client.isEmpty())
        throw Exception(QStringLiteral("entidade#") + QString::number(entity) + QStringLiteral(" não encontrada"));
    // Everything translated from here on uses the tables loaded by this call.
    SetLanguage(client.first().value(0).toString());

    const QString typeName = m_td.DocTypeName(type);
    title = Translate(typeName) + QStringLiteral(" Nº ") + Field(QStringLiteral("Numero"));

    DetailBand().FindAs<rpt::Shape>(QStringLiteral("detail.line"))->visible = settings.ReadBool(QStringLiteral("fac\\linhas"));
    int32_t colour = 0;
    // Arial 8 is restored first, so a font chosen by an earlier layout does not linger if the
    // setting leaves parts of it unspecified.
    m_cellFont = Arial(8);
    TextToFont(m_cellFont, colour, settings.ReadString(QStringLiteral("fac\\fonte")));
    // Columns 1 to 9 take the configured font; column 10 keeps the Arial 8 given in BuildDesign.
    for (int column = 1; column <= kReportColumns; ++column)
        if (column <= 9)
            DetailBand().FindAs<rpt::Label>(QStringLiteral("data.col%1").arg(column))->font = m_cellFont;

    // Starts from the template; the rules for single document types below then overwrite some of
    // these flags, so they have to come after it.
    SetColumnsPrinted();
    LogObjectMsg(QStringLiteral("  cols[] visible done, according to template"), this);

    // The units table needs all three: the RORN profile, one of these document types, and the
    // setting switched on.
    m_showUnits = m_company.Profile() == QLatin1String("RORN") && OneOf(type, {"GR", "FP", "FT", "VD", "PL"})
        && settings.ReadBool(QStringLiteral("fac\\totalmed"));
    ClearTotals();
    LogObjectMsg(QStringLiteral("  cleartotais OK"), this);
    auto *obsText = footer.FindAs<rpt::Label>(QStringLiteral("obs.text"));
    footer.FindAs<rpt::Shape>(QStringLiteral("obs.box"))->fill = m_showUnits ? kShade : QColor(Qt::white);
    obsText->font = Arial(m_showUnits ? 7 : 8);
    // With the units table in the box, the observations move below it: the box ends at y = 115 and
    // the text starts at 116, in a smaller font and 45 high instead of 105.
    obsText->rect = m_showUnits ? QRectF(6, 116, 457, 45) : QRectF(6, 8, 457, 105);
    footer.FindAs<rpt::Label>(QStringLiteral("units.title"))->visible = m_showUnits;
    for (int row = 1; row <= 3; ++row) {
        auto *caption = footer.FindAs<rpt::Label>(QStringLiteral("units.caption%1").arg(row));
        caption->visible = m_showUnits;
        caption->text = Translate(QStringList{QStringLiteral("Total medida"), QStringLiteral("UN"),
                                              QStringLiteral("Valor Total")}[row - 1]);
    }

    // m_printed counts from 0, so these are columns 8, 9 and 10: unit price, discount and total
    // value. GR and PL lose them by setting, GT always does, as the next test shows.
    if (OneOf(type, {"GR", "GT", "PL"}) && settings.ReadBool(QStringLiteral("gr\\hidevalues")))
        m_printed[7] = m_printed[8] = m_printed[9] = false;
    if (type == QLatin1String("GT"))
        m_printed[7] = m_printed[8] = m_printed[9] = false;
    // A receipt always shows column 1 and drops the quantity, measure, unit and price columns.
    // Columns 4, 9 and 10 are not touched here and still follow the template.
    if (type == QLatin1String("RC")) {
        m_printed[0] = true;
        // These are column numbers, unlike the direct indexes above, hence the subtraction.
        for (int column : {2, 3, 5, 6, 7, 8})
            m_printed[column - 1] = false;
    }

    QString address = doc.FieldByName(QStringLiteral("CLIMORADA"))->AsString();
    // The pair must be replaced first. Were the lone carriage return handled first, each "\r\n"
    // would become two line breaks and the address would print with blank lines.
    address.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    header.FindAs<rpt::Label>(QStringLiteral("client.text"))->text =
        doc.FieldByName(QStringLiteral("CLINOME"))->AsString() + QStringLiteral("\n\n") + address;
    const QString nif = doc.FieldByName(QStringLiteral("CLINIF"))->AsString();
    header.FindAs<rpt::Label>(QStringLiteral("value.nif"))->text = nif;
    // Without a tax number the caption goes too, so no heading is left over an empty space.
    header.FindAs<rpt::Label>(QStringLiteral("value.nif"))->visible = !nif.isEmpty();
    header.FindAs<rpt::Label>(QStringLiteral("caption.nif"))->visible = !nif.isEmpty();
    LogObjectMsg(QStringLiteral("  Entidade OK"), this);

    header.FindAs<rpt::Label>(QStringLiteral("title.type"))->text =
        Translate(typeName) + QLatin1Char(' ') + Translate(QStringLiteral("Nº"));
    header.FindAs<rpt::Label>(QStringLiteral("title.number"))->text = QLatin1Char(' ') + Field(QStringLiteral("Numero"))
        + QLatin1Char(' ') + Field(QStringLiteral("SUFIXO"));
    header.FindAs<rpt::Label>(QStringLiteral("caption.data"))->text = Translate(QStringLiteral("Data"));
    header.FindAs<rpt::Label>(QStringLiteral("caption.entidade"))->text = Translate(QStringLiteral("Entidade nº"));
    header.FindAs<rpt::Label>(QStringLiteral("caption.nif"))->text = Translate(QStringLiteral("Código e Nº de IVA (N.I.F.)"));
    header.FindAs<rpt::Label>(QStringLiteral("value.data"))->text =
        FormatShortDate(doc.FieldByName(QStringLiteral("Data"))->AsDate());
    header.FindAs<rpt::Label>(QStringLiteral("value.entidade"))->text = QString::number(entity);
    header.FindAs<rpt::Label>(QStringLiteral("copy.label"))->text = copyLabel;
    // For other types the note is set to an empty string rather than skipped, because the label
    // may still hold the text of an earlier layout.
    header.FindAs<rpt::Label>(QStringLiteral("invoice.note"))->text =
        OneOf(type, {"GR", "GT", "PL", "FP"}) ? Translate(QStringLiteral("Este documento não serve de factura")) : QString();

    // Placed after the last change to m_printed: a flag altered later would leave the columns
    // fitted to the wrong set.
    AdjustColumns();
    LogObjectMsg(QStringLiteral("  Adjust columns OK"), this);

    // The list must be complete before it is placed, since its number of items and their widths
    // determine the height of the header band.
    FillInfos();
    LogObjectMsg(QStringLiteral("  Add infos OK"), this);
    AdjustInfo();
    LogObjectMsg(QStringLiteral("  Adjust info OK"), this);
    LogObjectMsg(QStringLiteral("BeforePrint OK"), this);

    header.FindAs<rpt::Shape>(QStringLiteral("draft.frame"))->visible = !posted;
    auto *draft = header.FindAs<rpt::Label>(QStringLiteral("draft.text"));
    draft->visible = !posted;
    draft->text = posted ? QString() : DraftText(typeName, entity, m_td.Now());

    // What the footer prints on every page.
    std::vector<PaymentRow> payments;
    if (type == QLatin1String("RC")) {
        // The outer join keeps a payment whose method has no entry in DICFACPAY; the raw METODO is
        // then printed as its name. Rows come in SERIE order, and each takes the currency of the
        // receipt.
        const QList<QVariantList> rows = m_company.Database().Select(
            QStringLiteral("SELECT IFNULL(d.NOME, p.METODO), p.VALOR, p.DT FROM FACPAY p "
                           "LEFT JOIN DICFACPAY d ON d.ID = p.METODO WHERE p.PARENT = ? ORDER BY p.SERIE"),
            {doc.FieldByName(QStringLiteral("Serie"))->Value()});
        for (const QVariantList &row : rows)
            payments.push_back({row.value(0).toString(), Currency(row.value(1).toDouble()),
                                Field(QStringLiteral("Moeda")), row.value(2).toDate()});
    }
    // For types other than RC the payment list is empty here.
    obsText->text = ObservationText(Field(QStringLiteral("Obs")), type, payments);
    // Gathers what LegalMarkText needs to choose the wording: whether the document is posted,
    // whether it was imported, its signature and the certificate number of the installation.
    LegalMarkInput mark;
    mark.posted = posted;
    mark.imported = doc.FieldByName(QStringLiteral("ISIMPORTED"))->AsInteger() == 1;
    mark.signature = Field(QStringLiteral("signature"));
    mark.certificateNumber = Installation::Current().CertificateNumber();
    footer.FindAs<rpt::Label>(QStringLiteral("legal.mark"))->text = LegalMarkText(mark);
}

// A column without a template key cannot be hidden by the template and is always marked as
// printed. For the others the stored flag means hidden, hence the negation.
void TFACReport::SetColumnsPrinted()
{
    TKTConfig &hidden = m_fac.TemplateHiddenColumns();
    for (int column = 1; column <= kReportColumns; ++column) {
        const QString key = TemplateColumnKey(column);
        m_printed[column - 1] = key.isEmpty() || !hidden.ReadBool(key);
    }
}

// An empty code means Portuguese. A missing translation file is logged with the path that was
// tried and does not stop the document.
void TFACReport::SetLanguage(const QString &code)
{
    LogObjectMsg(QStringLiteral("LANGUAGE=") + code, this);
    const QString language = code.isEmpty() ? QStringLiteral("pt") : code;
    const bool found = m_translations.Load(ProgramFolder(), language);
    LogNamed(QStringLiteral("tran_") + language,
             (found ? QStringLiteral("loaded from ") : QStringLiteral("FILE NOT FOUND: ")) + m_translations.Path());
}

// The usual way into the information box: values that InfoValueCounts rejects are dropped, so
// callers can pass fields without testing them. The title is translated, the value printed as
// given.
void TFACReport::AddInfo(const QString &title, const QString &value)
{
    if (!InfoValueCounts(value))
        return;
    LogObjectMsg(QStringLiteral("    addinfo(") + title + QLatin1Char(',') + value + QLatin1Char(')'), this);
    m_infos.push_back({Translate(title), value});
}

// The prefix selects one of two sets of fields: "shipFrom" reads shipFromCodpais, shipFromMorada
// and shipFromZipcode. The country name is looked up only when a country code is present.
QString TFACReport::AddressOfPlace(const QString &place, const QString &prefix) const
{
    const QString country = Field(prefix + QStringLiteral("Codpais"));
    QString countryName;
    if (!country.isEmpty())
        countryName = m_company.Database()
                          .SelectValue(QStringLiteral("SELECT Nome FROM PAI WHERE Serie = ?"), {country})
                          .toString();
    return AddressOfPlaceText(place, Field(prefix + QStringLiteral("Morada")), Field(prefix + QStringLiteral("Zipcode")),
                              country, countryName);
}

// Goes by the date stored in the database for this Serie, not by whether a bitmap could be made.
bool TFACReport::HasQRCode() const
{
    return m_fac.UsesAtQrCode(m_td.FACTable().FieldByName(QStringLiteral("Serie"))->AsLargeInt());
}

// Rebuilds the list from nothing in the order it will be placed. The document type decides which
// groups of items are considered, and most items then drop out by themselves when their field is
// empty.
void TFACReport::FillInfos()
{
    TSqlTable &doc = m_td.FACTable();
    TKTConfig &settings = m_td.CompanyConfig();
    const QString type = Field(QStringLiteral("Tipo"));
    m_infos.clear();
    m_pageItem = -1;
    if (pageTotal > 1 || OneOf(type, {"GT", "GR", "PL"})) {
        // Noted before the item is added, so it is the item's own index, 0 for the freshly cleared
        // list. It stays -1 when the document has no page item.
        m_pageItem = static_cast<int>(m_infos.size());
        AddInfo(QStringLiteral("Página"), QStringLiteral("1 de 1"));
    }
    // Adds an item without the InfoValueCounts test that AddInfo makes; the callers below decide
    // for themselves.
    const auto direct = [this](const QString &name, const QString &value) { m_infos.push_back({Translate(name), value}); };
    if (OneOf(type, {"GR", "GT", "FT", "VD", "FP"})) {
        AddInfo(QStringLiteral("L/Carga"), AddressOfPlace(Field(QStringLiteral("LocalCarga")), QStringLiteral("shipFrom")));
        AddInfo(QStringLiteral("L/Descarga"),
                AddressOfPlace(Field(QStringLiteral("LocalDescarga")), QStringLiteral("shipTo")));
        AddInfo(QStringLiteral("Data/Hora Carga"), Field(QStringLiteral("hr_carga")));
        AddInfo(QStringLiteral("Transporte"), Field(QStringLiteral("transporte")));
        AddInfo(QStringLiteral("Matrícula"), Field(QStringLiteral("Matricula")));
        if (type == QLatin1String("FT")) {
            const QString terms = Field(QStringLiteral("diastxt"));
            // Written terms win over the number of days. If they are blank and diashide is off, 30
            // days gives "30 dias" plus the due date, and 0 days gives "Pronto Pagamento" without
            // one. Terms that are not blank but fail InfoValueCounts print nothing and do not fall
            // back to the days.
            if (!terms.trimmed().isEmpty()) {
                if (InfoValueCounts(terms))
                    direct(QStringLiteral("Cond.Venda"), terms);
            } else if (!doc.FieldByName(QStringLiteral("diashide"))->AsBoolean()) {
                const int days = doc.FieldByName(QStringLiteral("Dias"))->AsInteger();
                if (days != 0) {
                    direct(QStringLiteral("Cond.Venda"), QString::number(days) + QStringLiteral(" dias"));
                    direct(QStringLiteral("Expira a"), FormatShortDate(doc.FieldByName(QStringLiteral("Expira"))->AsDate()));
                } else {
                    direct(QStringLiteral("Cond.Venda"), QStringLiteral("Pronto Pagamento"));
                }
            }
        }
        AddInfo(QStringLiteral("Embarque"), Field(QStringLiteral("Embarque")));
        AddInfo(QStringLiteral("Guia(s) de Remessa"), deliveryNotes);
        const int gross = doc.FieldByName(QStringLiteral("PesoBruto"))->AsInteger();
        const int net = doc.FieldByName(QStringLiteral("PesoLiq"))->AsInteger();
        // Weights are read as whole numbers, and one of zero or less is left out.
        if (gross > 0)
            AddInfo(QStringLiteral("Peso Bruto (KG)"), QString::number(gross));
        if (net > 0)
            AddInfo(QStringLiteral("Peso Líquido (KG)"), QString::number(net));
        if (OneOf(type, {"FT", "VD", "FP"})) {
            AddInfo(QStringLiteral("Banco"), Field(QStringLiteral("Banco")));
            AddInfo(QStringLiteral("Pagamento"), Field(QStringLiteral("PAGAMENTO")));
        }
        AddInfo(QStringLiteral("Código AT"), Field(QStringLiteral("ATDocCodeID")));
    }
    // Follows the same setting that removes the price columns: with values hidden there is nothing
    // for the currency to apply to.
    if (OneOf(type, {"GR", "PL"}) && !settings.ReadBool(QStringLiteral("gr\\hidevalues"))) {
        const QString currency = Field(QStringLiteral("Moeda"));
        const QString name =
            m_company.Database().SelectValue(QStringLiteral("SELECT Nome FROM MOE WHERE Serie = ?"), {currency}).toString();
        AddInfo(QStringLiteral("Moeda"), name + QStringLiteral(" (") + currency + QLatin1Char(')'));
    }
    // The reason for exemption is printed for types that carry VAT when the rate is ISE; if IVAISE
    // matches no row the item is left out.
    if (TD::DocTypeHasVat(type) && Field(QStringLiteral("TIPOIVA")) == QLatin1String("ISE")) {
        const QList<QVariantList> exemption = m_company.Database().Select(
            QStringLiteral("SELECT NOME FROM IVAISE WHERE SERIE = ?"), {doc.FieldByName(QStringLiteral("IVAISE"))->Value()});
        if (!exemption.isEmpty())
            AddInfo(QStringLiteral("Isento de IVA"), exemption.first().value(0).toString());
    }
}

// Fits the printed columns into the band width from the contents of every grid row, then moves
// each caption and data cell to its place. It needs measurer set and m_cellFont already chosen,
// since widths are measured in that font.
void TFACReport::AdjustColumns()
{
    const int rows = m_fac.GridRowCount();
    m_columns = FitColumns(
        m_printed, BandWidth(), rows, [this](int row, int column) { return m_fac.GetGridCell(row, column); },
        m_cellFont, *measurer);
    for (int column = 1; column <= kReportColumns; ++column) {
        const ColumnPlace &place = m_columns[column - 1];
        auto *caption = m_columnHeader->FindAs<rpt::Label>(QStringLiteral("caption.col%1").arg(column));
        auto *data = DetailBand().FindAs<rpt::Label>(QStringLiteral("data.col%1").arg(column));
        QString text = ColumnCaptions()[column - 1];
        // Replaces the caption for centimetres when the measures are given in metres; this is done
        // before translating because the text is the lookup key.
        if (column == 5 && measuresInMetres)
            text = QStringLiteral("Medidas (m)");
        caption->text = Translate(text);
        caption->visible = data->visible = place.printed;
        // Caption and data have separate left edges and widths, so a cell can be narrower than the
        // heading above it. The data starts 1 below the band's top edge.
        caption->rect = QRectF(place.captionLeft, 0, place.captionWidth, 14);
        data->rect = QRectF(place.dataLeft, 1, place.dataWidth, 14);
    }
}

// Places the information items and the QR code, then sets the header's height to fit. It reads
// header.height as the starting height, so PrepareReport has to restore 280 beforehand or the band
// would grow with each layout.
void TFACReport::AdjustInfo()
{
    rpt::Band &header = HeaderBand();
    LogObjectMsg(QStringLiteral("    AdjustInfo:..."), this);
    LogObjectMsg(QStringLiteral("      %1 info Items").arg(m_infos.size()), this);
    // The items of an earlier layout go: the list may have changed since.
    std::erase_if(header.items, [](const std::unique_ptr<rpt::Item> &item) {
        // The dot matters: "info.title0" and "info.value0" are removed, while "infobox" belongs to
        // the design and must survive because it is looked up below.
        return item->name.startsWith(QLatin1String("info."));
    });

    const bool withQr = HasQRCode();
    // The bitmap is made at most once for this report. The flag is set before the attempt, so a
    // failure is not repeated by the next layout either.
    if (withQr && !m_qrTried) {
        m_qrTried = true;
        try {
            m_qr = m_fac.AtQrCodeBitmap(m_td.FACTable().FieldByName(QStringLiteral("Serie"))->AsLargeInt());
        } catch (const std::exception &e) {
            LogObjectMsg(QStringLiteral("EXCEPTION: erro ao gerar qrcode: ") + QString::fromUtf8(e.what()), this);
            // A null image stands for failure: the item is hidden below and the document still
            // prints.
            m_qr = QImage();
        }
    }
    const InfoDesign design;
    // Space for the code is reserved according to withQr, even when the bitmap failed, so the
    // layout is the same in both cases.
    m_infoLayout = LayOutInfo(m_infos, withQr, header.height, design, *measurer);
    if (m_infos.empty()) {
        LogObjectMsg(QStringLiteral("    AdjustInfo: Nothing to do"), this);
    } else {
        for (const InfoItem &item : m_infos)
            LogObjectMsg(QStringLiteral("      info[") + item.name + QLatin1Char('|') + item.value + QLatin1Char(']'), this);
        LogObjectMsg(QStringLiteral("      WMax=") + QString::number(m_infoLayout.itemWidth), this);
        // Logs the unrounded quotient beside the column count: an area of 700 and items 200 wide
        // would show 3.50.
        LogObjectMsg(QStringLiteral("      Cols=%1 (round of %2)")
                         .arg(m_infoLayout.columns)
                         .arg(m_infoLayout.area / m_infoLayout.itemWidth, 0, 'f', 2),
                     this);
        for (std::size_t i = 0; i < m_infos.size(); ++i) {
            const InfoPlacement &place = m_infoLayout.places[i];
            rpt::Label &title = AddLabel(header, QStringLiteral("info.title%1").arg(i), place.title, design.titleFont,
                                         Qt::AlignRight | Qt::AlignVCenter);
            // The label keeps the index and reads the text when it is drawn, so a change to
            // m_infos after the layout, such as a new page number, still appears. The bound check
            // covers a list that has become shorter.
            title.textFunction = [this, i] { return i < m_infos.size() ? m_infos[i].name + QLatin1Char(' ') : QString(); };
            rpt::Label &value = AddLabel(header, QStringLiteral("info.value%1").arg(i), place.value, design.valueFont,
                                         Qt::AlignLeft | Qt::AlignVCenter);
            value.textFunction = [this, i] { return i < m_infos.size() ? QLatin1Char(' ') + m_infos[i].value : QString(); };
            value.transparent = false;
            value.frame = rpt::FrameBottom | rpt::FrameLeft;
        }
        LogObjectMsg(QStringLiteral("    AdjustInfo: OK"), this);
    }
    // Written back after the layout has used the old height; the box and the code below take their
    // sizes from the same result.
    header.height = m_infoLayout.bandHeight;
    auto *box = header.FindAs<rpt::Shape>(QStringLiteral("infobox"));
    box->rect.setHeight(m_infoLayout.boxHeight);
    box->rect.setWidth(m_infoLayout.boxWidth);
    auto *qr = header.Find(QStringLiteral("qr"));
    // Both conditions are needed: the document's date calls for a code, and the bitmap was
    // actually produced.
    qr->visible = withQr && !m_qr.isNull();
    if (withQr)
        qr->rect = m_infoLayout.qr;
}

} // namespace tolmar
