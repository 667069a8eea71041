#pragma once

#include "ktflexform.h"

#include <QDialog>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

namespace tolmar {

class TKTConfig;

// A modal dialog around a flex form: an optional tip band at the top, the rows in a content
// panel, OK and "Cancelar". The rows load from and save to a settings object under a key prefix.
class TKTFlexDialogForm : public QDialog
{
    Q_OBJECT
public:
    using Validator = std::function<bool(TKTFlexForm &builder)>;

    static constexpr int kTipHeight = 73;
    static constexpr int kTipBorder = 10;
    static constexpr int kButtonPanelHeight = 41;

    TKTFlexDialogForm(const QString &caption, TKTConfig *settings, const QString &prefix, QWidget *parent = nullptr);
    ~TKTFlexDialogForm() override;

    TKTFlexForm &Builder() { return m_builder; }
    QWidget *ContentPanel() const { return m_content; }
    QFrame *TipBand() const { return m_tipBand; }
    QLabel *TipLabel() const { return m_tipLabel; }
    QPushButton *OKButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }
    // The key prefix as Execute uses it.
    const QString &Prefix() const { return m_prefix; }

    // The text word-wrapped in a white band at the top; an empty text hides the band.
    void SetTip(const QString &text);
    // Consulted by OK: false keeps the dialog open.
    void SetValidator(Validator validator) { m_validator = std::move(validator); }

    // Runs the dialog; true after OK. With useSettings the rows load from the settings under the
    // prefix before, and save after OK only.
    bool Execute(bool useSettings);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceParts();
    void OKClicked();

    TKTConfig *m_settings;
    QString m_prefix;
    QFrame *m_tipBand;
    QLabel *m_tipLabel;
    QWidget *m_content;
    QWidget *m_buttonPanel;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    TKTFlexForm m_builder;
    Validator m_validator;
};

std::unique_ptr<TKTFlexDialogForm> KTNewFlexDialog(const QString &caption, TKTConfig *settings, const QString &prefix,
                                                   QWidget *parent = nullptr);

} // namespace tolmar
