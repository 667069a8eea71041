#pragma once

#include "saftbuilder.h"

#include <QDialog>
#include <QList>

class QLabel;
class QListWidget;
class QPushButton;

namespace tolmar {

class TD;

// "Criar SAF-T com múltiplos documentos de transporte": the posted transport documents still
// without the authority's code, to tick and write into one audit file for the authority's portal.
class TMOGMultiSaftForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMOGMultiSaftForm(TD &td, QWidget *parent = nullptr, SaftBuildServices services = {});
    ~TMOGMultiSaftForm() override;

    void FormShow();    // fills the list
    void Button2Click(); // "Criar SAF-T"
    void Button3Click(); // "Marcar todos"
    void Button4Click(); // "Desmarcar todos"

    QListWidget *CL() const { return m_cl; }
    QLabel *Label1() const { return m_label1; }
    QPushButton *Button1() const { return m_button1; }
    QPushButton *Button2() const { return m_button2; }
    QPushButton *Button3() const { return m_button3; }
    QPushButton *Button4() const { return m_button4; }
    const QList<qint64> &Keys() const { return m_keys; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetAllChecked(bool checked);

    TD &m_td;
    SaftBuildServices m_services;
    QList<qint64> m_keys; // FAC.Serie of each item of CL
    QLabel *m_label1 = nullptr;
    QListWidget *m_cl = nullptr;
    QPushButton *m_button1 = nullptr;
    QPushButton *m_button2 = nullptr;
    QPushButton *m_button3 = nullptr;
    QPushButton *m_button4 = nullptr;
};

} // namespace tolmar
