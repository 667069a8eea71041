#pragma once
// The written XML read back into a small tree, so tests can check elements by path and in order.

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QXmlStreamReader>

#include <memory>

namespace tolmar::test {

struct SectionNode;
using SectionNodePtr = std::shared_ptr<const SectionNode>;

// Nodes share their children, so a copy (or a child handed out) stays valid after its parent goes.
struct SectionNode
{
    QString name;
    QString text;
    QList<std::shared_ptr<SectionNode>> children;

    // The first child of that name; an empty node when there is none.
    SectionNode operator[](const QString &childName) const
    {
        for (const auto &c : children)
            if (c->name == childName)
                return *c;
        return {};
    }
    // The text at a path of child names joined by "/" ("DocumentTotals/GrossTotal").
    QString At(const QString &path) const
    {
        SectionNode node = *this;
        for (const QString &part : path.split('/'))
            node = node[part];
        return node.text;
    }
    bool Has(const QString &childName) const { return !(*this)[childName].name.isEmpty(); }
    QList<SectionNodePtr> All(const QString &childName) const
    {
        QList<SectionNodePtr> out;
        for (const auto &c : children)
            if (c->name == childName)
                out << c;
        return out;
    }
    QStringList ChildNames() const
    {
        QStringList out;
        for (const auto &c : children)
            out << c->name;
        return out;
    }
};

// Parses Windows-1252 bytes; the root is returned (empty name when the text is not well formed).
inline SectionNode ParseSection(const QByteArray &bytes)
{
    QStringDecoder decode("windows-1252");
    const QString text = decode(bytes);
    QXmlStreamReader reader(text);
    SectionNode root;
    QList<SectionNode *> stack{&root};
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            auto node = std::make_shared<SectionNode>();
            node->name = reader.name().toString();
            stack.last()->children << node;
            stack << node.get();
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            stack.last()->text += reader.text();
        } else if (reader.isEndElement()) {
            stack.removeLast();
        }
    }
    if (reader.hasError() || root.children.size() != 1)
        return {};
    return *root.children.first();
}

} // namespace tolmar::test
