#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tolmar {

class TD;

// Gives TD's current unposted document another client after the warning's confirmation: the
// entity, its origin ("nac", "com", "exp"), the suffix of that origin and the entity's currency;
// the header is saved. Amounts, exchange rate, VAT defaults and the template's series stay as they
// are (the warning says so). True when the change was confirmed and saved.
bool ChangeDocumentClient(TD &td, int newEntity);

// "Alteração de Cliente em Documento": the current client, every entity in number order with a
// search by number, "Gravar" (enabled only for another entity) and "Cancelar".
class TFACChangeEnt : public QDialog
{
    Q_OBJECT
public:
    explicit TFACChangeEnt(TD &td, QWidget *parent = nullptr);
    ~TFACChangeEnt() override;

    QLineEdit *SearchBox() const { return m_search; }
    QPushButton *SaveButton() const { return m_save; }
    QTableView *Grid() const { return m_grid; }
    int SelectedEntity() const;
    // Moves to the first entity whose number is at least the typed one.
    void SearchNumber(const QString &text);
    // "Gravar".
    void SaveClicked();
    bool Changed() const { return m_changed; }

private:
    void UpdateSave();

    TD &m_td;
    int m_current = 0;
    bool m_changed = false;
    QList<int> m_numbers;
    QLabel *m_currentLabel = nullptr;
    QLineEdit *m_search = nullptr;
    QTableView *m_grid = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace tolmar
