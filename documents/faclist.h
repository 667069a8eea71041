#pragma once

#include "facreportoutput.h"
#include "faclistlogic.h"

#include <QDialog>

class QDateEdit;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tolmar {

class TD;

// "Listagem de Facturação": which posted documents the printed document list shows (types,
// period, cancelled or not, one entity or all) and whether it goes to the printer or to the
// preview. The totals' currency is kept as a choice but stays hidden on euros.
class TFACList : public QDialog
{
    Q_OBJECT
public:
    explicit TFACList(TD &td, QWidget *parent = nullptr);
    ~TFACList() override;

    // Where the listing goes: the default printer, and the preview; tests print into files.
    PrintSink printSink;
    PrintSink previewSink;

    // Shows the "Entidade" group with "Só" ticked, captioned with the entity's caption.
    void SetEntity(int entity, const QString &caption);

    QListWidget *Tipos() const { return m_tipos; }
    QRadioButton *Hoje() const { return m_hoje; }
    QRadioButton *NoDia() const { return m_noDia; }
    QRadioButton *Entre() const { return m_entre; }
    QDateEdit *Dia() const { return m_dia; }
    QDateEdit *De() const { return m_de; }
    QDateEdit *Ate() const { return m_ate; }
    QRadioButton *ExcluiAnulados() const { return m_excluiAnulados; }
    QRadioButton *SoAnulados() const { return m_soAnulados; }
    QGroupBox *TotaisEm() const { return m_totaisEm; }
    QRadioButton *Escudos() const { return m_escudos; }
    QRadioButton *Euros() const { return m_euros; }
    QGroupBox *EntidadeGroup() const { return m_entidadeGroup; }
    QRadioButton *Todas() const { return m_todas; }
    QRadioButton *So() const { return m_so; }
    QPushButton *Imprimir() const { return m_imprimir; }
    QPushButton *Visualizar() const { return m_visualizar; }
    QPushButton *Fechar() const { return m_fechar; }

    // The choices as they stand.
    FacListOptions Options() const;
    // Prepares the listing's query; false, with "Não há nada para imprimir.", when no type is
    // ticked or no document matches.
    bool BuildQuery();
    const FacListQuery &Query() const { return m_query; }

    // "Imprimir" and the preview button.
    void ImprimirExecute();
    void VisualizarExecute();

private:
    void Output(const PrintSink &sink);
    void UpdateDateBoxes();

    TD &m_td;
    int m_entity = 0;
    FacListQuery m_query;
    QListWidget *m_tipos;
    QRadioButton *m_hoje;
    QRadioButton *m_noDia;
    QRadioButton *m_entre;
    QDateEdit *m_dia;
    QDateEdit *m_de;
    QDateEdit *m_ate;
    QRadioButton *m_excluiAnulados;
    QRadioButton *m_soAnulados;
    QGroupBox *m_totaisEm;
    QRadioButton *m_escudos;
    QRadioButton *m_euros;
    QGroupBox *m_entidadeGroup;
    QRadioButton *m_todas;
    QRadioButton *m_so;
    QPushButton *m_imprimir;
    QPushButton *m_visualizar;
    QPushButton *m_fechar;
};

// The listing's dialog over the open company's data, modal, for one entity when given; nothing
// while no company is open.
void RunFACList(QWidget *parent = nullptr, int entity = 0, const QString &caption = QString());

// The preview of a report, over the active window.
void PreviewReport(rpt::Report &report);

} // namespace tolmar
