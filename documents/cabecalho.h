#pragma once

#include "cbcfile.h"
#include "ktconfig.h"

#include <QDialog>
#include <QLabel>
#include <QString>

#include <functional>
#include <vector>

class QFontComboBox;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;

namespace tolmar {

class ColorButton;
class ResizeHandleFrame;
class TEmpresa;

namespace rpt {
class Band;
class Report;
} // namespace rpt

// One free text on the designer's stage: transparent, word-wrapped, of a fixed size, selected by a
// click. It keeps the text's stored values (the colour as stored, the font name verbatim) so that
// a design saved unchanged reads back the same.
class HeaderTextLabel : public QLabel
{
    Q_OBJECT
public:
    HeaderTextLabel(const HeaderText &text, QWidget *parent);

    // The stored values, with the position and size the label has now.
    HeaderText Text() const;
    void SetText(const HeaderText &text);

signals:
    void Clicked(HeaderTextLabel *label);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void Show();

    HeaderText m_text;
};

// "Editar cabeçalho": the designer of the company's page header (the logo and free texts placed
// over it), kept in the file config.cbc of the company folder. Created without being shown it is
// also the loader and renderer that the printed documents and statements use.
class TCabecalhoForm : public QDialog
{
    Q_OBJECT
public:
    // The logo area of the stage, in designer units (report units).
    static constexpr int kAreaWidth = 321;
    static constexpr int kAreaHeight = 245;

    explicit TCabecalhoForm(TEmpresa &company, QWidget *parent = nullptr);
    ~TCabecalhoForm() override;

    // Loads the file into the store and creates the texts on the stage; a missing file leaves an
    // empty design.
    void LoadFromFile(const QString &path);
    // Writes every text of the stage into the store (not to disk).
    void SaveToConfig();
    // Puts the logo and the stored texts as items on the band; without a header file, the
    // company's name, address and tax number in place of the texts.
    void RenderHeader(rpt::Band &band, rpt::Report &report);

    TKTConfig &Store() { return m_store; }

    // The texts on the stage, in stage order, and the one the handles are on (null when none).
    const std::vector<HeaderTextLabel *> &Texts() const { return m_labels; }
    HeaderTextLabel *SelectedText() const;

    // Shows the test report ("Testar"); the print preview by default. Tests replace it.
    std::function<void(rpt::Report &report)> preview;

    // The logo's height when drawn 321 wide; 0 without a logo.
    static int LogoHeight(const QImage &logo);

private:
    void BuildWindow();
    QWidget *BuildPropertyPanel();
    HeaderTextLabel *AddText(const HeaderText &text);
    void Select(HeaderTextLabel *label);
    void Deselect();
    // Applies the panel's values to the selected text.
    void ApplyPanel();
    // SaveToConfig and the file written; false (and the error shown) when it could not be.
    bool WriteDesign();

    // Commands.
    void Gravar();
    void Fechar();
    void Testar();
    void NovoTexto();
    void Apagar();

    TEmpresa &m_company;
    TKTConfig m_store;
    QString m_path;
    bool m_designed = false; // a header file was loaded or written: the company designed its header

    QWidget *m_area = nullptr;
    ResizeHandleFrame *m_handles = nullptr;
    std::vector<HeaderTextLabel *> m_labels;
    QWidget *m_panel = nullptr;
    QFontComboBox *m_font = nullptr;
    QSpinBox *m_size = nullptr;
    QToolButton *m_bold = nullptr;
    QToolButton *m_align[3] = {};
    ColorButton *m_color = nullptr;
    QPlainTextEdit *m_textBox = nullptr;
    bool m_fillingPanel = false;
    QString m_shownFamily; // what the font box showed for the selected text's stored family
};

// The main window's "Cabeçalhos de impressão...": the designer on the company's config.cbc, modal.
void ShowHeaderDesigner(TEmpresa &company, QWidget *parent = nullptr);

} // namespace tolmar
