/*
 * Lets the user choose a processing result, imports it and shows the report beside the XML
 * received. Execute calls OpenResultFile first and shows the dialog only if that returns true.
 * ResultXmlOf supplies the XML path, which feeds both the XML page and a TMOGResultImport, whose
 * memo lines fill the results page.
 */
#include "mogresultform.h"

#include "ktdialogs.h"
#include "ktexception.h"
#include "mogresult.h"
#include "saftwsresponse.h"
#include "saftxmlhighlighter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tolmar {

TMOGResultForm::TMOGResultForm(TD &td, QWidget *parent) : QDialog(parent), m_td(td)
{
    setWindowTitle(QStringLiteral("Importar Resultado de Processamento"));
    auto *layout = new QVBoxLayout(this);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Ficheiro"), this));
    m_labeledEdit1 = new QLineEdit(this);
    m_labeledEdit1->setReadOnly(true);
    fileRow->addWidget(m_labeledEdit1, 1);
    layout->addLayout(fileRow);
    m_pages = new QTabWidget(this);
    m_memo1 = new QPlainTextEdit(m_pages);
    m_memo1->setReadOnly(true);
    m_xml = new QPlainTextEdit(m_pages);
    m_xml->setReadOnly(true);
    m_xml->setLineWrapMode(QPlainTextEdit::NoWrap);
    new SaftXmlHighlighter(m_xml->document());
    m_pages->addTab(m_memo1, QStringLiteral("Resultados"));
    m_pages->addTab(m_xml, QStringLiteral("XML Recebido"));
    layout->addWidget(m_pages, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_button1 = new QPushButton(QStringLiteral("Sair"), this);
    buttons->addWidget(m_button1);
    layout->addLayout(buttons);
    resize(640, 480);
    connect(m_button1, &QPushButton::clicked, this, &QDialog::accept);
}

TMOGResultForm::~TMOGResultForm() = default;

bool TMOGResultForm::OpenResultFile()
{
    const QString fileName =
        KTOpenFileDialog(QStringLiteral("Abrir resultado de processamento"), QString(),
                         QStringLiteral("Resultado de Processamento ZIP|*.zip|Resultado em formato XML|*.xml"), QString());
    if (fileName.isEmpty())
        return false;
    // Resolved before any widget is touched, so a refused file leaves the form's contents as they
    // were. The edit then shows the chosen name, even when the XML read is one extracted from a
    // ZIP.
    const QString xml = ResultXmlOf(fileName);
    m_labeledEdit1->setText(fileName);
    m_xml->setPlainText(ReadOutsideText(xml));
    m_memo1->clear();
    TMOGResultImport import(m_td, this);
    try {
        import.ImportResult(xml);
    } catch (...) {
        // Codes stored before the failure stay stored, so the lines gathered so far are put on the
        // page before the exception goes on to the caller.
        m_memo1->setPlainText(import.MemoLines().join(QLatin1Char('\n')));
        throw;
    }
    m_memo1->setPlainText(import.MemoLines().join(QLatin1Char('\n')));
    return true;
}

void TMOGResultForm::Execute()
{
    if (OpenResultFile())
        exec();
}

} // namespace tolmar
