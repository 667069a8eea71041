#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QString>

#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace tolmar {

class TD;
class TDataSetModel;
class TDataSource;
class TFieldBinding;
class TSqlQuery;

// The load (ship-from) or unload (ship-to) address of the current transport document: address,
// postal code and country, bound to the document editor's data source, with the buttons that fill
// it from the company or the client and from addresses used before.
class TshipAddress : public QGroupBox
{
    Q_OBJECT
public:
    // The longest address the document keeps.
    static constexpr int kMaxAddressLength = 60;

    explicit TshipAddress(TD &td, QWidget *parent = nullptr);
    ~TshipAddress() override;

    // True: the ship-to panel ("Local de Descarga", "Morada do Cliente"); false at creation.
    void SetShipTo(bool shipTo);
    bool ShipTo() const { return m_shipTo; }
    void SetDataSource(TDataSource *source);
    // Binds the three boxes to the fields of the panel's prefix ("shipFrom" or "shipTo").
    void BindFields();
    // False: the boxes are read-only and both buttons disabled.
    void SetEditable(bool editable);
    bool Editable() const { return m_editable; }

    QPlainTextEdit *AddressEdit() const { return m_address; }
    QLineEdit *ZipcodeEdit() const { return m_zipcode; }
    QComboBox *CountryBox() const { return m_country; }
    // "Sede" or "Morada do Cliente".
    QPushButton *FillButton() const { return m_fill; }
    QPushButton *SearchButton() const { return m_search; }

private:
    void FillClick();
    void SearchClick();
    void ShowEditable();
    void KeepAddressShort();

    TD &m_td;
    TDataSource *m_source = nullptr;
    bool m_shipTo = false;
    bool m_editable = true;
    QPlainTextEdit *m_address = nullptr;
    QLineEdit *m_zipcode = nullptr;
    QComboBox *m_country = nullptr;
    QPushButton *m_fill = nullptr;
    QPushButton *m_search = nullptr;
    QList<TFieldBinding *> m_bindings;
};

// "Moradas recentes": the addresses used on earlier posted transport documents, to choose one.
class TshipAddressSearch : public QDialog
{
    Q_OBJECT
public:
    explicit TshipAddressSearch(TD &td, QWidget *parent = nullptr);
    ~TshipAddressSearch() override;

    void SetShipTo(bool shipTo);

    bool Chosen() const { return m_chosen; }
    QString Address() const { return m_address; }
    QString Zipcode() const { return m_zipcode; }
    QString CountryCode() const { return m_country; }

    QTableView *Grid() const { return m_grid; }
    QPushButton *OkButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Search();
    void OkClick();

    TD &m_td;
    bool m_shipTo = false;
    bool m_chosen = false;
    QString m_address, m_zipcode, m_country;
    std::unique_ptr<TSqlQuery> m_query;
    TDataSetModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace tolmar
