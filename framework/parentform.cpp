#include "parentform.h"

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
    auto *layout = new QVBoxLayout(m_contentPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
}

TParentForm::~TParentForm() = default;

} // namespace tolmar
