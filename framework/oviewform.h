#pragma once

#include "ktparent.h"

class QPushButton;

namespace tolmar {

class THtmlView;

// The page text of a typed object's overview as the command core answers it for the "oview"
// field, or the red error page when producing it fails; an empty answer becomes "empty page.".
// The caption is the page's "formtitle" meta, "ERROR" or "empty page" (empty when the page has
// no title).
struct OverviewPage
{
    QString html;
    QString caption;
};
OverviewPage RenderOverview(const QString &typedId);

// The object overview page (command "oview"): the HTML the command core gives for the typed id in
// the current link's "id" parameter, its links sent back to the core, and the "Editar ficha"
// button that opens the object's record editor.
class TOviewForm : public TKTParent
{
    Q_OBJECT
public:
    explicit TOviewForm(QWidget *parent = nullptr);

    void Activate() override;
    // Renders the page of the current link's object again.
    void Render();

    THtmlView *View() const { return m_view; }
    QPushButton *EditButton() const { return m_edit; }
    // The typed id shown ("ENT7"), as the link gave it.
    QString ObjectId() const { return m_id; }

protected:
    void Refresh() override { Render(); }

private:
    void EditClick();

    THtmlView *m_view = nullptr;
    QPushButton *m_edit = nullptr;
    QString m_id;
};

} // namespace tolmar
