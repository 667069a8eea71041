/*
 * Lets the user write letters to an entity, find existing ones on disk and open them. The dialogs
 * hold only widgets and the numbers taken when they open; the file, Word and database work is done
 * by the letter functions they call. What they all share is the data module's docs table: each
 * action that may add rows refreshes it, so the grid bound to it shows them. Button clicks go
 * through RunGuarded. Both the creation and the scan run on the user interface thread, which is
 * why labels are repainted by hand while they work.
 */
#include "letterforms.h"

#include "detailgrid.h"
#include "empresa.h"
#include "ktfiles.h"
#include "parenteditrecord.h"
#include "prompter.h"
#include "sqltable.h"
#include "td.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tolmar {

namespace {

// Posted by showEvent and recognised by customEvent, so both must use this same value. Types from
// QEvent::User upwards are the ones Qt leaves to applications.
constexpr QEvent::Type kScanEvent = QEvent::Type(QEvent::User + 1);

// Gives 0 when the entity table is closed or empty, so the field is read only when there is a
// record. The dialog takes 0 as "no entity".
int CurrentEntity(TD &td)
{
    TSqlTable &ent = td.EntTable();
    return ent.Active() && !ent.IsEmpty() ? ent.FieldByName(QStringLiteral("Serie"))->AsInteger() : 0;
}

} // namespace

