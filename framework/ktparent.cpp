/*
 * Sets up what module pages share: a content panel with a margin-free layout, a toolbar holding
 * the refresh action, and a data source. The caption is kept untranslated and goes through
 * SetCaption to SetTitle, which translates it each time it is shown, so Activate can announce it
 * again. The toolbar is not added to the layout here.
 */
#include "ktparent.h"

#include "datasource.h"
#include "ktglyphs.h"
#include "ktlang.h"
#include "modulehost.h"
#include "parenteditrecord.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

namespace tolmar {

TKTParent::TKTParent(QWidget *parent)
    : QWidget(parent)
    , m_contentPanel(new QWidget(this))
    , m_formToolbar(new QToolBar(this))
    , m_acRefresh(new QAction(this))
    , m_source(new TDataSource(this))
{
    m_contentPanel->setObjectName(QStringLiteral("ContentPanel"));
    m_formToolbar->setObjectName(QStringLiteral("formToolbar"));
    m_acRefresh->setObjectName(QStringLiteral("acRefresh"));
    m_source->setObjectName(QStringLiteral("Source"));
    // The skeleton's captions are keys: the page translates them itself, as translating a form
    // only reaches its title.
    m_acRefresh->setText(TranslateCaption(QStringLiteral(":refresh")));
    m_acRefresh->setToolTip(TranslateCaption(QStringLiteral(":refresh_hint")));
    m_acRefresh->setIcon(SkelIcon(SkelGlyph::Refresh));
    m_formToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (const TGlyphs *glyphs = Glyphs())
        m_formToolbar->setIconSize(glyphs->ImageList().Size());
    auto *layout = new QVBoxLayout(m_contentPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_formToolbar->addAction(m_acRefresh);
    // Refresh is virtual, so the action reaches the page's own version.
    connect(m_acRefresh, &QAction::triggered, this, [this] { RunGuarded([this] { Refresh(); }); });
    // During construction this runs the SetTitle of this class, not a page's override, and empties
    // the host's title.
    SetCaption(QString());
}

TKTParent::~TKTParent() = default;

QIcon TKTParent::SkelIcon(int index)
{
    const TGlyphs *glyphs = Glyphs();
    return glyphs ? glyphs->ImageList().Icon(index) : QIcon();
}

void TKTParent::SetCaption(const QString &caption)
{
    m_caption = caption;
    SetTitle(caption);
}

void TKTParent::SetTitle(const QString &text)
{
    // Without a host nothing is shown, but SetCaption has already kept the caption for a later
    // Activate.
    if (IModuleHost *host = ModuleHost())
        host->SetTitleText(TranslateCaption(text));
}

void TKTParent::Activate()
{
    SetCaption(m_caption);
}

} // namespace tolmar
