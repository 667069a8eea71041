#pragma once

#include "saftwsjava.h"
#include "saftwsresponse.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tolmar {

class TD;

// How one send ended: the stage, the result text and the texts of the detail pages.
struct SaftWsOutcome
{
    SaftWsStage stage = SaftWsStage::Error;
    QString resultText;
    QStringList outputLines; // "Detalhes do Erro"
    QString requestText;     // "Pedido XML": the request as the program sent it when it says so
    QString responseText;    // "Resposta XML"
};

// Sends a posted transport document, named by its key, to the authority through the outside Java
// program and stores the code it answers with. The window is a view over it.
class SaftWsSender
{
public:
    SaftWsSender(TD &td, qint64 document, SaftWsLog log);

    // The request file is written and Java is about to run: the window shows the stage "send"
    // with the request.
    std::function<void(const QString &requestText)> onSending;
    // Sends to the authority's test server ("tr").
    bool testMode = false;
    // Seconds before a silent Java is stopped.
    int timeoutSeconds = SaftWsSettings::TimeoutSeconds();
    QString jar = SaftWsSettings::JarPath();

    // Raises "Introduza o nome de utilizador" / "Introduza a palavra-passe" before anything is
    // written; a failure after onSending raises with its message as well (the window then shows it
    // as the result). The answers of the authority, good or bad, are outcomes.
    SaftWsOutcome Send(const QString &user, const QString &password, const QString &javaFolder);
    // "Testar": raises when the installation does not run.
    void TestJava(const QString &javaFolder);
    // The checks of the chosen installation, then the run.
    JavaRunResult RunJava(const QString &javaFolder, const JavaCommand &command);

    // "Seleccionou uma versão antiga do JAVA..." with the download address.
    static QString OldJavaText();

private:
    void StoreCode(qint64 serie, const QString &code);

    TD &m_td;
    qint64 m_document;
    SaftWsLog m_log;
};

} // namespace tolmar
