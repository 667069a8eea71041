#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tolmar {

class TEControl;

// "Empresa": an administrator corrects a company's name and tax number; its type is shown only.
class TcompanyEditForm : public QDialog
{
    Q_OBJECT
public:
    // Throws "Empresa <id> não encontrada" for an id the control database lacks.
    TcompanyEditForm(TEControl &control, const QString &id, QWidget *parent = nullptr);

    QLineEdit *Nome() const { return m_nome; }
    QLineEdit *NIF() const { return m_nif; }
    QGroupBox *Tipo() const { return m_tipo; }
    QRadioButton *Comercial() const { return m_comercial; }
    QRadioButton *RORN() const { return m_rorn; }
    QPushButton *OK() const { return m_ok; }
    QPushButton *Cancelar() const { return m_cancelar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Confirm();

    TEControl &m_control;
    QString m_id;
    QLineEdit *m_nome = nullptr;
    QLineEdit *m_nif = nullptr;
    QGroupBox *m_tipo = nullptr;
    QRadioButton *m_comercial = nullptr;
    QRadioButton *m_rorn = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancelar = nullptr;
};

} // namespace tolmar
