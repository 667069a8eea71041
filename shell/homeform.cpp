#include "homeform.h"

#include "globals.h"

#include <QDate>
#include <QLabel>
#include <QLayout>

namespace tolmar {

THomForm::THomForm(QWidget *parent) : TParentForm(parent), m_text(new QLabel(ContentPanel()))
{
    setObjectName(QStringLiteral("HomForm"));
    SetCaption(QStringLiteral("Início"));
    m_text->setObjectName(QStringLiteral("HomeText"));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setMargin(16);
    ContentPanel()->layout()->addWidget(m_text);
}

void THomForm::Render()
{
    m_text->setText(Globals().CompanyName + QLatin1Char('\n') + QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
}

QString THomForm::Text() const
{
    return m_text->text();
}

} // namespace tolmar
