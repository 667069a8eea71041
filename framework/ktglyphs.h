#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>

#include "glyphart.h"

#include <span>

namespace tolmar {

// A list of pictures of one size, addressed by index as toolbars, menus and buttons refer to them.
class TKTImageList
{
public:
    TKTImageList(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    QSize Size() const { return {m_width, m_height}; }
    int Count() const { return static_cast<int>(m_icons.size()); }

    // Appends a picture; returns its index.
    int Add(const QIcon &icon);
    // The picture at an index; a null icon outside the list.
    QIcon Icon(int index) const;
    // The picture at the list's size, drawn enabled or disabled.
    QPixmap Pixmap(int index, bool enabled = true) const;

private:
    int m_width;
    int m_height;
    QList<QIcon> m_icons;
};

// The pictures of the main window's toolbar, menus and left-hand buttons, in list order.
namespace KTGlyph {
enum Index : int {
    Inicio,
    GoBack,
    Moedas,
    Configurar,
    Util,
    Sair,
    Entidades,
    Facturacao,
    CCorr,
    Produtos,
    Recalcular,
    Listagens,
    Tabelas,
    Transporte,
    Relogio,
    Count
};
}

// The pictures of the older list pages and editors, the document editor, the chart and the print
// preview, in list order.
namespace GRImage {
enum Index : int {
    Introduzir,
    Consultar,
    Apagar,
    Imprimir,
    Procurar,
    Recalcular,
    Lancar,
    Anular,
    ExportarPdf,
    PreVisualizar,
    Modificar,
    CopiarLinhas,
    Substituir,
    Primeira,
    Anterior,
    Seguinte,
    Ultima,
    Ampliar,
    Reduzir,
    Grafico,
    Fechar,
    Count
};
}

// The pictures of the newer skeleton pages, their popups and the record editors' options menu.
namespace SkelGlyph {
enum Index : int {
    Refresh,
    Insert,
    Edit,
    Delete,
    ExportExcel,
    Options,
    Save,
    Cancel,
    Exit,
    Count
};
}

// A shared picture list, made once and owned by the application. While a holder lives, its class
// answers Current() with it, so windows reach the list without being handed it.
template <class Holder>
class PublishedImageList : public QObject
{
public:
    static Holder *Current() { return static_cast<Holder *>(s_current); }

protected:
    PublishedImageList(const QString &name, std::span<const GlyphArt> pictures, QObject *parent)
        : QObject(parent)
    {
        setObjectName(name);
        for (const GlyphArt picture : pictures)
            m_list.Add(GlyphArtIcon(picture));
        s_current = this; // cast on the way out: the holder is only partly built here
    }
    ~PublishedImageList() override
    {
        if (s_current == this)
            s_current = nullptr;
    }

    TKTImageList m_list{16, 16};

private:
    static inline PublishedImageList *s_current = nullptr;
};

// The holder of the main window's list.
class TKTGlyphs : public PublishedImageList<TKTGlyphs>
{
    Q_OBJECT
public:
    explicit TKTGlyphs(QObject *parent = nullptr);
    const TKTImageList &ImageList() const { return m_list; }
};

// The shared resources of the older windows.
class TGR : public PublishedImageList<TGR>
{
    Q_OBJECT
public:
    explicit TGR(QObject *parent = nullptr);
    const TKTImageList &Images() const { return m_list; }
};

// The skeleton's list, 16 x 16.
class TGlyphs : public PublishedImageList<TGlyphs>
{
    Q_OBJECT
public:
    explicit TGlyphs(QObject *parent = nullptr);
    const TKTImageList &ImageList() const { return m_list; }
};

// The lists of the holders that exist now; null before their holder is created and after it is freed.
const TKTImageList *KTGlyphsImageList();
TGR *GR();
TGlyphs *Glyphs();

} // namespace tolmar
