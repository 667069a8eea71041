/*
 * Switches windows to "Segoe UI" one size larger where the font policy allows it, and widens
 * windows and table columns to fit their text. A single process-wide policy decides for
 * UIFontName() and the adapting functions. SetFontPolicy() has to run before windows are built, as
 * the default counts the face as missing and changes nothing.
 */
#include "ktwin7.h"

#include <QAbstractButton>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QWidget>

namespace tolmar {

namespace {

const QString kSegoe = QStringLiteral("Segoe UI");

FontPolicy &Policy()
{
    static FontPolicy policy;
    return policy;
}

void AdaptWidget(QWidget *widget)
{
    QFont font = widget->font();
    const QFont before = font;
    SetVistaContentFonts(font);
    if (font != before)
        widget->setFont(font);
}

// Controls that set a font of their own are adapted; those that inherit it follow their window.
void Walk(QWidget *parent)
{
    for (QObject *object : parent->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child)
            continue;
        try {
            // Children without a font of their own have already taken the window's new one,
            // because SetVistaFonts() adapts the window before walking.
            const bool ownFont = child->testAttribute(Qt::WA_SetFont);
            // These have their own font adapted, but widgets inside them are not visited.
            const bool leaf = qobject_cast<QLabel *>(child) || qobject_cast<QStatusBar *>(child)
                || qobject_cast<QAbstractButton *>(child);
            if (ownFont)
                AdaptWidget(child);
            if (!leaf || qobject_cast<QGroupBox *>(child))
                Walk(child);
        } catch (...) {
            // One control's failure must not keep the rest of the window in the old face.
        }
    }
}

} // namespace

FontPolicy DetectFontPolicy(const QString &programFolder)
{
    FontPolicy policy;
    policy.newerSystem = true;
    policy.segoeAvailable = QFontDatabase::families().contains(kSegoe, Qt::CaseInsensitive);
    if (QFile::exists(programFolder + QStringLiteral("/ignoreVistaFont.ini")))
        policy.segoeAvailable = false;
    if (QFile::exists(programFolder + QStringLiteral("/forceVistaFont.ini"))) {
        policy.segoeAvailable = true;
        policy.newerSystem = true;
    }
    return policy;
}

void SetFontPolicy(const FontPolicy &policy)
{
    Policy() = policy;
}

const FontPolicy &CurrentFontPolicy()
{
    return Policy();
}

QString UIFontName()
{
    return Policy().newerSystem && Policy().segoeAvailable ? kSegoe : QStringLiteral("Tahoma");
}

void SetVistaContentFonts(QFont &font)
{
    if (!Policy().newerSystem || !Policy().segoeAvailable)
        return;
    // Makes a repeated pass harmless: a font already switched does not grow again.
    if (font.family().compare(kSegoe, Qt::CaseInsensitive) == 0)
        return;
    // A font is sized in points or in pixels, and the unit not in use reads -1. Whichever is set
    // grows by one, so 9 points become 10.
    if (font.pointSize() > 0)
        font.setPointSize(font.pointSize() + 1);
    else if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() + 1);
    font.setFamily(kSegoe);
}

void SetVistaFonts(QWidget *form)
{
    if (!form)
        return;
    try {
        AdaptWidget(form);
        Walk(form);
    } catch (...) {
    }
}

void KeepTitleWhole(QWidget *window)
{
    QFont bold = window->font();
    bold.setBold(true);
    // Room for the icon and the minimise, maximise and close buttons the title bar also holds.
    constexpr int kTitleBarExtras = 140;
    // Measures the title as it stands, so it must be set before the call. A bold width of 200 asks
    // for 340; a larger minimum already set is kept.
    const int needed = QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + kTitleBarExtras;
    window->setMinimumWidth(qMax(window->minimumWidth(), needed));
}

void FitColumnsToCaptions(QTableView *view)
{
    QHeaderView *header = view->horizontalHeader();
    // Columns only grow: one of 60 whose caption needs 85 becomes 85, one of 120 stays. Without a
    // model there are no sections and nothing happens.
    for (int column = 0; column < header->count(); ++column)
        view->setColumnWidth(column, qMax(view->columnWidth(column), header->sectionSizeHint(column)));
}

} // namespace tolmar
