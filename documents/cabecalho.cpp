/*
 * Lets the user lay out a document header, a logo with movable texts, and draws that header on
 * reports. Each text is a HeaderTextLabel on the stage; Select fills the property panel from it
 * and ApplyPanel writes the panel back. The labels are the working copy and m_store the form that
 * is saved: LoadFromFile goes from file to store to labels, WriteDesign from labels to store to
 * file. RenderHeader reads the store, so edits on the stage reach a report only after SaveToConfig
 * has run.
 */
#include "cabecalho.h"

#include "cabtestreport.h"
#include "colorbutton.h"
#include "empresa.h"
#include "issuerheader.h"
#include "ktlog2.h"
#include "prompter.h"
#include "report.h"
#include "resizehandleframe.h"

#include <QButtonGroup>
#include <QFile>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tolmar {

namespace {

const QString kDefaultFont = QStringLiteral("Arial");

// A size the screen can show; the stored size is kept as it is.
int ShownSize(int size)
{
    // QFont needs a size above 0, so 0 or less shows as 8. ApplyPanel compares against this shown
    // size, not the stored one.
    return size > 0 ? size : 8;
}

Qt::Alignment AlignmentOf(int align)
{
    switch (align) {
    case HeaderText::Centre:
        return Qt::AlignHCenter | Qt::AlignTop;
    case HeaderText::Right:
        return Qt::AlignRight | Qt::AlignTop;
    // An unknown stored value falls back to the left instead of failing.
    default:
        return Qt::AlignLeft | Qt::AlignTop;
    }
}

// Runs a command of the window: an error goes to the application's handler, never through Qt.
template <class F> void Guarded(F &&command)
{
    try {
        // Only std::exception and its descendants are caught; anything else thrown still passes
        // through.
        command();
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    }
}

// The stage's paint area: the logo at the top left, 321 wide; a click on it clears the selection.
class LogoArea : public QWidget
{
public:
    LogoArea(TEmpresa &company, QWidget *parent) : QWidget(parent), m_company(company) {}
    std::function<void()> clicked;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The logo is read from the company at each paint, so no copy of it can go stale here.
        const QImage &logo = m_company.Logo();
        if (logo.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, TCabecalhoForm::kAreaWidth, TCabecalhoForm::LogoHeight(logo)), logo);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && clicked)
            clicked();
    }

private:
    TEmpresa &m_company;
};

QToolButton *CheckableButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(name);
    button->setCheckable(true);
    return button;
}

} // namespace

// --- HeaderTextLabel ------------------------------------------------------------------------

HeaderTextLabel::HeaderTextLabel(const HeaderText &text, QWidget *parent) : QLabel(parent)
{
    setWordWrap(true);
    setAutoFillBackground(false);
    SetText(text);
}

HeaderText HeaderTextLabel::Text() const
{
    // Position and size come from the widget, not from m_text, so a label moved or resized on the
    // stage reports where it is now. The other properties change only through SetText.
    HeaderText t = m_text;
    t.left = x();
    t.top = y();
    t.width = width();
    t.height = height();
    return t;
}

void HeaderTextLabel::SetText(const HeaderText &text)
{
    m_text = text;
    Show();
}

void HeaderTextLabel::Show()
{
    setText(m_text.lines.join(QLatin1Char('\n')));
    QFont f(m_text.font);
    f.setPointSize(ShownSize(m_text.size));
    f.setBold(m_text.bold);
    setFont(f);
    setAlignment(AlignmentOf(m_text.align));
    // A copy of the current palette with just the text colour replaced keeps the other colours.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, HeaderColor(m_text.color));
    setPalette(palette);
    // Applied last from m_text, so callers that want to keep the present place must start from
    // Text(), as ApplyPanel does.
    setGeometry(m_text.left, m_text.top, m_text.width, m_text.height);
}

void HeaderTextLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit Clicked(this);
}

// --- TCabecalhoForm -------------------------------------------------------------------------

TCabecalhoForm::TCabecalhoForm(TEmpresa &company, QWidget *parent)
    : QDialog(parent), m_company(company), m_store(QStringLiteral("cabecalho"))
{
    setWindowTitle(QStringLiteral("Editar cabeçalho"));
    // A replaceable callable: Testar shows its report through it and does not call Preview itself.
    preview = [this](rpt::Report &report) { report.Preview(this); };
    BuildWindow();
}

TCabecalhoForm::~TCabecalhoForm() = default;

