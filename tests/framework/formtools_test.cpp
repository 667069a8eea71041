/*
 * Runs real dialogs through ShowModalForm, closing them with zero timers, and checks the result
 * code, the missing parent and that the dialog is gone afterwards. QPointer shows the deletion,
 * since it turns null when its object dies.
 */
#include "formtools.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tolmar;

// --- ShowModalForm ----------------------------------------------------------------------------

namespace {

class SelfClosingDialog : public QDialog
{
public:
    // The timer fires once an event loop runs, so the dialog closes inside its modal loop and not
    // during construction.
    SelfClosingDialog() { QTimer::singleShot(0, this, &QDialog::reject); }
};

} // namespace

TEST(ShowModalForm, RunsTheDialogWithoutParentAndDeletesIt)
{
    QPointer<QDialog> seen;
    // Starts as a non-null marker that is never dereferenced, so finding nullptr later proves that
    // the timer ran and read the parent.
    QObject *parentSeen = reinterpret_cast<QObject *>(1);
    const int result = ShowModalForm([&] {
        auto *dialog = new QDialog;
        seen = dialog;
        QTimer::singleShot(0, dialog, [&, dialog] {
            parentSeen = dialog->parent();
            dialog->accept();
        });
        return dialog;
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(parentSeen, nullptr);
    EXPECT_TRUE(seen.isNull());

    EXPECT_EQ(ShowModalForm<SelfClosingDialog>(), QDialog::Rejected);
}

TEST(ShowModalForm, ADialogThatDeletesItselfOnCloseIsDeletedOnce)
{
    QPointer<QDialog> seen;
    ShowModalForm([&] {
        auto *dialog = new SelfClosingDialog;
        // Qt now deletes the dialog as it closes, so ShowModalForm has to notice that and not
        // delete the pointer again.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        seen = dialog;
        return dialog;
    });
    EXPECT_TRUE(seen.isNull());
}
