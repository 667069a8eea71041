#pragma once

#include "facreportoutput.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace tolmar {

class TD;
class TFAC;
class TKTConfig;

// "Imprimir documento": which copies of the current document to print (Original, Segunda Via, a
// number of duplicates) and, for measured products, in centimetres or metres. The choices are
// kept in the program's store; every copy is its own print job. "Destino" chooses the printer, or
// a PDF file, which is all there is on a computer without printers.
class TPrintDocForm : public QDialog
{
    Q_OBJECT
public:
    // The store is the program's "TOLMAR" store unless another is given.
    TPrintDocForm(TD &td, TFAC &fac, const QString &deliveryNotes, QWidget *parent = nullptr,
                  TKTConfig *store = nullptr);
    ~TPrintDocForm() override;

    // Where the copies go when a printer is the destination: the chosen printer unless replaced.
    PrintSink printSink;

    QCheckBox *OriginalBox() const { return m_original; }
    QCheckBox *SecondCopyBox() const { return m_secondCopy; }
    QSpinBox *DuplicatesBox() const { return m_duplicates; }
    QComboBox *MeasuresBox() const { return m_measures; }
    QComboBox *DestinationBox() const { return m_destination; }
    QLabel *NoPrinterLabel() const { return m_noPrinter; }
    // The destinations offered: these printers (the default one first), then "Ficheiro PDF", which
    // is chosen when there is no printer. The constructor offers the printers installed.
    void SetPrinters(const QStringList &names, const QString &defaultName);
    bool PdfChosen() const;

    // "&Imprimir": prints and closes, or stays open when nothing was chosen.
    void PrintChosen();

    // A copy on the default printer.
    static void PrintOnDefaultPrinter(rpt::Report &report);
    // A copy on the named printer.
    static void PrintOnPrinter(rpt::Report &report, const QString &printerName);
    // The file of the n-th copy (from 1) when the copies go to the PDF file chosen: the first is
    // that file, the next ones carry their number ("FT 1.pdf", "FT 1 (2).pdf").
    static QString PdfCopyPath(const QString &chosen, int copy);

private:
    TD &m_td;
    TFAC &m_fac;
    QString m_deliveryNotes;
    TKTConfig &m_store;
    QCheckBox *m_original;
    QCheckBox *m_secondCopy;
    QSpinBox *m_duplicates;
    QComboBox *m_measures;
    QComboBox *m_destination;
    QLabel *m_noPrinter;
};

} // namespace tolmar
