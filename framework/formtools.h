#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace tolmar {

// Creates a dialog without a parent, runs it modally and deletes it. Returns the dialog's result.
int ShowModalForm(const std::function<QDialog *()> &factory);

template <class Dialog>
int ShowModalForm()
{
    return ShowModalForm([] { return static_cast<QDialog *>(new Dialog()); });
}

// Translates the form's title (a ":" text is a localisation key), then offers each of its
// components to the registered translators (ktlang.h).
void TranslateForm(QWidget *form);

} // namespace tolmar