void TCabecalhoForm::BuildWindow()
{
    auto *layout = new QVBoxLayout(this);

    using Command = std::pair<const char *, void (TCabecalhoForm::*)()>;
    // Makes one button per caption and member function, each run under Guarded. The command is
    // captured by value because the list is gone by the time of a click.
    auto addButtons = [this](QHBoxLayout *row, std::initializer_list<Command> commands) {
        for (const auto &[text, command] : commands) {
            auto *button = new QPushButton(QString::fromUtf8(text), this);
            // Otherwise Enter in the dialog could press one of these buttons.
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, command] { Guarded([&] { (this->*command)(); }); });
            row->addWidget(button);
        }
        row->addStretch();
    };

    auto *top = new QHBoxLayout;
    addButtons(top, {{"Gravar", &TCabecalhoForm::Gravar}, {"Fechar", &TCabecalhoForm::Fechar},
                     {"Testar", &TCabecalhoForm::Testar}});
    layout->addLayout(top);

    auto *middle = new QHBoxLayout;
    auto *stageColumn = new QVBoxLayout;
    auto *stage = new QFrame(this);
    stage->setObjectName(QStringLiteral("stage"));
    // The 4 extra pixels leave a margin of 2 on each side of the area placed at (2, 2). Label
    // positions count from the area, so they match the band coordinates used in RenderHeader.
    stage->setFixedSize(kAreaWidth + 4, kAreaHeight + 4);
    stage->setAutoFillBackground(true);
    QPalette white = stage->palette();
    white.setColor(QPalette::Window, Qt::white);
    stage->setPalette(white);
    auto *area = new LogoArea(m_company, stage);
    area->setObjectName(QStringLiteral("logoArea"));
    area->setGeometry(2, 2, kAreaWidth, kAreaHeight);
    area->clicked = [this] { Deselect(); };
    m_area = area;
    // Has to exist before a text is added or selected, since AddText, Select and Deselect use it
    // without a null check.
    m_handles = new ResizeHandleFrame(m_area);
    stageColumn->addWidget(stage);

    auto *stageButtons = new QHBoxLayout;
    addButtons(stageButtons, {{"Novo texto", &TCabecalhoForm::NovoTexto}, {"Apagar", &TCabecalhoForm::Apagar}});
    stageColumn->addLayout(stageButtons);
    stageColumn->addStretch();
    middle->addLayout(stageColumn);

    m_panel = BuildPropertyPanel();
    middle->addWidget(m_panel);
    layout->addLayout(middle);
}

QWidget *TCabecalhoForm::BuildPropertyPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("propertyPanel"));
    auto *layout = new QVBoxLayout(panel);

    m_font = new QFontComboBox(panel);
    m_font->setFontFilters(QFontComboBox::ScalableFonts);
    m_font->setCurrentFont(QFont(kDefaultFont));
    layout->addWidget(m_font);

    auto *row = new QHBoxLayout;
    m_size = new QSpinBox(panel);
    m_size->setRange(1, 200);
    row->addWidget(m_size);
    m_bold = CheckableButton(QStringLiteral("B"), QStringLiteral("bold"), panel);
    QFont boldFont = m_bold->font();
    boldFont.setBold(true);
    m_bold->setFont(boldFont);
    row->addWidget(m_bold);
    auto *alignGroup = new QButtonGroup(panel);
    const char *const alignTexts[3] = {"<", "<>", ">"};
    const char *const alignNames[3] = {"alignLeft", "alignCentre", "alignRight"};
    for (int i = 0; i < 3; ++i) {
        m_align[i] = CheckableButton(QString::fromLatin1(alignTexts[i]), QString::fromLatin1(alignNames[i]), panel);
        // The group makes the three buttons exclusive. Ids 0 to 2 follow the order of m_align,
        // whose index is the alignment value ApplyPanel stores.
        alignGroup->addButton(m_align[i], i);
        row->addWidget(m_align[i]);
    }
    m_color = new ColorButton(panel);
    m_color->setObjectName(QStringLiteral("color"));
    row->addWidget(m_color);
    row->addStretch();
    layout->addLayout(row);

    layout->addWidget(new QLabel(QStringLiteral("Texto"), panel));
    m_textBox = new QPlainTextEdit(panel);
    m_textBox->setObjectName(QStringLiteral("texto"));
    layout->addWidget(m_textBox);

    // One handler serves all the controls: it reads the whole panel again instead of tracking
    // which control changed.
    auto apply = [this] { Guarded([this] { ApplyPanel(); }); };
    connect(m_font, &QFontComboBox::currentFontChanged, this, apply);
    connect(m_size, &QSpinBox::valueChanged, this, apply);
    connect(m_bold, &QToolButton::toggled, this, apply);
    connect(alignGroup, &QButtonGroup::idClicked, this, apply);
    connect(m_color, &ColorButton::ColorChosen, this, apply);
    connect(m_textBox, &QPlainTextEdit::textChanged, this, apply);

    // Shown by Select only, as the controls mean nothing without a selected text.
    panel->hide();
    return panel;
}

