#pragma once

#include "currency.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QDateEdit;
class QDoubleSpinBox;

namespace tolmar {

class TD;

// The payment dialog: method, date and amount of one payment line of a document. It writes
// nothing; the document editor stores the values when Accepted() is true after the modal run.
class TFACPAYForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFACPAYForm(TD &td, QWidget *parent = nullptr);

    // Selects the method of that code; none when the code is not in the list.
    void SetMethod(const QString &code);
    // The code of the selected method; empty when none.
    QString GetMethod() const;
    void SetAmount(Currency amount);
    Currency GetAmount() const;
    void SetDate(const QDate &date);
    QDate GetDate() const;

    bool Accepted() const { return m_accepted; }

    // The clock "now" is read from; the main data module's by default.
    std::function<QDateTime()> Now;

    // The buttons' work (also reachable by tests).
    void OkClicked();
    void CancelClicked();

private:
    QStringList m_codes; // parallel to the radio buttons' ids
    QButtonGroup *m_methods = nullptr;
    QDateEdit *m_date = nullptr;
    QDoubleSpinBox *m_amount = nullptr;
    bool m_accepted = false;
};

} // namespace tolmar
