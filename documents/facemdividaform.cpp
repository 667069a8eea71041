// The unpaid-invoices picker window.

#include "facemdividaform.h"

#include "facemdivida.h"
#include "globals.h"
#include "prompter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tolmar {

TFACEmDivida::TFACEmDivida(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8("Facturas em Dívida"));
    auto *layout = new QVBoxLayout(this);
    m_header = new QLabel(this);
    layout->addWidget(m_header);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Factura / NDebito"), QStringLiteral("Data"), QStringLiteral("Expira"),
                             QStringLiteral("Valor"), QStringLiteral("Saldo")});
    m_list->header()->setStretchLastSection(false);
    layout->addWidget(m_list);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("&Fechar"), this);
    close->setObjectName(QStringLiteral("close"));
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Ok and a double click share AcceptRow, so both set m_result before the dialog closes.
    connect(ok, &QPushButton::clicked, this, [this] { AcceptRow(m_list->currentItem()); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { AcceptRow(item); });
    resize(560, 320);
}

void TFACEmDivida::AcceptRow(QTreeWidgetItem *item)
{
    // There may be no current row when Ok is pressed; the window then stays open instead of being
    // accepted with m_result still at -1.
    if (!item)
        return;
    m_result = item->data(0, Qt::UserRole).toInt();
    accept();
}

int TFACEmDivida::SelectUnpaidInvoice(TD &td, int entity, QWidget *parent)
{
    TFACEmDivida window(parent);
    window.m_list->clear();
    QList<UnpaidInvoice> rows;
    // The two database reads are the steps expected to throw, so the busy state is undone there
    // before the exception goes on. It also ends before the message or the window waits for the
    // user.
    BeginBusy();
    try {
        window.m_header->setText(UnpaidInvoicesHeader(td, entity));
        rows = UnpaidInvoices(td, entity);
    } catch (...) {
        EndBusy();
        throw;
    }
    for (const UnpaidInvoice &u : rows) {
        auto *item = new QTreeWidgetItem(window.m_list, {u.document, u.dataText, u.expiraText, u.totalText, u.saldoText});
        // The key travels in the first column's user role, where AcceptRow reads it back; the cell
        // texts are for display only.
        item->setData(0, Qt::UserRole, u.serie);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    }
    EndBusy();
    if (rows.isEmpty()) {
        ShowMessage(NoUnpaidInvoicesMessage());
        return -1;
    }
    // The list has at least one row here. Making the first one current lets the default Ok button
    // pick it straight away.
    window.m_list->setCurrentItem(window.m_list->topLevelItem(0));
    if (window.exec() != QDialog::Accepted)
        return -1;
    return window.m_result;
}

} // namespace tolmar
