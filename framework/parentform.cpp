#include "parentform.h"

#include "ktglyphs.h"

#include <QToolBar>
#include <QVBoxLayout>

namespace tolmar {

TParentForm::TParentForm(QWidget *parent)
    : QWidget(parent)
    , m_contentPanel(new QWidget(this))
    , m_toolBar(new QToolBar(m_contentPanel))
{
    m_contentPanel->setObjectName(QStringLiteral("ContentPanel"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    // Flat, with only its bottom edge drawn; its pictures come from the shared list of the older
    // windows.
    m_toolBar->setMovable(false);
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar#ToolBar1 { border: none; border-bottom: 1px solid palette(mid); }"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (const TGR *gr = GR())
        m_toolBar->setIconSize(gr->Images().Size());
    auto *layout = new QVBoxLayout(m_contentPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
}

TParentForm::~TParentForm() = default;

} // namespace tolmar
