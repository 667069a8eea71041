/*
 * Runs a modal dialog around rows made by a flex form builder and exchanges their values with a
 * settings object. Callers add rows through Builder before Execute, which loads them, enlarges the
 * window if they don't fit, runs the dialog and saves after OK. All geometry is computed in
 * PlaceParts, which must run again whenever the size or the tip changes.
 */
#include "ktflexdialog.h"

#include "ktflexfield.h"
#include "ktstrings.h"
#include "ktwin7.h"
#include "prompter.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace tolmar {

namespace {
constexpr int kClientWidth = 400;
constexpr int kClientHeight = 300;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
} // namespace

// The class declares m_builder after m_content, so the panel exists when the builder receives it.
// At the end the builder goes first, and QDialog then frees the child widgets.
TKTFlexDialogForm::TKTFlexDialogForm(const QString &caption, TKTConfig *settings, const QString &prefix, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_prefix(prefix)
    , m_tipBand(new QFrame(this))
    , m_tipLabel(new QLabel(m_tipBand))
    , m_content(new QWidget(this))
    , m_buttonPanel(new QWidget(this))
    , m_ok(new QPushButton(QStringLiteral("OK"), m_buttonPanel))
    , m_cancel(new QPushButton(QStringLiteral("Cancelar"), m_buttonPanel))
    , m_builder(QStringLiteral("flexdialog"), m_content)
{
    setObjectName(QStringLiteral("FlexDialogForm"));
    setWindowTitle(caption);
    SetVistaFonts(this);

    m_tipBand->setObjectName(QStringLiteral("tipBand"));
    m_tipBand->setAutoFillBackground(true);
    QPalette white = m_tipBand->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_tipBand->setPalette(white);
    m_tipLabel->setObjectName(QStringLiteral("tip"));
    m_tipLabel->setWordWrap(true);
    m_tipLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tipBand->hide();
    m_content->setObjectName(QStringLiteral("content"));
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // The validator is the caller's code and may throw; an exception must not travel through
        // Qt's event loop.
        try {
            OKClicked();
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    resize(kClientWidth, kClientHeight);
    // A hidden window gets its resize event only when shown, so the parts are placed by hand here.
    // Without this the content panel would not yet have the width that SetRowWidth reads next.
    PlaceParts();
    // Rows take the panel's width as it is now, and keep it when the window is resized.
    m_builder.SetRowWidth(m_content->width());
}

TKTFlexDialogForm::~TKTFlexDialogForm() = default;

void TKTFlexDialogForm::SetTip(const QString &text)
{
    m_tipLabel->setText(text);
    m_tipBand->setVisible(!text.isEmpty());
    PlaceParts();
}

void TKTFlexDialogForm::PlaceParts()
{
    const int w = width();
    const int h = height();
    // isVisible would be false for every part until the dialog is shown; isVisibleTo tells whether
    // the band will show along with it.
    const int top = m_tipBand->isVisibleTo(this) ? kTipHeight : 0;
    m_tipBand->setGeometry(0, 0, w, kTipHeight);
    m_tipLabel->setGeometry(kTipBorder, kTipBorder, w - 2 * kTipBorder, kTipHeight - 2 * kTipBorder);
    m_buttonPanel->setGeometry(0, h - kButtonPanelHeight, w, kButtonPanelHeight);
    m_cancel->setGeometry(w - kButtonWidth - 8, 8, kButtonWidth, kButtonHeight);
    // At a width of 400, Cancelar starts at 317 and OK at 234, which leaves 8 pixels between them
    // and at the right edge.
    m_ok->setGeometry(w - 2 * (kButtonWidth + 8), 8, kButtonWidth, kButtonHeight);
    // With the tip shown, a height of 300 leaves 300 - 73 - 41 = 186 for the rows. The limit of 0
    // avoids a negative height in a very low window.
    m_content->setGeometry(0, top, w, std::max(h - top - kButtonPanelHeight, 0));
}

void TKTFlexDialogForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    PlaceParts();
}

void TKTFlexDialogForm::OKClicked()
{
    if (m_validator && !m_validator(m_builder))
        return;
    accept();
}

bool TKTFlexDialogForm::Execute(bool useSettings)
{
    m_prefix = NormalizeFolder(m_prefix);
    const bool withSettings = useSettings && m_settings;
    const QList<TKTFlexField *> rows = m_builder.Fields();
    if (withSettings) {
        for (TKTFlexField *row : rows)
            row->LoadFromCFG(m_prefix, *m_settings);
    }
    PlaceParts();
    // With a height of 300 and no tip the panel has 259 pixels; a builder Top of 300 makes 41
    // missing, and the window grows to 341. It is not shrunk when rows need less.
    const int missing = m_builder.Top() - m_content->height();
    if (missing > 0) {
        resize(width(), height() + missing);
        PlaceParts();
    }
    if (exec() != QDialog::Accepted)
        return false;
    if (withSettings) {
        // The rows are asked for afresh, so the save covers those the builder holds now, not the
        // list taken before the dialog ran.
        for (TKTFlexField *row : m_builder.Fields())
            row->SaveToCFG(m_prefix, *m_settings);
    }
    return true;
}

std::unique_ptr<TKTFlexDialogForm> KTNewFlexDialog(const QString &caption, TKTConfig *settings, const QString &prefix,
                                                   QWidget *parent)
{
    return std::make_unique<TKTFlexDialogForm>(caption, settings, prefix, parent);
}

} // namespace tolmar
