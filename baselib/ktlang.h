#pragma once

#include "ktexception.h"
#include "ktobject.h"

#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;
class QObject;
class QObject;

namespace tolmar {

class TKTConfig;

TOLMAR_DECLARE_EXCEPTION(EKTLang, Exception)

// The run-time localisation table: a package of type "KTL5" in the program's resources whose "data"
// member holds lines "context:key\LANG=text". Texts that start with ":" are translation keys; a key
// without a text shows as "?key?" and is collected, and the collected keys are written next to the
// program at exit so that the table can be completed.
class TKTLang : public KTObject
{
public:
    explicit TKTLang(const QString &libId);
    ~TKTLang() override;

    QString className() const override { return QStringLiteral("TKTLang"); }

    // Loads the resource ":/KTL5/<name>".
    void LoadResource(const QString &name);
    // Loads a KTL5 package; any other package type raises "Invalid KTL5 stream signature (<type>)".
    void LoadFromStream(std::unique_ptr<QIODevice> stream);

    QString Lookup(const QString &key, const QString &language);
    QString Translate(const QString &key);

    // Writes the collected keys, merged with those already in the file, one per line, sorted.
    void SaveMissing(const QString &termsPath) const;

    QString LibId;
    QString Name;
    QString Language;
    bool Collecting = false;
    QStringList Langs;
    QStringList Items;
    std::unique_ptr<TKTConfig> Data;
    QStringList Missing;

private:
    static void AddSorted(QStringList &list, const QString &text);
};

// Sets the default context, creates the global table (collecting, in that language) and loads the
// resource "LOCALISATION".
void InitLocalisation(const QString &context, const QString &language);
// Unit end: writes the missing keys to "<program>.terms" next to the program and frees the table.
void DoneLocalisation();
TKTLang *Localisation();
QString DefaultContext();

// A text that starts with ":" is a key: the text after it, in the default context unless it names
// its own ("KTSKEL:save"); anything else is returned as written.
QString TranslateCaption(const QString &text);

// A translator of one component of a form: answers true when it handled it.
using ComponentTranslator = std::function<bool(QObject *)>;
void RegisterComponentTranslator(ComponentTranslator translator);
// Offers every child object of root to the registered translators, in registration order,
// stopping at the first that handles it. Forms go through TranslateForm (formtools.h), which also
// translates their title.
void TranslateComponents(QObject *root);

} // namespace tolmar
