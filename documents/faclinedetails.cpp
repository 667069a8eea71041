// The line editors of the current document, chosen by the company's profile.

#include "fac.h"

#include "empresa.h"
#include "faclineeditform.h"
#include "faclines2form.h"
#include "sqltable.h"
#include "td.h"

#include <QApplication>

namespace tolmar {

void TFAC::NewLineDetails()
{
    const QString profile = m_td.Company().Profile();
    TSqlTable &lines = m_td.FacLinesTable();
    // The two editors start a record differently: here the line is appended before the dialog
    // runs, while the other editor does it through its own NewRecord. Any other profile adds
    // nothing.
    if (profile == QLatin1String("COMERCIAL")) {
        TFACLines2Form editor(m_td, *this, QApplication::activeWindow());
        if (!lines.Active())
            lines.Open();
        lines.Append();
        editor.exec();
    } else if (profile == QLatin1String("RORN")) {
        TFacLineEditForm editor(m_td, *this, QApplication::activeWindow());
        editor.NewRecord();
    }
}

void TFAC::EditLineDetails(const QString &lineKey)
{
    const QString profile = m_td.Company().Profile();
    // Leaving early for other profiles is what lets the else branch below stand for "RORN" alone.
    if (profile != QLatin1String("COMERCIAL") && profile != QLatin1String("RORN"))
        return;
    TSqlTable &lines = m_td.FacLinesTable();
    if (!lines.Active())
        lines.Open();
    const QVariant document = m_td.FACTable().FieldByName(QStringLiteral("Serie"))->Value();
    // The editors work on the table's current line, so the cursor must be on the right one first.
    // Matching Parent as well keeps the search inside the current document; if the line is not
    // found, no editor opens.
    if (!lines.Locate({QStringLiteral("Parent"), QStringLiteral("Serie")}, {document, lineKey}))
        return;
    if (profile == QLatin1String("COMERCIAL")) {
        TFACLines2Form editor(m_td, *this, QApplication::activeWindow());
        editor.exec();
    } else {
        TFacLineEditForm editor(m_td, *this, QApplication::activeWindow());
        if (editor.OpenData())
            editor.exec();
    }
}

bool TFAC::IsPvpCalc() const
{
    return m_td.FACTable().FieldByName(QStringLiteral("PVPCALC"))->AsInteger() == 1;
}

} // namespace tolmar