int TCabecalhoForm::LogoHeight(const QImage &logo)
{
    // Without this a missing logo would divide by zero below.
    if (logo.isNull() || logo.width() == 0)
        return 0;
    // Keeps the proportions at the fixed width of 321: a logo of 200 x 100 gives 160.5, rounded to
    // 161.
    return int(std::lround(double(logo.height()) / logo.width() * kAreaWidth));
}

HeaderTextLabel *TCabecalhoForm::AddText(const HeaderText &text)
{
    auto *label = new HeaderTextLabel(text, m_area);
    connect(label, &HeaderTextLabel::Clicked, this, [this](HeaderTextLabel *clicked) { Select(clicked); });
    // A child added to a parent that is already visible stays hidden until it is shown.
    label->show();
    // The order of this list is the order in which SaveToConfig stores the texts.
    m_labels.push_back(label);
    // Texts are under the handles, whatever their creation order.
    if (m_handles->Target())
        m_handles->raise();
    return label;
}

HeaderTextLabel *TCabecalhoForm::SelectedText() const
{
    // Null when nothing is selected; the handles' target is the only record of the selection.
    return qobject_cast<HeaderTextLabel *>(m_handles->Target());
}

void TCabecalhoForm::Select(HeaderTextLabel *label)
{
    m_handles->Detach();
    m_handles->Attach(label);
    const HeaderText t = label->Text();
    // The setters below emit the signals that lead to ApplyPanel. Without the flag, the first one
    // would write a half-filled panel, still holding the previous text's values, into the new
    // label.
    m_fillingPanel = true;
    m_font->setCurrentFont(QFont(t.font));
    // What the box really shows, which may differ from t.font; ApplyPanel takes only a departure
    // from it as a choice.
    m_shownFamily = m_font->currentFont().family();
    m_size->setValue(ShownSize(t.size));
    m_bold->setChecked(t.bold);
    // A stored value outside 0 to 2 would index past m_align.
    const int align = t.align >= 0 && t.align <= 2 ? t.align : int(HeaderText::Left);
    m_align[align]->setChecked(true);
    m_color->SetActiveColor(HeaderColor(t.color));
    m_textBox->setPlainText(t.lines.join(QLatin1Char('\n')));
    m_fillingPanel = false;
    m_panel->show();
}

// Must run before a selected label is deleted, so that the handles do not keep a pointer to it.
void TCabecalhoForm::Deselect()
{
    m_panel->hide();
    m_handles->Detach();
}

void TCabecalhoForm::ApplyPanel()
{
    HeaderTextLabel *label = SelectedText();
    if (m_fillingPanel || !label)
        return;
    // Starts from the label's present state, so its geometry and whatever the panel does not
    // change are carried over.
    HeaderText t = label->Text();
    const QString family = m_font->currentFont().family();
    // The family is kept as stored until another one is chosen (the box may show a substitute).
    if (family != m_shownFamily)
        t.font = family;
    // Compared as shown: a stored size of 0 appears as 8 and stays 0 until another number is
    // picked. The colour below is treated likewise.
    if (m_size->value() != ShownSize(t.size))
        t.size = m_size->value();
    t.bold = m_bold->isChecked();
    for (int i = 0; i < 3; ++i)
        if (m_align[i]->isChecked())
            t.align = i;
    if (m_color->ActiveColor() != HeaderColor(t.color))
        t.color = HeaderColorValue(m_color->ActiveColor());
    const QStringList lines = SplitTextLines(m_textBox->toPlainText());
    if (lines.join(QLatin1Char('\n')) != t.lines.join(QLatin1Char('\n')))
        t.lines = lines;
    label->SetText(t);
}

void TCabecalhoForm::LoadFromFile(const QString &path)
{
    LogObject(this, QStringLiteral("LoadFromFile(") + path + QStringLiteral(")..."));
    m_path = path;
    // Without a file the store keeps what it holds and m_designed is unchanged; the labels are
    // still rebuilt from the store.
    if (QFile::exists(path)) {
        LogObject(this, QStringLiteral("  file exists, loading into ktconfig..."));
        QStringList lines;
        if (ReadCbcFile(path, lines))
            m_store.SetItems(lines);
        m_designed = true;
        LogObject(this, QStringLiteral("  file exists, loading into ktconfig OK"));
    }
    Deselect();
    // The old labels are children of the area and would stay on the stage if only the list were
    // cleared.
    for (HeaderTextLabel *label : m_labels)
        delete label;
    m_labels.clear();
    for (const HeaderText &text : HeaderTextsFromStore(m_store))
        AddText(text);
    LogObject(this, QStringLiteral("LoadFromFile(") + path + QStringLiteral(") OK"));
}

