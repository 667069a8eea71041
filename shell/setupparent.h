#pragma once

#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QLabel>

#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace tolmar {

class TKTConfig;

// How a bound control keeps its setting.
enum class SetupKind
{
    Check, // a check box: "T" or "F" (a missing key reads as false)
    Font,  // a font panel: the five-part font text
    Edit,  // a line edit: its text
    Memo,  // a memo: its lines as one comma text
    Radio, // a radio group: the index of the chosen item
};

// A control of a setup page and the company setting it edits.
struct SetupBinding
{
    QWidget *control = nullptr;
    QString key;
    SetupKind kind = SetupKind::Edit;
};

// A panel that shows a font in its colour; a click asks for another font.
class SetupFontPanel : public QLabel
{
    Q_OBJECT
public:
    explicit SetupFontPanel(const QString &text, QWidget *parent = nullptr);

    // The colour as the settings keep it (0x00BBGGRR).
    int32_t Colour() const { return m_colour; }
    void SetFontAndColour(const QFont &font, int32_t colour);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int32_t m_colour = 0;
};

// A titled group of exclusive choices, chosen by index; -1 when none. A stored index it has no
// item for is kept as it is, so a group without items writes back what it read.
class SetupRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    SetupRadioGroup(const QString &title, const QStringList &items, QWidget *parent = nullptr);

    int ItemIndex() const { return m_index; }
    void SetItemIndex(int index);
    QAbstractButton *Item(int index) const;

signals:
    // The user chose an item.
    void Clicked(int index);

private:
    QButtonGroup *m_buttons;
    int m_index = -1;
};

// The base of the settings windows: pages of controls, each bound to a company setting by a row
// of the binding table, "&Ok" (the controls written back and the settings file saved) and
// "&Cancelar" (nothing written). A derived window places its controls, binds them, and then calls
// LoadControls once.
class TSetupParent : public QDialog
{
    Q_OBJECT
public:
    // `saveFile` writes the settings to their file (the company's SaveCompanyConfig).
    TSetupParent(TKTConfig &settings, std::function<void()> saveFile, QWidget *parent = nullptr);
    ~TSetupParent() override;

    // Fills the bound controls from the settings.
    virtual void LoadControls();
    // Writes the bound controls into the settings in memory.
    virtual void SaveControls();

    void Bind(QWidget *control, const QString &key, SetupKind kind);
    const std::vector<SetupBinding> &Bindings() const { return m_bindings; }
    // The control bound to a key; null when none is.
    QWidget *ControlFor(const QString &key) const;

    QTabWidget *Pages() const { return m_pages; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }
    TKTConfig &Settings() const { return m_settings; }

    // "&Ok": the controls written back, the file saved, the window closed.
    void OkClick();

    // How a font panel asks for a font (the font dialog by default); false leaves it unchanged.
    std::function<bool(QFont &font, QWidget *parent)> chooseFont;

protected:
    // A new page of the page control, with a vertical layout for its controls.
    QVBoxLayout *AddPage(const QString &caption, const QString &objectName);
    // Runs a button's handler: an error is shown and the window stays open.
    void Guarded(const std::function<void()> &handler);

private:
    void ChooseFont(SetupFontPanel *panel);

    TKTConfig &m_settings;
    std::function<void()> m_saveFile;
    std::vector<SetupBinding> m_bindings;
    QTabWidget *m_pages;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

} // namespace tolmar
