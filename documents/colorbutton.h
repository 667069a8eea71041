#pragma once

#include <QColor>
#include <QToolButton>

#include <functional>

namespace tolmar {

// A button with an active colour: a click applies it, its menu offers a few plain colours and
// "Mais cores", which asks for any colour.
class ColorButton : public QToolButton
{
    Q_OBJECT
public:
    explicit ColorButton(QWidget *parent = nullptr);

    QColor ActiveColor() const { return m_color; }
    // Shows the colour without announcing it.
    void SetActiveColor(const QColor &color);

    // How "Mais cores" asks for a colour (the colour dialog by default); an invalid answer
    // changes nothing. Tests replace it.
    std::function<QColor(const QColor &current, QWidget *parent)> chooseColor;

signals:
    // The user chose the colour (from the menu, "Mais cores" or a click on the button).
    void ColorChosen(const QColor &color);

private:
    void Choose(const QColor &color);
    void MoreColors();

    QColor m_color;
};

} // namespace tolmar
