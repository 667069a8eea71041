#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace tolmar {

class CompanySession;
class TD;
class TDetailGrid;
class TFAC;
class TSqlTable;

// The windows over the company's reference tables. Each binds grids to TD's (or the invoicing
// module's) open tables: a cell typed into is stored when the user leaves it, through the table's
// own rules; the windows add only their few rules.

// "Tabela de Moedas": the currencies (only the date is edited) and a converter. Administrators only.
class TMOEForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMOEForm(TD &td, QWidget *parent = nullptr);
    QLineEdit *AmountEdit() const { return m_amount; }
    QComboBox *FromList() const { return m_from; }
    QComboBox *ToList() const { return m_to; }
    QLabel *ResultLabel() const { return m_result; }
    void Recalculate();

private:
    TD &m_td;
    QLineEdit *m_amount;
    QComboBox *m_from;
    QComboBox *m_to;
    QLabel *m_result;
};

// "IVA": the VAT codes and, for the chosen one, its rates by date.
class TIVAForm : public QDialog
{
    Q_OBJECT
public:
    explicit TIVAForm(TD &td, QWidget *parent = nullptr);
    TDetailGrid *RatesGrid() const { return m_rates; }

private:
    TDetailGrid *m_rates;
};

// "Isenções (IVA)": the exemption reasons with the tax authority's code.
class TIVAISEForm : public QDialog
{
    Q_OBJECT
public:
    explicit TIVAISEForm(TD &td, QWidget *parent = nullptr);
    ~TIVAISEForm() override;
    TDetailGrid *Grid() const { return m_grid; }
    // "Novo": a row numbered after the last one.
    void NewClick();
    // "Sair": a pending edit is dropped.
    void ExitClick();

private:
    TSqlTable &m_table;
    TDetailGrid *m_grid;
};

// "Regime de IVA de caixa": the company's adherence per year.
class TRICForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRICForm(TD &td, QWidget *parent = nullptr);
    TDetailGrid *Grid() const { return m_grid; }
    void OkClick();

private:
    TSqlTable &m_table;
    TDetailGrid *m_grid;
};

// "Tabelas de Facturação": payment conditions, banks, loading and unloading places, shipping.
class TTabelasForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTabelasForm(TFAC &fac, QWidget *parent = nullptr);
};

// "Paises": the country names.
class TPaisesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPaisesForm(TD &td, QWidget *parent = nullptr);
};

// "Tabela de Projectos Internos".
class TProjForm : public QDialog
{
    Q_OBJECT
public:
    explicit TProjForm(TD &td, QWidget *parent = nullptr);
};

// "Tipo de Factura": TD's current document template.
class TFacTemplForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFacTemplForm(TD &td, QWidget *parent = nullptr);
    QLineEdit *NameEdit() const { return m_name; }
    QTreeWidget *ColumnList() const { return m_columns; }
    QLineEdit *SeriesEdit() const { return m_series; }
    QCheckBox *SelectableBox() const { return m_selectable; }
    QPlainTextEdit *FooterEdit() const { return m_footer; }
    // "OK": the template is stored and the window closes.
    void OkClick();

private:
    TD &m_td;
    QLineEdit *m_name;
    QTreeWidget *m_columns;
    QLineEdit *m_series;
    QCheckBox *m_selectable;
    QPlainTextEdit *m_footer;
};

// The names the main window's menus open on the open company: the windows above, the ledger's
// maintenance windows (TRecalcSaldos, TDCCOCONVForm) and the spreadsheet exports.
QStringList CompanyWindowNames();
// Opens one of them modally on the session's company; nothing without a company.
void RunCompanyWindow(const QString &className, CompanySession *session, QWidget *parent = nullptr);

} // namespace tolmar
