#pragma once

#include "currency.h"
#include "ktexception.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

namespace tolmar {

// A command of the document editor refused as the document stands: the message says why.
TOLMAR_DECLARE_EXCEPTION(EFACEditError, EKTRefusal)

// Whether a document type code is one of the list.
bool DocTypeIsOneOf(const QString &type, std::initializer_list<const char *> types);

// What the document editor shows and lets the user change, decided from the document type, its
// state and the user. `enabled` flags are in force together with the posted lock.
struct EditorUiRules
{
    // header and "Parâmetros"
    bool dataEnabled = true;
    bool diasEnabled = false;
    bool pagamentoBancoEnabled = false;   // "Pagamento", "Banco"
    bool placesEnabled = false;           // load/unload places, "Embarque", weights
    bool guiaRemEnabled = false;
    bool otherParamsEnabled = true;       // "Rodapé", "Assinaturas", "Tipo", diastxt, diashide, hr_carga, transporte
    bool placeCombosVisible = true;       // the "Local de Carga/Descarga" combo boxes
    bool reasonCreditVisible = false;
    // tabs
    bool transportTabVisible = false;
    bool transportEditable = false;       // address panels and "Matrícula / Veículo"
    bool transportTimesEnabled = false;   // start and end of transport
    bool paymentsTabVisible = false;
    bool paymentsToolbarVisible = false;
    bool historyTabVisible = false;
    // lines tab
    bool lineToolbarVisible = true;
    bool introduzirEnabled = true;
    bool introduzirFacturaEnabled = false;
    bool copyLinesEnabled = false;
    bool afStocksVisible = false;
    bool afStocksEnabled = false;
    // totals tab
    bool discountPanelVisible = true;
    bool descontoPercEnabled = true;
    bool descontoEnabled = true;
    bool vatEnabled = true;               // rate, VAT type, exemption
    bool encfinEnabled = true;            // encfinperc, encfin, Cambio
    bool ispagaVisible = false;           // "Outras opções"
    bool rcIgnoradoVisible = false;
    QString subtotalCaption = QStringLiteral("SubTotal");
    // commands
    bool postEnabled = false;             // "Lançar"

    friend bool operator==(const EditorUiRules &, const EditorUiRules &) = default;
};

// The per-type table, the posted lock and the user's rights together. The VAT amount itself is
// always computed and never edited, so it has no flag.
EditorUiRules computeUiRules(const QString &type, bool isAdmin, bool posted, bool pvp, bool hasAtCode);

// --- header totals ----------------------------------------------------------------------------
struct HeaderIn
{
    double descontoPerc = 0;
    Currency desconto;        // the fixed discount, used when the percentage is 0
    double encfinPerc = 0;
    Currency encfin;          // the fixed charge, used when the percentage is 0
    double ivaPerc = 0;
    QString tipoIva;
    bool pvp = false;
};

struct HeaderTotals
{
    Currency parcial;
    Currency desconto;
    Currency incidencia;
    Currency encfin;
    double ivaPerc = 0;
    Currency iva;
    Currency total;
    bool clearExemption = false;  // any VAT type but "ISE" has no exemption reason

    friend bool operator==(const HeaderTotals &, const HeaderTotals &) = default;
};

// Rounds an amount to the document currency's cents.
using CurrencyRounder = std::function<Currency(Currency)>;

// The header totals from its values and the values of its lines. A VAT-inclusive (PVP) document
// works back from the lines' sum; its discount and financial charges are not applied.
HeaderTotals recalcTotals(const HeaderIn &in, const QList<Currency> &lineValues, const CurrencyRounder &round);

// The VAT on a taxable base at a rate in percent, rounded as a document's total rounds it. What a
// receipt or credit note takes off the documents it names is valued the same way.
Currency vatOn(Currency base, double ivaPerc, const CurrencyRounder &round);

// The first check a header fails, or empty when it may be saved.
QString validateHeader(Currency total, double descontoPerc, double ivaPerc, Currency iva);

// The load time offered for a document and the question that offers it.
QString loadDateTimeText(const QDateTime &now);
QString loadDateTimeQuestion(const QDateTime &now);

// --- lines ------------------------------------------------------------------------------------
struct LineColumn
{
    int number = 0;   // 1..10 in the print grid
    QString name;
};
// The catalogue of line columns, "1=Ref" ... "10=Valor".
const QStringList &lineColumnCatalogue();
// The columns the lines list shows for a company profile and a document type.
QList<LineColumn> buildLineColumns(const QString &profile, const QString &type);
// Where the width of a section of a type's lines list is kept in the program store.
QString lineColumnWidthKey(const QString &type, int section);

// An unpaid document picked to be settled by a line of a receipt or a credit/debit note.
struct PickedDocument
{
    QString tipo;
    QString numero;
    QString sufixo;
    QDate data;
    Currency saldo;
    double ivaPerc = 0;
};
struct SettledLine
{
    QString descricao;
    Currency valor;
};
// The description and value of the line that settles `picked` on a document of `docType`: a
// receipt takes the balance, a credit or debit note the balance without VAT.
SettledLine settleLineFor(const PickedDocument &picked, const QString &docType);

// The amount proposed for a new payment: what the payments do not cover yet, never below 0.
Currency proposedPayment(Currency total, Currency paid);

// The question before replacing a text in every line, and the message after.
QString replaceQuestion(const QString &find, const QString &replace);
QString replaceDoneMessage(int count);

} // namespace tolmar
