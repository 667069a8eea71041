// The document editor's commands on the whole document: the menu and buttons, and the desktop
// services (dialogs, preview, files) that FACDocumentCommands works through.
#include "faceditform.h"

#include "fac.h"
#include "facchangeent.h"
#include "facreport.h"
#include "facreportoutput.h"
#include "ktdialogs.h"
#include "ktfiles.h"
#include "printdocform.h"
#include "programfolder.h"
#include "sqltable.h"
#include "td.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>

namespace tolmar {

// Called from the constructor's initialiser list, before the form's widgets are built. The
// callbacks therefore just capture the form and use it when a command runs; only the program
// folder is read at once.
FACCommandServices TFACEditForm::DesktopCommandServices()
{
    FACCommandServices s;
    s.printDialog = [this](const QString &deliveryNotes) {
        TPrintDocForm dialog(m_td, m_fac, deliveryNotes, this);
        dialog.exec();
    };
    s.preview = [this](TFACReport &report) { report.Preview(this, true); };
    s.choosePdfFile = [] {
        return KTSaveFileDialog(QStringLiteral("Imprimir para PDF"), QStringLiteral("*.pdf"),
                                QStringLiteral("Adobe PDF|*.pdf"), false, QString());
    };
    s.openFile = [](const QString &path) { ShellOpen(path); };
    s.changeClientDialog = [this] {
        TFACChangeEnt dialog(m_td, this);
        dialog.exec();
        // The result comes from the dialog's own Changed flag, not from the exec code, so how the
        // window was closed does not matter.
        return dialog.Changed();
    };
    s.programFolder = ProgramFolder();
    return s;
}

void TFACEditForm::BuildOptionsMenu()
{
    // Adds one menu entry whose trigger runs a member function of the form inside RunGuarded, so a
    // refusal raised by a command is handled there. The action is returned for entries that need a
    // tooltip or are shown and hidden later.
    const auto add = [this](const QString &text, const QString &name, void (TFACEditForm::*command)()) {
        QAction *a = OptMenu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, command] { RunGuarded([this, command] { (this->*command)(); }); });
        return a;
    };
    add(QStringLiteral("Anular documento"), QStringLiteral("cancelDocument"), &TFACEditForm::CancelCommand);
    add(QStringLiteral("Recalcular Saldo..."), QStringLiteral("recalcBalance"), &TFACEditForm::RecalcBalanceCommand);
    // Kept in a member because SetPostedState shows or hides this entry as the document's state
    // changes.
    m_changeClient = add(QStringLiteral("Alterar cliente..."), QStringLiteral("changeClient"),
                         &TFACEditForm::ChangeClientCommand);
    OptMenu->addSeparator();
    add(QStringLiteral("Imprimir para PDF"), QStringLiteral("printPdf"), &TFACEditForm::PdfCommand)
        ->setToolTip(QStringLiteral("Imprime para ficheiro PDF"));
    // The SAF-T module and the integration register themselves at start-up; a program without
    // them does not offer their commands.
    m_saftAction = add(QStringLiteral("Criar SAF-T"), QStringLiteral("createSaft"), &TFACEditForm::SaftCommand);
    m_saftAction->setVisible(bool(RegisteredSaftDocumentsExporter()));
    m_integrationAction = add(QStringLiteral("Enviar PDF para integração"), QStringLiteral("integrationPdf"),
                              &TFACEditForm::IntegrationPdfCommand);
    m_integrationAction->setVisible(bool(RegisteredIntegrationPdfStore()));
}

// Joins type name, number and suffix with single spaces: number 12 with suffix A gives the type
// name followed by "12 A". The values are read from the current record at each call.
QString TFACEditForm::DocumentCaption() const
{
    TSqlTable &doc = m_td.FACTable();
    return m_td.DocTypeName(m_session.DocType()) + QLatin1Char(' ') + doc.FieldByName(QStringLiteral("Numero"))->AsString()
           + QLatin1Char(' ') + doc.FieldByName(QStringLiteral("SUFIXO"))->AsString();
}

void TFACEditForm::PrintCommand()
{
    // FillRelatedDocuments refreshes m_deliveryNotes while m_commands keeps its own copy, so the
    // text is handed over before each output; otherwise the print could carry the notes of an
    // earlier fill.
    m_commands.SetRelatedDeliveryNotes(m_deliveryNotes);
    m_commands.Print();
}

void TFACEditForm::PreviewCommand()
{
    m_commands.SetRelatedDeliveryNotes(m_deliveryNotes);
    m_commands.Preview();
}

void TFACEditForm::PdfCommand()
{
    m_commands.SetRelatedDeliveryNotes(m_deliveryNotes);
    m_commands.ExportPdf(windowTitle());
}

// Here the caller names the file, and m_commands supplies just the combined delivery-notes text.
// The window title becomes the title of the PDF, as in PdfCommand.
void TFACEditForm::ExportToPdf(const QString &fileName)
{
    m_commands.SetRelatedDeliveryNotes(m_deliveryNotes);
    ExportDocumentPdf(m_td, m_fac, fileName, m_commands.DeliveryNotes(), windowTitle());
}

void TFACEditForm::CancelCommand()
{
    const bool cancelled = m_commands.Cancel();
    // The box shows the stored state again whatever the answer was.
    if (auto *box = findChild<QCheckBox *>(QStringLiteral("ANULADA")))
        box->setChecked(m_td.FACTable().FieldByName(QStringLiteral("ANULADA"))->AsBoolean());
    // The rules and amounts change only with a real cancellation, so a refused or declined one
    // redraws nothing beyond the box.
    if (cancelled) {
        ApplyState();
        RefreshView();
    }
}

void TFACEditForm::SaftCommand()
{
    m_commands.CreateSaft();
}

void TFACEditForm::PhoneCodeCommand()
{
    if (m_commands.PhoneCode())
        ApplyState();
}

// The service returns no result, so the view and the rules are both refreshed after each normal
// return. If a check or the service raises, neither refresh runs.
void TFACEditForm::WebServiceCommand()
{
    m_commands.WebService();
    // The service may have stored the authority's code.
    RefreshView();
    ApplyState();
}

void TFACEditForm::IntegrationPdfCommand()
{
    m_commands.SendPdfToIntegration();
}

void TFACEditForm::RecalcBalanceCommand()
{
    m_commands.RecalcBalance();
    RefreshView();
}

void TFACEditForm::ChangeClientCommand()
{
    // False means the client is unchanged, and nothing needs to be read again. After a change the
    // related documents, the amounts and both captions are all rebuilt from the record.
    if (!m_commands.ChangeClient())
        return;
    FillRelatedDocuments();
    RefreshView();
    const QString caption = DocumentCaption();
    setWindowTitle(caption);
    m_headerLabel->setText(caption);
}

} // namespace tolmar
