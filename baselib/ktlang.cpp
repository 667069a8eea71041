/*
 * Loads a table of translated texts from a KTL5 package and answers lookups in it by key and
 * language. InitLocalisation builds the one global table, and TranslateCaption turns a caption
 * into a full key and asks that table for the text. Keys without a text gather in Missing until
 * DoneLocalisation merges them into the terms file and drops the table. Component translators sit
 * in a separate global list and work independently of the table.
 */
#include "ktlang.h"

#include "ktconfig.h"
#include "ktpackage.h"
#include "programfolder.h"
#include "textcodec.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace tolmar {

namespace {

QString g_defaultContext;
std::unique_ptr<TKTLang> g_lang;
std::vector<ComponentTranslator> g_translators;

QStringList SplitLines(const QByteArray &bytes)
{
    QString text = DecodeLegacyText(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break leaves one empty item after the split, dropped here: "a\r\nb\r\n" gives
    // "a" and "b". Empty lines further up are kept.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TKTLang::TKTLang(const QString &libId)
    : LibId(libId)
    , Data(std::make_unique<TKTConfig>(QStringLiteral("data")))
{
}

TKTLang::~TKTLang() = default;

void TKTLang::AddSorted(QStringList &list, const QString &text)
{
    // A sorted list without duplicates, compared without regard to case.
    const auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    // The binary search relies on the list already being sorted by this same comparison, so a list
    // passed here should be filled only through this method.
    const auto it = std::lower_bound(list.begin(), list.end(), text, less);
    if (it != list.end() && it->compare(text, Qt::CaseInsensitive) == 0)
        return;
    list.insert(it, text);
}

void TKTLang::LoadResource(const QString &name)
{
    auto file = std::make_unique<QFile>(QStringLiteral(":/KTL5/") + name);
    if (!file->open(QIODevice::ReadOnly))
        throw EKTLang(QStringLiteral("Resource KTL5/%1 not found").arg(name));
    LoadFromStream(std::move(file));
}

void TKTLang::LoadFromStream(std::unique_ptr<QIODevice> stream)
{
    auto package = TKTPackage::CreateRead(std::move(stream));
    const QString type = package->PackageType();
    // The type is checked before any field is assigned, so a package of another type leaves the
    // table as it was.
    if (type != QLatin1String("KTL5"))
        throw EKTLang(QStringLiteral("Invalid KTL5 stream signature (") + type + QLatin1Char(')'));
    const QString libId = package->Directory().ReadString(QStringLiteral("LIBID"));
    // A package without a LIBID keeps the id given to the constructor.
    if (!libId.isEmpty())
        LibId = libId;
    Name = package->Directory().ReadString(QStringLiteral("NAME"));
    if (package->HasMember(QStringLiteral("langs"))) {
        for (const QString &lang : SplitLines(package->ExtractBytes(QStringLiteral("langs"))))
            AddSorted(Langs, lang);
    }
    if (package->HasMember(QStringLiteral("items")))
        Items = SplitLines(package->ExtractBytes(QStringLiteral("items")));
    if (package->HasMember(QStringLiteral("data")))
        Data->SetItems(SplitLines(package->ExtractBytes(QStringLiteral("data"))));
}

QString TKTLang::Lookup(const QString &key, const QString &language)
{
    // Key "KTSKEL:save" in language "EN" is read as "KTSKEL:save\EN". An empty text counts as
    // missing, just like an absent one.
    const QString text = Data->ReadString(key + QLatin1Char('\\') + language);
    if (!text.isEmpty())
        return text;
    if (!Collecting)
        return QString();
    AddSorted(Missing, key);
    return QLatin1Char('?') + key + QLatin1Char('?');
}

QString TKTLang::Translate(const QString &key)
{
    try {
        return Lookup(key, Language);
    } catch (...) {
        return QLatin1Char('?') + key + QLatin1Char('?');
    }
}

void TKTLang::SaveMissing(const QString &termsPath) const
{
    if (!Collecting || Missing.isEmpty())
        return;
    try {
        // Starting from this run's keys means that, where the file holds the same key in other
        // letter case, this run's spelling is kept. The file's own lines may be in any order, as
        // each is inserted singly.
        QStringList merged = Missing;
        QStringList existing;
        if (ReadTextLines(termsPath, existing)) {
            for (const QString &key : std::as_const(existing)) {
                if (!key.isEmpty())
                    AddSorted(merged, key);
            }
        }
        WriteTextLines(termsPath, merged);
    } catch (...) {
        // The list of missing terms is a help for translators, never a reason to fail.
    }
}

void InitLocalisation(const QString &context, const QString &language)
{
    // The context and the table are in place before loading, so if LoadResource throws, the table
    // stays and later lookups give "?key?".
    g_defaultContext = context;
    g_lang = std::make_unique<TKTLang>(context);
    g_lang->Collecting = true;
    g_lang->Language = language;
    g_lang->LoadResource(QStringLiteral("LOCALISATION"));
}

void DoneLocalisation()
{
    if (!g_lang)
        return;
    g_lang->SaveMissing(ProgramFolder() + QLatin1Char('/') + ExeFileName() + QStringLiteral(".terms"));
    g_lang.reset();
}

TKTLang *Localisation()
{
    return g_lang.get();
}

QString DefaultContext()
{
    return g_defaultContext;
}

QString TranslateCaption(const QString &text)
{
    if (!text.startsWith(QLatin1Char(':')))
        return text;
    QString key = text.mid(1);
    // With default context "KTSKEL", ":save" becomes "KTSKEL:save", while ":OTHER:save" keeps its
    // own context.
    if (!key.contains(QLatin1Char(':')))
        key = g_defaultContext + QLatin1Char(':') + key;
    if (!g_lang)
        return QLatin1Char('?') + key + QLatin1Char('?');
    return g_lang->Translate(key);
}

void RegisterComponentTranslator(ComponentTranslator translator)
{
    g_translators.push_back(std::move(translator));
}

void TranslateComponents(QObject *root)
{
    if (!root || g_translators.empty())
        return;
    // The search is recursive, so nested children are offered too, but root itself is not.
    for (QObject *child : root->findChildren<QObject *>()) {
        for (const ComponentTranslator &translate : g_translators) {
            if (translate(child))
                break;
        }
    }
}

} // namespace tolmar
