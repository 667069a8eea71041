#include "mogresultform.h"

#include "ktdialogs.h"
#include "ktexception.h"
#include "mogresult.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSyntaxHighlighter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// Tags in one colour, attribute values in another: enough to read the authority's answer.
class XmlHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override
    {
        static const QRegularExpression tag(QStringLiteral("</?[^\\s>/]+|/?>"));
        static const QRegularExpression value(QStringLiteral("\"[^\"]*\""));
        QTextCharFormat tagFormat;
        tagFormat.setForeground(Qt::darkBlue);
        QTextCharFormat valueFormat;
        valueFormat.setForeground(Qt::darkRed);
        for (auto it = tag.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), tagFormat);
        }
        for (auto it = value.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), valueFormat);
        }
    }
};

// A file from outside: UTF-8 when it is valid UTF-8, else Windows-1252.
QString ReadText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252");
    return cp1252(bytes);
}

} // namespace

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
    new XmlHighlighter(m_xml->document());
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
    const QString xml = ResultXmlOf(fileName);
    m_labeledEdit1->setText(fileName);
    m_xml->setPlainText(ReadText(xml));
    m_memo1->clear();
    TMOGResultImport import(m_td, this);
    try {
        import.ImportResult(xml);
    } catch (...) {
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
