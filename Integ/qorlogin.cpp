/*
 * Logs a user in at the Qor service and decides from the reply whether Tolmar may be entered.
 * LoginViaQor turns the password into the form made by QorPasswordForm, sends it through a
 * TILegacySession and checks the returned record before answering the full name.
 */
#include "qorlogin.h"

#include "ktexception.h"
#include "ktlog2.h"
#include "qorwcfclient.h"
#include "textcodec.h"

#include <QCryptographicHash>

namespace tolmar {

QString QorPasswordForm(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(EncodeLegacyText(password), QCryptographicHash::Md5).toBase64());
}

QString LoginViaQor(const QString &user, const QString &lowerPassword)
{
    try {
        TILegacySession session;
        LogMain(QStringLiteral("qorlogin"));
        const QString passwordForm = QorPasswordForm(lowerPassword);
        LogObject(&session, QStringLiteral("Sending login command..."));
        const std::unique_ptr<TLoginReply> reply = session.Login(user, passwordForm);
        LogObject(&session, QStringLiteral("Sending login command OK"));
        LogObject(&session, QStringLiteral("Processing login info..."));
        if (!reply->loginOK)
            throw Exception(QStringLiteral("Utilizador ou palavra-passe inválidos"));
        // A root user needs no permission. For anyone else Perms is searched as one text, so
        // TRA.INSERT may stand anywhere in it.
        if (!reply->isRoot && !reply->Perms.contains(QLatin1String("TRA.INSERT")))
            throw Exception(QStringLiteral("Erro ao verificar permissão para aceder ao Tolmar (TRA.INSERT)"));
        return reply->fullUsername;
    } catch (const std::exception &e) {
        // The two refusals above arrive here as well, so their text ends up inside the
        // parentheses, after the class name.
        throw Exception(QStringLiteral("Ocorreu um erro ao iniciar a sessão via Qor: utilize o nome de utilizador e "
                                       "palavra-passe que utiliza no Qor.\r(")
                        + ExceptionClassName(e) + QStringLiteral(", ") + ExceptionMessage(e) + QLatin1Char(')'));
    }
}

} // namespace tolmar
