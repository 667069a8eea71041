// The posted transport documents still without the authority's code, and the one audit file made of
// the ticked ones.
#include "artifacts.h"
#include "mogfixture.h"
#include "mogmultisaftform.h"
#include "mogresult.h"

#include "ktfiles.h"
#include "ktflexedit.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace tolmar::test {
namespace {

TEST_F(MogTest, TheListHoldsRecentPostedTransportDocumentsWithoutCodeNotCancelledNewestFirst)
{
    // The company's clock says 2025-03-10: the list reaches back to 2025-02-08.
    const int gt = Guide("GT", 1, 1);
    // Exactly 30 days before 2025-03-10, so the limit itself is still listed, while the row dated
    // 2025-02-07 falls one day outside it.
    const int oldest = Guide("GR", 1, 2, {{"Data", "2025-02-08"}, {"SUFIXO", QVariant()}});
    const int empty = Guide("GT", 1, 3, {{"ATDocCodeID", ""}});
    Guide("GT", 1, 4, {{"Data", "2025-02-07"}});
    Guide("GT", 1, 5, {{"Lancado", 0}});
    Guide("GT", 1, 6, {{"ATDocCodeID", "AT1"}});
    Guide("FT", 1, 7);
    Guide("GT", 1, 8, {{"ANULADA", 1}}); // moves nothing: not to be communicated
    const QList<TransportDocWithoutCode> docs = TransportDocsWithoutCode(*td, now.date());
    QList<qint64> keys;
    for (const auto &d : docs)
        keys << d.serie;
    // Newest means the highest key, not the latest date: the GR document dated 2025-02-08 was
    // inserted after the first GT of 2025-03-01 and so comes before it.
    EXPECT_EQ(keys, (QList<qint64>{empty, oldest, gt}));
    // The null SUFIXO leaves its space in the text, hence the gap before the comma; the text also
    // ends in a space.
    EXPECT_EQ(docs.value(1).text, "GR 2 , " + FormatShortDate(QDate(2025, 2, 8)) + ", Transportes Lda ");
    // Nothing before the first day of transport codes, even within the 30 days.
    const int before = Guide("GT", 2, 1, {{"Data", "2013-05-31"}});
    // Counted from 2013-06-10 the 30 days reach back to 2013-05-11, so 2013-05-31 is inside them
    // and only the fixed first day keeps it out.
    const int first = Guide("GT", 2, 2, {{"Data", "2013-06-01"}});
    QList<qint64> early;
    for (const auto &d : TransportDocsWithoutCode(*td, QDate(2013, 6, 10)))
        early << d.serie;
    EXPECT_TRUE(early.contains(first));
    EXPECT_FALSE(early.contains(before));
}

TEST_F(MogTest, TheMultiDocumentFileHoldsExactlyTheTickedDocuments)
{
    RegisterStandardFlexClasses();
    const int first = Guide("GT", 1, 1);
    Guide("GR", 1, 2);
    const int third = Guide("GT", 1, 3);
    const QString answer = folder + "/multi.xml";
    FileDialogServices s = FileDialogServices::Desktop();
    // Answers the save dialog with a fixed path, so the click that creates the file does not wait
    // for a user.
    s.chooseSave = [&](const QString &, const QString &, const QString &, const QString &) { return answer; };
    SetFileDialogServices(s);
    const OpenUrlService oldOpen = SetOpenUrlService([](const QUrl &) { return true; });

    SaftBuildServices services;
    services.progress = &progress;
    services.processEvents = [] {};
    TMOGMultiSaftForm f(*td, nullptr, services);
    f.show();
    EXPECT_EQ(f.windowTitle(), "Criar SAF-T com múltiplos documentos de transporte");
    ASSERT_EQ(f.CL()->count(), 3);
    // The three rows were inserted one after the other, so third - 1 is the key of the GR
    // document.
    EXPECT_EQ(f.Keys(), (QList<qint64>{third, third - 1, first}));
    EXPECT_TRUE(f.Button2()->isEnabled());
    f.grab().save(ArtifactPath("mogmultisaftform.png"));

    // Nothing is ticked yet: the click must end in the recorded message and not in a file.
    QTest::mouseClick(f.Button2(), Qt::LeftButton);
    EXPECT_EQ(handled, QStringList{"Seleccione um ou mais documentos e transporte antes de enviar."});

    QTest::mouseClick(f.Button3(), Qt::LeftButton);
    QTest::mouseClick(f.Button4(), Qt::LeftButton);
    EXPECT_EQ(f.CL()->item(0)->checkState(), Qt::Unchecked);
    // The list is newest first, so items 0 and 2 are GT 1/3 and GT 1/1; the GR document between
    // them stays unticked.
    f.CL()->item(0)->setCheckState(Qt::Checked);
    f.CL()->item(2)->setCheckState(Qt::Checked);
    QTest::mouseClick(f.Button2(), Qt::LeftButton);
    // Still the one message of the click without ticks: the second click adds no error.
    EXPECT_EQ(handled.size(), 1) << handled.join("\n").toStdString();
    EXPECT_EQ(messages, QStringList{"O ficheiro foi gravado em: " + answer});
    EXPECT_EQ(XmlLintErrors(answer), QString());
    QStringList numbers;
    for (const XmlNode &m : ReadAuditFile(answer).Child("SourceDocuments").Child("MovementOfGoods").All("StockMovement"))
        numbers << m.Text("DocumentNumber");
    // The file lists the documents in ascending number, the reverse of the order in the dialog.
    EXPECT_EQ(numbers, QStringList({"GT 1/1", "GT 1/3"}));
    EXPECT_TRUE(f.isVisible()); // the dialog stays open for another file
    SetOpenUrlService(oldOpen);
}

} // namespace
} // namespace tolmar::test
