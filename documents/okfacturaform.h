#pragma once

#include "okfactura.h"

#include <QDialog>

class QPushButton;
class QTextBrowser;

namespace tolmar {

class TD;

// "Confirme": the summary of the document about to be posted, with "Sim" and "Não". Its result
// is the tag: 1 after "Sim", 0 otherwise.
class TOKFacturaForm : public QDialog
{
    Q_OBJECT
public:
    // The summary is of the document the cursor holds; the cursor outlives the form.
    TOKFacturaForm(TD &td, const TDataSet &doc, QWidget *parent = nullptr);

    void SetMode(const QString &mode) { m_mode = mode; }
    void SetNumber(int number) { m_number = number; }
    void SetCashVat(bool cashVat) { m_cashVat = cashVat; }
    int Tag() const { return m_tag; }

    // Loads the summary of the document into the viewer; raises for a mode other than
    // "lancar". Done before the window shows, so the error reaches the caller.
    void LoadSummary();
    // LoadSummary, then shows the window modally; answers the tag.
    int Execute();

    QTextBrowser *ht = nullptr;
    QPushButton *Button1 = nullptr; // "Sim"
    QPushButton *Button2 = nullptr; // "Não"

private:
    TD &m_td;
    const TDataSet &m_doc;
    QString m_mode;
    int m_number = 0;
    bool m_cashVat = false;
    int m_tag = 0;
};

} // namespace tolmar
