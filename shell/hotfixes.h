#pragma once

#include "ktexception.h"

#include <QString>

#include <functional>

namespace tolmar {

class SqlConnection;

TOLMAR_DECLARE_EXCEPTION(EHotfixError, Exception)

// Named repairs and diagnostics of the open company, run by identifier ("Aplicar Hotfix"):
// "CORE" exports the signature chain of every signed document, "BRENQUISTA" signs a known text
// with the installation's key so support can check the key.
class THOTFIXES
{
public:
    explicit THOTFIXES(SqlConnection &db);

    // Runs the hotfix on the company's database.
    static void Run(SqlConnection &db, const QString &id);

    // Any identifier but "CORE" and "BRENQUISTA" raises "Identificador de Hotfix desconhecido [id]".
    void Dispatch(const QString &id);
    // Writes the chain to the file of the installation setting HotfixCoreExportFile (a relative
    // name lies next to the program); refused before anything is read when the setting is unset.
    void ExportSignatureChain();
    void SignSelfTest();

    // The export's lines: a header, then seven lines per signed document in table order.
    static QStringList SignatureChainLines(SqlConnection &db);

    // Where the self-test's signature goes: the desktop's clipboard unless replaced.
    std::function<void(const QString &text)> toClipboard;

private:
    SqlConnection &m_db;
};

} // namespace tolmar
