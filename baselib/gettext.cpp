/*
 * Both functions are pass-throughs: neither input is changed or stored.
 */
#include "gettext.h"

namespace tolmar {

QString GettextString(const QString &text)
{
    return text;
}

void GettextTranslateForm(QObject *form)
{
    Q_UNUSED(form)
}

} // namespace tolmar
