#pragma once

#include "facvalid.h"

#include <QDialog>

namespace tolmar {

class TD;

// "Aguarde" while a document is validated for posting or cancelling. Once shown it posts itself
// a message and runs the checks on receipt, then closes; the error flag stays set unless the
// checks completed.
class TFACValidForm : public QDialog
{
    Q_OBJECT
public:
    // The private message the window posts itself when shown (the first private message).
    static constexpr int kValidateEvent = 1001; // QEvent::User + 1

    TFACValidForm(TD &td, const FacValidationDoc &doc, QWidget *parent = nullptr);

    // "lancar" or "anular"; any other mode raises.
    void SetMode(const QString &mode);
    QString Mode() const { return m_mode; }
    bool Error() const { return m_error; }

    // The checks of the mode on the form's document; raises on the first failure.
    void Validate();
    void RaiseIfRows(const QString &message, const QString &sql, const QVariantList &params = {});

protected:
    void showEvent(QShowEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    TD &m_td;
    FacValidationDoc m_doc;
    QString m_mode;
    bool m_error = true;
};

} // namespace tolmar