void TCabecalhoForm::SaveToConfig()
{
    QList<HeaderText> texts;
    for (const HeaderTextLabel *label : m_labels)
        texts << label->Text();
    HeaderTextsToStore(texts, m_store);
}

// Draws the logo, then the texts, into the band. Sizes and alignments go through the same helpers
// as the stage, so both look alike.
void TCabecalhoForm::RenderHeader(rpt::Band &band, rpt::Report &)
{
    const QImage &logo = m_company.Logo();
    if (!logo.isNull()) {
        auto &image = band.Add<rpt::Image>(QStringLiteral("logo"), QRectF(0, 0, kAreaWidth, LogoHeight(logo)));
        image.image = logo;
    }
    // A document always names who issued it: without a design of its own the company's name,
    // address and tax number stand where the design would.
    const QList<HeaderText> texts = m_designed
        ? HeaderTextsFromStore(m_store)
        : IssuerHeaderTexts(CompanyIssuer(m_company), logo.isNull() ? 0 : LogoHeight(logo) + 4);
    int n = 0;
    for (const HeaderText &t : texts) {
        // The running number gives each label its own name within the band: cabecalho1, cabecalho2
        // and so on.
        auto &label = band.Add<rpt::Label>(QStringLiteral("cabecalho") + QString::number(++n),
                                           QRectF(t.left, t.top, t.width, t.height));
        label.text = t.lines.join(QLatin1Char('\n'));
        label.font = rpt::ReportFont(t.font, ShownSize(t.size), t.bold);
        label.color = HeaderColor(t.color);
        label.alignment = AlignmentOf(t.align);
        label.wordWrap = true;
        label.transparent = true;
    }
}

bool TCabecalhoForm::WriteDesign()
{
    // The store is updated before the write is tried, so RenderHeader uses the new design even if
    // the file cannot be written.
    SaveToConfig();
    QString error;
    // An empty path counts as a failure without a write; the error text is then empty.
    if (m_path.isEmpty() || !WriteCbcFile(m_path, m_store.Items(), &error)) {
        LogObject(this, QStringLiteral("config.cbc not written: ") + error);
        ShowError(QStringLiteral("Não foi possível gravar o cabeçalho.\r") + error);
        return false;
    }
    m_designed = true;
    // Only now: the message tells the user the design is on disk.
    ShowMessage(QStringLiteral("Cabeçalho gravado."));
    return true;
}

void TCabecalhoForm::Gravar()
{
    // The result can be ignored because WriteDesign has already told the user how it went.
    WriteDesign();
}

void TCabecalhoForm::Testar()
{
    // Saving comes first because RenderHeader reads the store; a failed save, already reported,
    // stops the test.
    if (!WriteDesign())
        return;
    TCabTestReport report;
    RenderHeader(report.HeaderBand(), report);
    preview(report);
}

void TCabecalhoForm::Fechar()
{
    // The question comes up whether or not something changed, as edits are not tracked.
    if (AskYesNo(QStringLiteral("Confirma sair perdendo as alterações?")))
        reject();
}

void TCabecalhoForm::NovoTexto()
{
    HeaderText t;
    t.lines = QStringList{QStringLiteral("novo")};
    // A fixed starting place, so texts added in a row lie on top of each other until moved. The
    // new text is not selected.
    t.left = 10;
    t.top = 200;
    t.width = 50;
    t.height = 40;
    AddText(t);
}

void TCabecalhoForm::Apagar()
{
    HeaderTextLabel *label = SelectedText();
    if (!label) {
        ShowMessage(QStringLiteral("Não há nada seleccionado."));
        return;
    }
    // The pointer is fetched first, since Deselect clears the target it comes from. The label then
    // leaves the handles and the list before it is destroyed. The file keeps the text until the
    // next save.
    Deselect();
    std::erase(m_labels, label);
    delete label;
}

void ShowHeaderDesigner(TEmpresa &company, QWidget *parent)
{
    TCabecalhoForm form(company, parent);
    // The name is appended with no separator, so Folder() has to end with one.
    form.LoadFromFile(company.Folder() + QStringLiteral("config.cbc"));
    form.exec();
}

} // namespace tolmar
