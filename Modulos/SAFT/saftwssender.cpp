/*
 * Carries one transport document through a send: it writes the request to a temporary file, runs
 * the outside Java program on it and reads the answer from a file named after the request. Send
 * joins the steps, with RunJava for the process and StoreCode for the database, while TestJava
 * uses RunJava alone. Local failures raise Exception; a timeout, a missing answer or a refusal
 * comes back as a SaftWsOutcome. The public members are read during Send, so they must be set
 * before it is called.
 */
#include "saftwssender.h"

#include "empresa.h"
#include "ktappdata.h"
#include "ktexception.h"
#include "saftformat.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QFile>
#include <QFileInfo>

namespace tolmar {

namespace {

QString NewRequestFileName()
{
    // The name made here is also the stem of the ".req.xml" and ".resp.xml" files that Send looks
    // for.
    if (TKTAppData *app = TKTAppData::Instance())
        return app->NewTempFileName(QStringLiteral("xml"));
    throw Exception(QStringLiteral("Não há pasta temporária para o pedido"));
}

} // namespace

SaftWsSender::SaftWsSender(TD &td, qint64 document, SaftWsLog log)
    : m_td(td), m_document(document), m_log(std::move(log))
{
}

QString SaftWsSender::OldJavaText()
{
    return QStringLiteral("Seleccionou uma versão antiga do JAVA\rSeleccione o JAVA 7 ou superior na lista antes de "
                          "enviar o pedido. Se não tiver instalado o JAVA7, instale-o a partir de ")
           + SaftWsSettings::JavaDownloadAddress();
}

// The exit code is left to the caller: TestJava takes any but 0 as a failure, while Send goes by
// the timeout and the response file.
JavaRunResult SaftWsSender::RunJava(const QString &javaFolder, const JavaCommand &command)
{
    if (javaFolder.isEmpty())
        throw Exception(QStringLiteral("Seleccione a instalação JAVA a utilizar"));
    if (!QFileInfo::exists(command.executable))
        throw Exception(QStringLiteral("O executável java \"") + command.executable
                        + QStringLiteral("\" não existe. Seleccione outra instalação ou instale o JAVA a partir do site ")
                        + SaftWsSettings::JavaDownloadAddress());
    return RunJavaProcess(command, timeoutSeconds, m_log);
}

void SaftWsSender::TestJava(const QString &javaFolder)
{
    const JavaRunResult run = RunJava(javaFolder, VersionCommand(javaFolder));
    if (run.exitCode != 0)
        throw Exception(QStringLiteral("O JAVA retornou o código de erro ") + QString::number(run.exitCode)
                        + QStringLiteral(". Pode existir um problema com a instalação"));
}

SaftWsOutcome SaftWsSender::Send(const QString &user, const QString &password, const QString &javaFolder)
{
    // Trimming serves only the test for blanks; user and password are passed on as typed.
    if (user.trimmed().isEmpty())
        throw Exception(QStringLiteral("Introduza o nome de utilizador"));
    if (password.trimmed().isEmpty())
        throw Exception(QStringLiteral("Introduza a palavra-passe"));

    const qint64 serie = m_document;
    // Raises for a document whose client is gone, before any file exists.
    const SaftWsRequest request = BuildRequest(m_td, serie);
    const QByteArray xml = WriteRequestXml(request, SaftWsNamespace(), m_log);
    const QString file = NewRequestFileName();
    {
        // The inner block closes the file before Java has to open it.
        QFile out(file);
        // The flush is part of the check because write may only fill Qt's buffer; a full disk can
        // first show when the buffer is handed over.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(xml) != xml.size() || !out.flush())
            throw Exception(QStringLiteral("Não foi possível escrever o pedido em ") + file + QStringLiteral(": ")
                            + out.errorString());
    }
    if (m_log)
        m_log(QStringLiteral("XML request at ") + file);

    SaftWsOutcome outcome;
    // Loses nothing, since the request is plain ASCII.
    outcome.requestText = QString::fromLatin1(xml);
    const QString responseFile = file + QStringLiteral(".resp.xml");
    // With any earlier answer removed, a response file found after the run comes from this run.
    QFile::remove(responseFile);
    if (onSending)
        onSending(outcome.requestText);

    const JavaRunResult run =
        RunJava(javaFolder, TransportCommand(javaFolder, jar, testMode, user, password, file));
    // Replaces the text shown so far with the request as the Java program wrote it.
    if (QFileInfo::exists(file + QStringLiteral(".req.xml")))
        outcome.requestText = ReadOutsideText(file + QStringLiteral(".req.xml"));
    outcome.outputLines = run.lines;

    if (run.timedOut) {
        // What a killed program left behind is no answer.
        outcome.resultText = QStringLiteral("Não foi recebida resposta do servidor.");
        return outcome;
    }
    if (!QFileInfo::exists(responseFile)) {
        outcome.resultText = QStringLiteral("Não foi recebida resposta do servidor.\r(Erro de comunicação?)");
        // Java reports this error when a class was built for a newer version than the one running,
        // so the hint to change the installation replaces the general text.
        for (const QString &line : run.lines)
            if (line.contains(QLatin1String("UnsupportedClassVersionError")))
                outcome.resultText = OldJavaText();
        return outcome;
    }

    outcome.responseText = ReadOutsideText(responseFile);
    const SaftWsResponse response = ParseWsResponse(outcome.responseText, m_log);
    // Read after the run, which can take long, so the verdict compares with what the document
    // holds now.
    const QVariant stored =
        m_td.Company().Database().SelectValue(QStringLiteral("SELECT ATDocCodeID FROM FAC WHERE Serie = ?"), {serie});
    const SaftWsVerdict verdict = JudgeWsResponse(response, request.documentNumber, stored.toString());
    // Storing comes before the outcome is filled: if it raises, the caller gets the exception and
    // no outcome with stage Ok.
    if (verdict.writeCode)
        StoreCode(serie, response.code);
    outcome.stage = verdict.stage;
    outcome.resultText = verdict.text;
    return outcome;
}

void SaftWsSender::StoreCode(qint64 serie, const QString &code)
{
    // Through a cursor with the documents' rules, so the change of a posted document's code is
    // audited; the windows follow from the change notice.
    std::unique_ptr<TSqlTable> document;
    // Only the failure to open is translated into "já não existe"; errors of the edit below keep
    // their own message.
    try {
        document = m_td.OpenDocument(serie);
    } catch (const ETDError &) {
        throw Exception(QStringLiteral("O documento (Serie=") + QString::number(serie)
                        + QStringLiteral(") já não existe"));
    }
    TSqlTable &fac = *document;
    fac.Edit();
    try {
        fac.FieldByName(QStringLiteral("ATDocCodeID"))->SetAsString(code);
        fac.Post();
    } catch (...) {
        // A failed SetAsString or Post can leave the row in edit state. Cancel drops the change,
        // and the check avoids cancelling a row that has already left that state. The bare throw
        // passes on the original exception.
        if (fac.State() == TDataSetState::dsEdit)
            fac.Cancel();
        throw;
    }
}

} // namespace tolmar
