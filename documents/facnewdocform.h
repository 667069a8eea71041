#pragma once

#include "facformlogic.h"
#include "tdservices.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace tolmar {

class SqlConnection;
class TKTConfig;

// The confirmation TD.CreateDocument shows before it creates a document: the question, the
// template or series ("Tipo/Série", only when a template is selectable) and the calculation method
// (only when the VAT-inclusive one is allowed). The method last confirmed is kept for the next.
class TFACNewDocForm : public QDialog, public TDNewDocChooser
{
    Q_OBJECT
public:
    // The templates are read from the company's connection; `store` keeps "fac\pvpselected" (may
    // be null).
    TFACNewDocForm(SqlConnection &db, TKTConfig *store, QWidget *parent = nullptr);

    QLabel *QuestionLabel() const { return m_question; }
    QComboBox *TipoSerie() const { return m_tipoSerie; }
    QComboBox *Metodo() const { return m_metodo; }
    QPushButton *Sim() const { return m_sim; }
    QPushButton *Nao() const { return m_nao; }

    // In: whether the calculation method is offered.
    bool PvpAllowed = false;
    // Out.
    bool Accepted = false;
    bool PvpChosen = false;
    bool TemplateChosen = false;
    int TemplateSerie = -1;

    // TDNewDocChooser
    void SetOfferPriceMethod(bool offer) override;
    void SetQuestion(const QString &text) override;
    bool Run() override;
    bool PriceWithVat() const override { return PvpChosen; }
    int Template() const override { return qMax(0, TemplateSerie); }

private:
    void SimClicked();

    TKTConfig *m_store;
    QList<NewDocChoice> m_choices;
    QLabel *m_question = nullptr;
    QWidget *m_tipoSerieRow = nullptr;
    QComboBox *m_tipoSerie = nullptr;
    QWidget *m_metodoRow = nullptr;
    QComboBox *m_metodo = nullptr;
    QPushButton *m_sim = nullptr;
    QPushButton *m_nao = nullptr;
};

// The company's templates as the dialog lists them, in number order.
QList<FacTemplateRow> ReadFacTemplates(SqlConnection &db);

} // namespace tolmar
