#pragma once

#include "facreportoutput.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace tolmar {

class TD;
class TFAC;
class TKTConfig;

// "Imprimir documento": which copies of the current document to print (Original, Segunda Via, a
// number of duplicates) and, for measured products, in centimetres or metres. The choices are
// kept in the program's store; every copy is its own print job.
class TPrintDocForm : public QDialog
{
    Q_OBJECT
public:
    // The store is the program's "TOLMAR" store unless another is given.
    TPrintDocForm(TD &td, TFAC &fac, const QString &deliveryNotes, QWidget *parent = nullptr,
                  TKTConfig *store = nullptr);
    ~TPrintDocForm() override;

    // Where the copies go; the default printer unless replaced.
    PrintSink printSink;

    QCheckBox *OriginalBox() const { return m_original; }
    QCheckBox *SecondCopyBox() const { return m_secondCopy; }
    QSpinBox *DuplicatesBox() const { return m_duplicates; }
    QComboBox *MeasuresBox() const { return m_measures; }

    // "&Imprimir": prints and closes, or stays open when nothing was chosen.
    void PrintChosen();

    // A copy on the default printer.
    static void PrintOnDefaultPrinter(rpt::Report &report);

private:
    TD &m_td;
    TFAC &m_fac;
    QString m_deliveryNotes;
    TKTConfig &m_store;
    QCheckBox *m_original;
    QCheckBox *m_secondCopy;
    QSpinBox *m_duplicates;
    QComboBox *m_measures;
};

} // namespace tolmar
