#include "ktparent.h"

#include "ktlang.h"
#include "modulehost.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

namespace tolmar {

TKTParent::TKTParent(QWidget *parent)
    : QWidget(parent)
    , m_contentPanel(new QWidget(this))
    , m_formToolbar(new QToolBar(this))
    , m_acRefresh(new QAction(this))
{
    m_contentPanel->setObjectName(QStringLiteral("ContentPanel"));
    m_formToolbar->setObjectName(QStringLiteral("formToolbar"));
    m_acRefresh->setObjectName(QStringLiteral("acRefresh"));
    auto *layout = new QVBoxLayout(m_contentPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_formToolbar->addAction(m_acRefresh);
    connect(m_acRefresh, &QAction::triggered, this, [this] { Refresh(); });
    SetCaption(QString());
}

TKTParent::~TKTParent() = default;

void TKTParent::SetCaption(const QString &caption)
{
    m_caption = caption;
    SetTitle(caption);
}

void TKTParent::SetTitle(const QString &text)
{
    if (IModuleHost *host = ModuleHost())
        host->SetTitleText(TranslateCaption(text));
}

void TKTParent::Activate()
{
    SetCaption(m_caption);
}

} // namespace tolmar
