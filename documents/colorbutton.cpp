/*
 * Offers a colour on a tool button: the icon shows the active colour, a click announces it again
 * and the drop-down menu picks another. Menu swatches and the dialog both end in Choose, which
 * stores the colour before it emits ColorChosen, so a receiver that asks for ActiveColor gets the
 * new one.
 */
#include "colorbutton.h"

#include "prompter.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace tolmar {

namespace {

QIcon Swatch(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    QPainter p(&pixmap);
    p.setPen(Qt::gray);
    // A one-pixel pen draws one pixel beyond the given size, so 15 puts the border on the last
    // column and row of the 16-pixel pixmap.
    p.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

} // namespace

ColorButton::ColorButton(QWidget *parent) : QToolButton(parent)
{
    chooseColor = [](const QColor &current, QWidget *owner) { return QColorDialog::getColor(current, owner); };
    setPopupMode(QToolButton::MenuButtonPopup);
    auto *menu = new QMenu(this);
    const QColor plain[] = {Qt::black, Qt::darkGray, Qt::gray,      Qt::white,    Qt::darkRed,  Qt::red,
                            Qt::darkYellow, Qt::yellow, Qt::darkGreen, Qt::green, Qt::darkCyan, Qt::cyan,
                            Qt::darkBlue, Qt::blue,  Qt::darkMagenta, Qt::magenta};
    for (const QColor &color : plain) {
        QAction *action = menu->addAction(Swatch(color), color.name());
        // The colour is captured by value, since the array is gone once the constructor returns.
        connect(action, &QAction::triggered, this, [this, color] { Choose(color); });
    }
    menu->addSeparator();
    QAction *more = menu->addAction(QStringLiteral("Mais cores"));
    more->setObjectName(QStringLiteral("maisCores"));
    connect(more, &QAction::triggered, this, &ColorButton::MoreColors);
    setMenu(menu);
    connect(this, &QToolButton::clicked, this, [this] { emit ColorChosen(m_color); });
    SetActiveColor(Qt::black);
}

void ColorButton::SetActiveColor(const QColor &color)
{
    m_color = color;
    setIcon(Swatch(color));
}

void ColorButton::Choose(const QColor &color)
{
    SetActiveColor(color);
    emit ColorChosen(color);
}

void ColorButton::MoreColors()
{
    try {
        const QColor chosen = chooseColor(m_color, window());
        if (chosen.isValid())
            Choose(chosen);
    } catch (const std::exception &e) {
        // An exception must not leave the slot and unwind through Qt's event loop, so it ends
        // here.
        HandleApplicationError(e);
    }
}

} // namespace tolmar
