// Renders the public template corpus to PDF and checks, through pdftotext, the texts its
// notes promise. The corpus is read where it lives (ORVANTA_REPORT_CORPUS, by default the
// team's shared folder); without it every case is skipped with a plain message.
#include "reports/ReportEngine.h"
#include "support/ReportFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString corpusDir()
{
    const QByteArray env = qgetenv("ORVANTA_REPORT_CORPUS");
    return env.isEmpty() ? QStringLiteral("/work/shared/report-corpus") : QString::fromLocal8Bit(env);
}

struct Link {
    const char *detail, *detailField, *master, *masterField;
};

struct CorpusCase {
    const char *file;
    const char *mainDataSet; // the template's name for table "Report"; nullptr: none
    std::vector<Link> links;
    std::vector<const char *> variables; // name=value expression pairs as "name=value"
    // Texts the whole document shows, in this order.
    std::vector<const char *> texts;
    int pages = 0; // 0: not checked
    // Per page: texts a given page shows (page number, text).
    std::vector<std::pair<int, const char *>> onPage;
    std::vector<const char *> absent; // texts that must not appear
};

std::vector<CorpusCase> cases()
{
    return {
        {"RelClientes.fr3", "frxDBClientes", {}, {}, {"Relatorio de Clientes", "ID", "Nome", "Telefone", "João Lima", "Assinatura", "Pagina 1 de 2"}, 2, {{2, "Pagina 2 de 2"}}, {}},
    };
}

class ReportCorpus : public ::testing::TestWithParam<CorpusCase> { };

TEST_P(ReportCorpus, RendersWhatItsNotesPromise)
{
    const CorpusCase &c = GetParam();
    const QDir dir(corpusDir());
    if (!dir.exists()) {
        GTEST_SKIP() << "report corpus not found at " << dir.path().toStdString() << ": skipped";
    }
    const QString fr3 = dir.filePath(QString::fromUtf8(c.file));
    QString sqlPath = fr3;
    sqlPath.replace(QStringLiteral(".fr3"), QStringLiteral(".sql"));
    SqliteScript db;
    QString error;
    ASSERT_TRUE(db.runFile(sqlPath, &error)) << error.toStdString();

    reports::ReportEngine engine;
    engine.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(engine.loadFromFile(fr3, &error)) << error.toStdString();
    for (const QString &table : db.tables()) {
        auto ds = db.dataSet(table);
        engine.setDataSet(table, ds);
        if (table == u"Report" && c.mainDataSet)
            engine.setDataSet(QString::fromUtf8(c.mainDataSet), ds);
    }
    for (const Link &l : c.links)
        engine.setDetailLink(QString::fromUtf8(l.detail), QString::fromUtf8(l.detailField),
                             QString::fromUtf8(l.master), QString::fromUtf8(l.masterField));
    for (const char *v : c.variables) {
        const QString s = QString::fromUtf8(v);
        engine.setVariable(s.section(u'=', 0, 0), s.section(u'=', 1));
    }
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(engine.prepare({}, &error)) << error.toStdString();
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(engine.exportPdf(pdf, &error)) << error.toStdString();
    std::printf("%s: %d pages in %lld ms\n", c.file, engine.pageCount(), qint64(timer.elapsed()));
    for (const QString &w : engine.warnings())
        std::printf("  note: %s\n", qPrintable(w));

    const QStringList pages = PdfPages(pdf);
    ASSERT_FALSE(pages.isEmpty()) << "pdftotext read nothing";
    const QString all = PdfLines(pages.join(u'\n')).join(u'\n');
    if (qEnvironmentVariableIsSet("ORVANTA_CORPUS_DUMP"))
        std::printf("%s\n", qPrintable(pages.join(QStringLiteral("\n=== page ===\n"))));
    QStringList expected;
    for (const char *t : c.texts)
        expected << QString::fromUtf8(t);
    QString missing;
    EXPECT_TRUE(ContainsInOrder(all, expected, &missing)) << "missing or out of order: " << missing.toStdString();
    if (c.pages) {
        EXPECT_EQ(pages.size(), c.pages);
    }
    for (const auto &[page, text] : c.onPage) {
        ASSERT_LE(page, pages.size());
        EXPECT_TRUE(PdfLines(pages[page - 1]).join(u'\n').contains(QString::fromUtf8(text)))
            << "page " << page << " lacks " << text;
    }
    for (const char *t : c.absent)
        EXPECT_FALSE(all.contains(QString::fromUtf8(t))) << "unexpected " << t;
}

INSTANTIATE_TEST_SUITE_P(Templates, ReportCorpus, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<CorpusCase> &info) {
                             std::string name;
                             for (const char *p = info.param.file; *p && *p != '.'; ++p)
                                 name += std::isalnum(uchar(*p)) ? *p : '_';
                             return name;
                         });

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