// The entity and the reference are fixed here, when the dialog opens, and do not follow later
// moves in the entity table. NextLetterRef raises when the entity has used up its numbers, and
// then the constructor fails and no dialog appears.
TNewWordDoc::TNewWordDoc(TD &td, QWidget *parent)
    : QDialog(parent), m_td(td), m_ref(new QLineEdit(this)), m_subject(new QLineEdit(this)),
      m_date(new QDateEdit(td.Now().date(), this)), m_entity(new QLineEdit(this)), m_templates(new QTreeWidget(this)),
      m_status(new QLabel(this)), m_create(new QPushButton(QStringLiteral("Criar"), this))
{
    setObjectName(QStringLiteral("NewWordDoc"));
    setWindowTitle(QStringLiteral("Novo Documento (MS Word)"));
    const QString folder = td.Company().Folder();
    m_entitySerie = CurrentEntity(td);
    m_ref->setReadOnly(true);
    m_entity->setReadOnly(true);
    // The same limit as kSubjectSize in letters.cpp, where a longer subject is cut before it is
    // stored. Limiting the typing here lets the user see the end of the text instead of losing it;
    // change both together.
    m_subject->setMaxLength(200);
    m_date->setCalendarPopup(true);
    // Without a current entity the reference and name boxes stay blank and both numbers stay 0.
    if (m_entitySerie > 0) {
        m_entity->setText(td.EntTable().FieldByName(QStringLiteral("Nome"))->AsString());
        m_refNumber = NextLetterRef(td.Company().Database(), folder, m_entitySerie);
        m_ref->setText(QString::number(m_refNumber));
    }
    m_templates->setHeaderLabels({QStringLiteral("Ficheiro")});
    m_templates->setRootIsDecorated(false);
    for (const QString &name : LetterTemplates(folder))
        new QTreeWidgetItem(m_templates, {name});

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Referência"), m_ref);
    form->addRow(QStringLiteral("Assunto"), m_subject);
    form->addRow(QStringLiteral("Data"), m_date);
    form->addRow(QStringLiteral("Entidade"), m_entity);
    auto *buttons = new QHBoxLayout;
    auto *help = new QPushButton(QStringLiteral("?"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Modelos disponíveis"), this));
    layout->addWidget(m_templates, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    connect(m_create, &QPushButton::clicked, this, [this] { RunGuarded([this] { CreateClick(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { RunGuarded([this] { HelpClick(); }); });
    resize(480, 420);
}

// Gathers the request and leaves the checks to CreateLetter: with no template selected
// templateFile stays empty, which is refused there with a message. The entity is read again from
// the database, so the letter carries its stored address, not values still being edited in the
// table.
void TNewWordDoc::CreateClick()
{
    LetterRequest request;
    request.companyFolder = m_td.Company().Folder();
    if (QTreeWidgetItem *item = m_templates->currentItem())
        request.templateFile = item->text(0);
    request.subject = m_subject->text();
    request.date = m_date->date();
    request.ref = m_refNumber;
    request.entity = LoadLetterEntity(m_td.Company().Database(), m_entitySerie);
    request.document = m_document;
    // CreateLetter does not return to the event loop between steps, so the label is repainted at
    // once; otherwise only the last text would be seen. A refused request gives false and leaves
    // the dialog open with what was typed.
    const bool created = CreateLetter(m_td.Company().Database(), request, [this](const QString &text) {
        m_status->setText(text);
        m_status->repaint();
    });
    if (created) {
        m_td.DocsTable().Refresh();
        accept();
    }
}

void TNewWordDoc::HelpClick()
{
    ShowMessage(LetterFieldsHelp());
}

TFindDocs::TFindDocs(TD &td, QWidget *parent)
    : QDialog(parent), m_td(td), m_label(new QLabel(this)), m_animation(new QProgressBar(this)),
      m_progress(new QProgressBar(this))
{
    setObjectName(QStringLiteral("FindDocs"));
    setWindowTitle(QStringLiteral("A procurar documentos..."));
    // A bar without a range moves by itself: the search animation.
    m_animation->setRange(0, 0);
    m_animation->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_animation);
    layout->addWidget(m_label);
    layout->addWidget(m_progress);
    resize(420, 120);
}

// The base class handles the event first. Spontaneous show events come from the window system, for
// example when a minimised window is restored, and must not start a second scan.
void TFindDocs::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Posted, so that the window paints before the scan holds the event loop.
    if (!event->spontaneous())
        QCoreApplication::postEvent(this, new QEvent(kScanEvent));
}

void TFindDocs::customEvent(QEvent *event)
{
    if (event->type() != kScanEvent)
        return QDialog::customEvent(event);
    // The scan runs to its end inside this event, and accept() then closes the window even if the
    // scan failed, because ScanDocuments has already reported the failure.
    RunGuarded([this] { ScanDocuments(); });
    accept();
}

void TFindDocs::ScanDocuments()
{
    LetterScanProgress progress;
    // Called once, before the first file, so the bar has its maximum before any position is set.
    // The repaint draws the count while the scan keeps the event loop waiting.
    progress.listed = [this](int count) {
        m_label->setText(QStringLiteral("(") + QString::number(count)
                         + QStringLiteral(" ficheiros encontrados) A introduzir na base de dados..."));
        m_progress->setMaximum(count);
        repaint();
    };
    // Shows the letter being examined in the title, such as "12/3" for entity 12 and reference 3.
    // It is called for letters already registered too, so the bar moves over them as well.
    progress.file = [this](int index, int entity, int ref) {
        m_progress->setValue(index);
        setWindowTitle(QString::number(entity) + QLatin1Char('/') + QString::number(ref));
    };
    try {
        ScanLetterFolder(m_td.Company().Database(), m_td.Company().Folder(), progress);
    } catch (const std::exception &e) {
        // The library's own Exception carries its text as a QString; any other standard exception
        // gives only what(), read here as UTF-8.
        const auto *own = dynamic_cast<const Exception *>(&e);
        ShowMessage(QStringLiteral("Ocorreu um erro ao procurar documentos do Word.\r")
                    + (own ? own->message() : QString::fromUtf8(e.what())));
    }
    // Outside the try block so that it also runs after a failure: the rows registered before it
    // are in the database and have to appear.
    m_td.DocsTable().Refresh();
}

TLettersPage::TLettersPage(TD &td, QWidget *parent)
    : QWidget(parent), m_td(td), m_model(new TEditableDataSetModel(this)), m_grid(new QTableView(this))
{
    setObjectName(QStringLiteral("Documentos"));
    m_model->SetDataSet(&td.DocsTable());
    m_model->SetColumns({QStringLiteral("Referencia"), QStringLiteral("Data"), QStringLiteral("Assunto")},
                        {QStringLiteral("Referencia"), QStringLiteral("Data"), QStringLiteral("Assunto")});
    // Reference and date identify the letter and its file, so only the subject can be typed over.
    m_model->SetReadOnlyFields({QStringLiteral("Referencia"), QStringLiteral("Data")});
    // The subject is stored with the post button, or given up with cancel.
    m_model->SetPostAtOnce(false);
    m_grid->setModel(m_model);
    SyncViewWithDataSet(m_grid, m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto *post = new QPushButton(QStringLiteral("Gravar"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    auto *create = new QPushButton(QStringLiteral("Novo documento"), this);
    auto *open = new QPushButton(QStringLiteral("Abrir"), this);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {post, cancel})
        buttons->addWidget(b);
    buttons->addStretch(1);
    for (QPushButton *b : {create, open})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    // Post and cancel act only while the table is being edited, so a click with nothing pending
    // does nothing.
    connect(post, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            if (IsEditing(m_td.DocsTable()))
                m_td.DocsTable().Post();
        });
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            if (IsEditing(m_td.DocsTable()))
                m_td.DocsTable().Cancel();
        });
    });
    connect(create, &QPushButton::clicked, this, [this] { RunGuarded([this] { NewClick(); }); });
    connect(open, &QPushButton::clicked, this, [this] { RunGuarded([this] { OpenClick(); }); });
}

// runDialog, when set, takes the place of the modal exec(). The refresh and the move to the last
// row follow whatever the result, so a cancelled dialog also changes the current row.
void TLettersPage::NewClick()
{
    TNewWordDoc dialog(m_td, this);
    if (runDialog)
        runDialog(dialog);
    else
        dialog.exec();
    m_td.DocsTable().Refresh();
    m_td.DocsTable().Last();
}

void TLettersPage::OpenClick()
{
    TSqlTable &docs = m_td.DocsTable();
    if (!docs.Active() || docs.IsEmpty())
        return;
    // The path is rebuilt from the row's entity and reference, since docs keeps no file name for
    // this. When no file exists the .docx name comes back, and that is the one the message shows.
    const QString path = LetterFileToOpen(m_td.Company().Folder(), docs.FieldByName(QStringLiteral("Parent"))->AsInteger(),
                                          docs.FieldByName(QStringLiteral("Ref"))->AsInteger());
    if (!QFileInfo::exists(path)) {
        ShowMessage(QStringLiteral("ERRO: O ficheiro \"") + path + QStringLiteral("\" não foi encontrado."));
        return;
    }
    ShellOpen(path);
    ShowMessage(QStringLiteral("O ficheiro \"") + path + QStringLiteral("\" foi aberto no Word."));
}

} // namespace tolmar
