#pragma once

#include <QString>

class QObject;

namespace tolmar {

// Translation through a text catalogue, for the few forms that were written with catalogue texts
// rather than localisation keys. No catalogue is shipped, so a text comes back as it is and a form
// is left untouched; callers go through these two so that one can be added later in one place.
QString GettextString(const QString &text);
void GettextTranslateForm(QObject *form);

} // namespace tolmar
