#pragma once
// A grid export read back by another program (python3's zipfile and XML parser): each row of the
// first sheet as its cells joined by "|", text as it reads and numbers as "n:" + the stored value.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tolmar::test {

inline QStringList XlsxRows(const QString &path, QString *errors = nullptr)
{
    QProcess python;
    python.start("python3", {"-c",
                             "import sys, zipfile, xml.etree.ElementTree as E\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}\n"
                             "s = [''.join(t.itertext()) for t in E.fromstring(z.read('xl/sharedStrings.xml'))"
                             ".findall('m:si', ns)]\n"
                             "for row in E.fromstring(z.read('xl/worksheets/sheet1.xml')).iter("
                             "'{%s}row' % ns['m']):\n"
                             "  out = []\n"
                             "  for c in row.findall('m:c', ns):\n"
                             "    v = c.find('m:v', ns).text\n"
                             "    out.append(s[int(v)] if c.get('t') == 's' else 'n:' + v)\n"
                             "  print('|'.join(out))\n",
                             path});
    if (!python.waitForFinished(30000))
        return {};
    if (errors)
        *errors = QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace tolmar::test
