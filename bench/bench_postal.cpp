// Lookups in a postal-code dictionary of the nation's size (about 120,000
// postcodes in 1,900 municipalities): a postcode as the record input form
// looks it up (the dictionary opened for the one lookup), a postcode on an
// open dictionary, districts by the beginning of their name, and one step
// of the dictionary window's walk (a prefecture's municipalities and the
// districts of one). The goal: under 5 ms each.
//
//   bench_postal [--dictionary FILE] [--runs N]
//   (without a file a dictionary of that size is made for the run)

#include "bench/BenchTiming.h"
#include "core/data/DataModule.h"
#include "records/postal/PostalDictionary.h"
#include "records/postal/PostalDictionaryBuilder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace quenlar;
using namespace quenlar::postal;
using quenlar::bench::out;
using quenlar::bench::timed;

namespace {

PostalRows nationSized()
{
    PostalRows rows;
    const QString kana = QStringLiteral("ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜ");
    const QString kanji = QStringLiteral("東西南北上下中本新古大小山川田村町野原松竹梅");
    for (int m = 0; m < 1900; ++m) {
        const int kenno = 1 + m % 47;
        const int kuno = (1 + m % 47) * 1000 + 100 + m / 47;
        rows.municipalities << Municipality{kenno, kuno, kana.mid(m % kana.size(), 1) + kana.mid(m / 47 % kana.size(), 3),
                                            kanji.mid(m % kanji.size(), 2) + QStringLiteral("市")};
        for (int d = 0; d < 63; ++d) {
            const int code = (m * 63 + d) * 83 % 9999999;
            rows.districts << District{kenno, kuno, kana.mid(d % kana.size(), 2) + kana.mid(m % kana.size(), 2),
                                       QStringLiteral("%1").arg(code, 7, 10, QLatin1Char('0')),
                                       kanji.mid(d % kanji.size(), 1) + kanji.mid((d + m) % kanji.size(), 2)};
        }
    }
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("dictionary"), QStringLiteral("a dictionary file"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("runs"), QStringLiteral("n"), QStringLiteral("200")});
    parser.process(app);
    const int runs = parser.value(QStringLiteral("runs")).toInt();

    QTemporaryDir dir;
    QString file = parser.value(QStringLiteral("dictionary"));
    PostalRows rows;
    if (file.isEmpty()) {
        file = dir.filePath(QStringLiteral("youbindic/youbin.db"));
        rows = nationSized();
        QString error;
        if (!writeDictionary(file, rows, QStringLiteral("bench"), &error)) {
            out() << "cannot write the dictionary: " << error << Qt::endl;
            return 1;
        }
    }
    PostalDictionaryQueries queries;
    if (!queries.open(file)) {
        out() << "cannot open " << file << Qt::endl;
        return 1;
    }
    // Codes and names to look up: of the made rows, or found in the given file.
    QStringList codes;
    QStringList names;
    if (!rows.districts.isEmpty()) {
        for (int i = 0; i < runs; ++i) {
            const District &d = rows.districts.at(i * 7919 % rows.districts.size());
            codes << d.postcode;
            names << d.name.left(2);
        }
    } else {
        for (int i = 0; i < runs; ++i) {
            codes << QStringLiteral("1000001") << QStringLiteral("5300001") << QStringLiteral("0600000");
            names << QStringLiteral("千代田") << QStringLiteral("梅田") << QStringLiteral("大通");
        }
    }

    out() << "postal-code dictionary " << dictionaryInfo(file).districts << " postcodes" << Qt::endl;
    int i = 0;
    TAD4 ad4;
    ad4.setProgramFolder(QFileInfo(QFileInfo(file).absolutePath()).absolutePath());
    const bool inProgramFolder = QFileInfo(file).fileName() == u"youbin.db"
                                 && QFileInfo(file).absoluteDir().dirName().compare(u"youbindic", Qt::CaseInsensitive) == 0;
    if (inProgramFolder) {
        const double form = timed(runs, [&] {
            QString answer;
            ad4.YoubinjyusyoSyutoku(codes.at(i++ % codes.size()), answer);
        });
        bench::row(QStringLiteral("postcode, as the form asks"), form, QStringLiteral("goal"), 5);
    }
    i = 0;
    const double byCode = timed(runs, [&] { queries.byPostcode(codes.at(i++ % codes.size())); });
    bench::row(QStringLiteral("postcode, dictionary open"), byCode, QStringLiteral("goal"), 5);
    i = 0;
    const double byName = timed(runs, [&] { queries.byDistrictName(names.at(i++ % names.size())); });
    bench::row(QStringLiteral("district name beginning"), byName, QStringLiteral("goal"), 5);
    i = 0;
    const double walk = timed(runs, [&] {
        const QList<Municipality> list = queries.municipalities(1 + i++ % 47);
        if (!list.isEmpty())
            queries.districts(list.constFirst().kuno);
    });
    bench::row(QStringLiteral("prefecture to its first districts"), walk, QStringLiteral("goal"), 5);
    return 0;
}
