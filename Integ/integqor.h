#pragma once

#include "integbase.h"

#include <QString>

#include <memory>

namespace tolmar {

class TKTConfig;
class TKTDBLinkIB;

// The Qor database of the company's settings ("integ\qordb", the Firebird link's comma text; the
// token "HPMAORNNUGGSIR" stands for the installation's default Qor password), connected. The main
// log gets the connection text with the password masked. The caller owns the link.
std::unique_ptr<TKTDBLinkIB> ConnectQorDatabase(const TKTConfig &companyConfig);

// The setup page's "Testar": connects the Qor database of the settings and looks the fund
// ("integ\fimserie") up. Answers "Ligação OK. Fundo: \"<name>\""; raises the link's error, or the
// message of a fund that is not there.
QString TestQorConnection(const TKTConfig &companyConfig);

// The folder of the Qor document store: "path" of gesdoc.ini next to the program, with a closing
// separator; empty when the file or the key is missing. Read again on every call.
QString ReadGesdocPath();

// The connection text with the value of every "password" item replaced by asterisks, for logs.
QString MaskQorConnectionText(const QString &connectionText);

// The connection text as the settings keep it: the password a user typed is a secret of the user
// (SettingSecret of "integ\qordb"), so it is not in the clear in the company's settings file and in
// every backup of the company. The default password's token and a stored form stay as they are.
QString ProtectQorConnectionText(const QString &connectionText);
// The connection text with its stored password decrypted (an older plain one as it is); raises
// EInteg when it does not decrypt for this user.
QString UnprotectQorConnectionText(const QString &connectionText);

// The fund transaction's description once document "<doctype> <numero>" exists: the marker
// "<doctype> 0 " takes the number, or the document is put in front; at most 40 characters.
QString QorTransactionText(const QString &description, const QString &doctype, int numero);

// The integrator of the Qor system: the pending documents of the company's fund are read from the
// Qor database, and each created document's number, id and PDF are written back to it. Every
// outside write runs in its own writer transaction, committed at once: the outside database never
// shares a transaction with the company's.
class TIntegQor : public TIntegBase
{
public:
    // Connects the Qor database and finds the fund's folder; raises when it cannot connect.
    explicit TIntegQor(CompanySession &session);
    ~TIntegQor() override;

    QString className() const override { return QStringLiteral("TIntegQor"); }

    void ReadPendingDocuments() override;
    void AfterDocumentCreated() override;
    void ValidateLinks() override;
    QString CheckDocument() override;
    void StorePDF(const QString &fileName) override;
    void SendCurrentPDF() override;
    QString GetStoreLocation() override;

    TKTDBLinkIB &Link() const { return *m_link; }
    // The ID of the fund's folder in DOS; 0 when the fund is not there.
    qint64 FolderId() const { return m_folderId; }
    QString FundCode() const { return m_fundCode; }

private:
    // Runs the work in a writer transaction committed at once; a failure rolls it back and is
    // raised again with its message (after the prefix).
    template <typename Work>
    void InWriter(Work work, const QString &errorPrefix = QString());

    std::unique_ptr<TKTDBLinkIB> m_link;
    QString m_fundCode;
    qint64 m_folderId = 0;
};

} // namespace tolmar
