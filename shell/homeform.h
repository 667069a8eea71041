#pragma once

#include "parentform.h"

class QLabel;

namespace tolmar {

// The home page ("HOM"): for now the open company's name and today's date. Render fills it in; the
// main window renders it once it is hosted.
class THomForm : public TParentForm
{
    Q_OBJECT
public:
    explicit THomForm(QWidget *parent = nullptr);

    Q_INVOKABLE void Render();
    QString Text() const;

private:
    QLabel *m_text = nullptr;
};

} // namespace tolmar
