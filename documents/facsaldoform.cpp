// The progress window of the balance recalculation.

#include "facsaldoform.h"

#include "empresa.h"
#include "facsaldo.h"
#include "globals.h"
#include "prompter.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolmar {

namespace {
constexpr QEvent::Type kRunEvent = static_cast<QEvent::Type>(QEvent::User + 1);
}

TFACCalculaSaldo::TFACCalculaSaldo(TD &td, const QString &keys, QWidget *parent)
    : QDialog(parent), m_td(td), m_keys(keys)
{
    setWindowTitle(QStringLiteral("FACCalculaSaldo"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("AGUARDE: A CALCULAR SALDO DE FACTURA"), this));
    m_document = new QLabel(this);
    layout->addWidget(m_document);
    m_progress = new QProgressBar(this);
    layout->addWidget(m_progress);
}

// Posting the event lets the window's event loop start before the long work does. A dialog can
// receive further show events, and m_started keeps those from starting a second run.
void TFACCalculaSaldo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        QCoreApplication::postEvent(this, new QEvent(kRunEvent));
    }
}

bool TFACCalculaSaldo::event(QEvent *event)
{
    if (event->type() == kRunEvent) {
        Run();
        return true;
    }
    return QDialog::event(event);
}

// Exceptions must not pass through Qt's event handling, so a failure is kept in m_failure for
// RecalcBalances to deal with after exec() returns. EndBusy and done run in either case; without
// done the modal window would stay open.
void TFACCalculaSaldo::Run()
{
    BeginBusy();
    try {
        m_progress->setRange(0, static_cast<int>(m_keys.split(QLatin1Char(','), Qt::SkipEmptyParts).size()));
        m_progress->setValue(0);
        RecalcDocumentBalances(
            m_td, m_keys, [this](int, int, const QString &document) { m_document->setText(document); },
            [this](int done) { m_progress->setValue(done); });
    } catch (...) {
        m_failure = std::current_exception();
    }
    EndBusy();
    done(m_failure ? QDialog::Rejected : QDialog::Accepted);
}

void TFACCalculaSaldo::RecalcBalances(TD &td, const QString &keys, QWidget *parent)
{
    TFACCalculaSaldo window(td, keys, parent);
    window.exec();
    // Done before the failure is looked at, so balances written ahead of it show too.
    ShowStoredBalances(td);
    if (!window.m_failure)
        return;
    // Must reach the caller, whose rollback undoes the balances already written.
    if (td.Company().Database().InTransaction())
        std::rethrow_exception(window.m_failure);
    try {
        // Raised again only to recover its type for the error handler; it does not leave this
        // function.
        std::rethrow_exception(window.m_failure);
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    } catch (...) {
        HandleApplicationError(std::runtime_error("unknown failure"));
    }
}

} // namespace tolmar
