// Renders the public template corpus to PDF and checks, through pdftotext, the texts its
// notes promise. The corpus is read where it lives (ORVANTA_REPORT_CORPUS, by default the
// team's shared folder); without it every case is skipped with a plain message.
#include "reports/ReportEngine.h"
#include "reports/export/ReportExport.h"
#include "support/ReportFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// ORVANTA_REPORT_CORPUS, else the shared folder beside the source tree.
QString corpusDir()
{
    // The environment variable wins, then a folder beside the source tree, then a fixed path. If
    // that last path does not exist, every case is skipped.
    const QByteArray env = qgetenv("ORVANTA_REPORT_CORPUS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString beside = QStringLiteral(ORVANTA_SOURCE_DIR "/../shared/report-corpus");
    if (QFileInfo(beside).isDir())
        return QDir(beside).absolutePath();
    return QStringLiteral("/work/shared/report-corpus");
}

// One master-detail link, with its fields in setDetailLink's argument order.
struct Link {
    const char *detail, *detailField, *master, *masterField;
};

struct CorpusCase {
    const char *file;
    const char *mainDataSet; // the template's name for table "Report"; nullptr: none
    // Links are applied after every table has been set, so both ends already exist.
    std::vector<Link> links;
    std::vector<const char *> variables; // name=value expression pairs as "name=value"
    // Texts the whole document shows, in this order.
    std::vector<const char *> texts;
    int pages = 0; // 0: not checked
    // Per page: texts a given page shows (page number, text).
    std::vector<std::pair<int, const char *>> onPage;
    std::vector<const char *> absent; // texts that must not appear
};

// Each case names its template, the dataset name the Report table gets, and any links and
// variables. It then lists the texts in document order, the expected page count, texts for given
// pages, and texts that must be absent.
std::vector<CorpusCase> cases()
{
    // Texts are checked in document order; page counts only where metrics cannot move them.
    return {
        {"RelClientes.fr3",
         "frxDBClientes",
         {},
         {},
         {"Relatorio de Clientes", "ID", "Nome", "Telefone", "João Lima", "Assinatura", "Pagina 1 de 2"},
         2,
         {{2, "Pagina 2 de 2"}, {2, "João Souza"}},
         {}},
        {"KOSTiK133-Untitled.fr3",
         "frxDBDataset1",
         {},
         {},
         {"Отчет от", "Имя организации", "Блокировка", "ООО «Ромашка»", "2023-10-26", "ООО «Импульс»"},
         1,
         {},
         {}},
        // Codigo and Nome side by side: the width-aligned name starts where the code ends.
        {"relTeste.fr3",
         "Mestre",
         {},
         {},
         {"TITULO DO RELATÓRIO", "1000 Natália Costa", "1007 Ana Almeida"},
         2,
         {},
         {}},
        {"Pedido_GPessoa.fr3",
         "frxPedido_GPessoa",
         {},
         {},
         {"Pedidos Faturados Por Cliente / Unidade", "Cliente: CALÇADOS BEIRA RIO", "Unidade: Matriz", "REF-1010",
          "Total Por Unidade: 10,359.0000", "Unidade: Filial Novo Hamburgo", "Cliente: GRENDENE S/A"},
         0,
         {{1, "Pág: 1 of"}},
         {}},
        {"consommation_par_agent.fr3",
         "group",
         {},
         {},
         {"Consommation pour une désignation par agent", "PAPIER A4 80G (RAMETTE)", "Benali Karim", "2024-03-06", "53",
          "45", "43", "50", "53"},
         2,
         {},
         {}},
        {"Cupom Fiscal Analitico.fr3",
         "frxCupomFiscalAnalitico",
         {},
         {},
         {"RELATÓRIO DE CUPONS EMITIDOS", "Nome Produto", "MEIA CANO ALTO (PAR)", "TOTAIS: 166 23082.9"},
         2,
         {},
         {}},
        {"LISTA_PRODUTOS.fr3",
         "frxDBPRODUTOS",
         {},
         {},
         {"LISTAGEM DE PRODUTOS REFERENTE A PRODUÇÃO", "MATÉRIA PRIMA", "FARINHA DE TRIGO"},
         2,
         {{2, "FARINHA DE TRIGO"}},
         {}},
        {"docmanger-report.fr3",
         "frxDBDataset1",
         {},
         {},
         {"目录", "文件名称", "办发〔2023〕17号", "关于做好年度考核工作的意见", "1/3", "2/3", "3/3"},
         3,
         {},
         {}},
        {"vLonac-report.fr3",
         "frxPoslovnice",
         {{"frxZaposlenici", "PoslovnicaID", "frxPoslovnice", "ID"}},
         {},
         {"Izvještaj o poslovnicama i zaposlenicima", "Poslovnica Zagreb", "Maja Pavlović", "Poslovnica Split"},
         0,
         {},
         {}},
        {"02-CustomerSales-MasterDetail.fr3",
         "Customers",
         {{"Orders", "CUSTOMERID", "Customers", "CUSTOMERID"}, {"OrderDetails", "ORDERID", "Orders", "ORDERID"}},
         {},
         {"strona: 1 / 8", "Bottom-Dollar Markets (BOTTO), Location: Tsawassen / Canada", "ID", "Order Date",
          "10248 2019-07-25", "Nancy Davolio"},
         8,
         {},
         {"Argentina"}},
        {"Huron-Relatorio.fr3",
         "Pedido",
         {{"PedidoProduto", "PEDIDO_ID", "Pedido", "ID"}},
         {},
         {"Dados do pedido", "Razão social: Oliveira & Costa Livraria Ltda", "Vidas Secas", "R$ 34.90", "R$ 209.40",
          "R$ 18,399.90"},
         0,
         {},
         {}},
        {"RelatorioPecasEstoque.fr3",
         "tblRelPecasEstoque",
         {},
         {},
         {"Concessionária Autorizada", "Página: 1 de 1", "Relatório estoque de peças:", "Ribeirão Preto",
          "Sequência:", "Total:"},
         1,
         {},
         {}},
        {"Cennic.fr3", "dsGoodList", {}, {}, {"Цена:", "Артикул:"}, 1, {}, {}},
        {"Etiq_ItemPedido_Sem_Cor.fr3",
         "frxmEtiq_Individual",
         {},
         {},
         {"Referência:", "Qtde.:", "Dt.Entrega:"},
         2, // three labels across, four rows a sheet
         {},
         {}},
        {"06-WplatomatQRCode.fr3", nullptr, {}, {}, {}, 1, {}, {}},
        {"etiquetaCliente.fr3",
         "frxDBDataset1",
         {},
         {},
         {"Ferretería Sánchez S.L.", "CONTACTO: Carmen Ruiz", "Agencia: SEUR", "PORTES:", "PAGADOS", "EXP: A - 1000"},
         1,
         {},
         {"DEBIDOS"}},
        {"Fins-cross-11.fr3", "frxDBDS_base", {}, {}, {"Дата печати:"}, 0, {}, {}},
        {"RelBase.fr3", nullptr, {}, {}, {"WK Technology"}, 1, {}, {}},
        {"RelClientesUF.fr3",
         "frxdtsClienteContrato",
         {},
         {},
         {"WK Technology", "Relatório de clientes por UF", "BA", "Salvador", "CODIGO", "NOME", "VALORTOTAL",
          "Total: 275922.47", "Total BA: 275922.47"},
         0,
         {},
         {}},
        {"Grafico.fr3", "frxdtsBiolife", {}, {}, {"WK Technology"}, 0, {}, {}},
        {"Fins-111.fr3",
         "frxDBDataset69",
         {},
         {},
         {"Список задолжников на 2016-03-01", "ЖЭО: ЖЭО-1", "Итого по отчёту 3008470.67", "Стр. 2 из 2"},
         2,
         {},
         {}},
        {"DANFE.fr3",
         "DadosProdutos",
         {},
         {},
         {"R$ 93.993,08", "DANFE", "FERRAGENS MODELO LTDA", "93,993.08"},
         0,
         {},
         {}},
        {"MapaPedido_Proc.fr3",
         "frxPedido_Itens",
         {{"frxProcesso", "ITEM_ID", "frxPedido_Itens", "ITEM_ID"},
          {"frxBaixaPed", "ITEM_ID", "frxPedido_Itens", "ITEM_ID"}},
         {},
         {"Cliente", "Pedido", "Dt.Entrega", "PICCADILLY", "PC-86080"},
         0,
         {},
         {}},
    };
}

// Objects an object kind draws (barcodes, QR codes): each must print as its drawing, not as
// the empty frame left when the kind refuses the data.
std::vector<const char *> drawnObjects(const char *file)
{
    // Entries are matched by file name with strcmp. A file not listed gets an empty list, and the
    // drawing check is skipped for it.
    static const std::vector<std::pair<const char *, std::vector<const char *>>> kObjects{
        {"Cennic.fr3", {"BarCode1"}},
        {"Etiq_ItemPedido_Sem_Cor.fr3", {"BarCode1"}},
        {"06-WplatomatQRCode.fr3", {"Barcode2D1"}},
        {"Grafico.fr3", {"BarCode1"}},
        {"DANFE.fr3", {"BarCode1"}},
    };
    for (const auto &[name, objects] : kObjects)
        if (std::strcmp(name, file) == 0)
            return objects;
    return {};
}

// gtest calls this to print a case's parameter in failure messages; the file name is enough to
// find the case.
void PrintTo(const CorpusCase &c, std::ostream *os) { *os << c.file; }

class ReportCorpus : public ::testing::TestWithParam<CorpusCase> { };

TEST_P(ReportCorpus, RendersWhatItsNotesPromise)
{
    const CorpusCase &c = GetParam();
    const QDir dir(corpusDir());
    // A missing corpus gives a skip, not a failure, and the message names the folder that was
    // tried.
    if (!dir.exists()) {
        GTEST_SKIP() << "report corpus not found at " << dir.path().toStdString() << ": skipped";
    }
    const QString fr3 = dir.filePath(QString::fromUtf8(c.file));
    // Each template's data script sits beside it under the same base name, with ".sql" in place of
    // ".fr3".
    QString sqlPath = fr3;
    sqlPath.replace(QStringLiteral(".fr3"), QStringLiteral(".sql"));
    SqliteScript db;
    QString error;
    ASSERT_TRUE(db.runFile(sqlPath, &error)) << error.toStdString();

    reports::ReportEngine engine;
    // Set before loading, as in the unit tests, so amounts print with US separators.
    engine.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(engine.loadFromFile(fr3, &error)) << error.toStdString();
    // Each table is set under its own name. The Report table is also set under the template's
    // dataset name, so both names give the same data.
    for (const QString &table : db.tables()) {
        auto ds = db.dataSet(table);
        engine.setDataSet(table, ds);
        if (table == u"Report" && c.mainDataSet)
            engine.setDataSet(QString::fromUtf8(c.mainDataSet), ds);
    }
    for (const Link &l : c.links)
        engine.setDetailLink(QString::fromUtf8(l.detail), QString::fromUtf8(l.detailField), QString::fromUtf8(l.master),
                             QString::fromUtf8(l.masterField));
    // The pair is split at the first '='. The name is what comes before it; the value expression
    // is all the rest, including any later '='.
    for (const char *v : c.variables) {
        const QString s = QString::fromUtf8(v);
        engine.setVariable(s.section(u'=', 0, 0), s.section(u'=', 1));
    }
    // The timer runs from prepare to the end of the PDF export, and the result is only printed.
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(engine.prepare({}, &error)) << error.toStdString();
    // An item of kind Custom counts as drawn. Any other kind with that name counts as an empty
    // frame, which the kind leaves when it refuses its data.
    for (const char *object : drawnObjects(c.file)) {
        int drawn = 0, frames = 0;
        for (const reports::PreparedPage &page : engine.prepared().pages)
            for (const reports::PreparedItem &it : page.items)
                if (it.name == QLatin1String(object))
                    ++(it.kind == reports::PreparedItem::Custom ? drawn : frames);
        EXPECT_GT(drawn, 0) << object << " is not drawn";
        EXPECT_EQ(frames, 0) << object << " left " << frames << " empty frames";
    }
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(engine.exportPdf(pdf, &error)) << error.toStdString();
    // Page counts, times and warnings go to standard output, so a slow or noisy template shows in
    // the log even when it passes.
    std::printf("%s: %d pages in %lld ms\n", c.file, engine.pageCount(), qint64(timer.elapsed()));
    for (const QString &w : engine.warnings())
        std::printf("  note: %s\n", qPrintable(w));

    // Texts are checked on the PDF as pdftotext reads it, which is what a user would see.
    const QStringList pages = PdfPages(pdf);
    ASSERT_FALSE(pages.isEmpty()) << "pdftotext read nothing";
    const QString all = PdfLines(pages.join(u'\n')).join(u'\n');
    // Setting ORVANTA_CORPUS_DUMP prints every page, marking each break, for writing new
    // expectations.
    if (qEnvironmentVariableIsSet("ORVANTA_CORPUS_DUMP"))
        std::printf("%s\n", qPrintable(pages.join(QStringLiteral("\n=== page ===\n"))));
    QStringList expected;
    for (const char *t : c.texts)
        expected << QString::fromUtf8(t);
    QString missing;
    EXPECT_TRUE(ContainsInOrder(all, expected, &missing)) << "missing or out of order: " << missing.toStdString();
    // A page count of zero in the case skips this check.
    if (c.pages) {
        EXPECT_EQ(pages.size(), c.pages);
    }
    for (const auto &[page, text] : c.onPage) {
        // ASSERT first, because pages[page - 1] would be out of range for a page past the end.
        ASSERT_LE(page, pages.size());
        EXPECT_TRUE(PdfLines(pages[page - 1]).join(u'\n').contains(QString::fromUtf8(text)))
            << "page " << page << " lacks " << text;
    }
    for (const char *t : c.absent)
        EXPECT_FALSE(all.contains(QString::fromUtf8(t))) << "unexpected " << t;

    // Every export format writes the same pages; the web page holds the first promised text.
    reports::ExportOptions options;
    // 30 dpi keeps the raster exports, such as the TIFF pages, small and fast.
    options.imageDpi = 30;
    for (auto format : {reports::ExportFormat::Xlsx, reports::ExportFormat::Ods, reports::ExportFormat::Odt,
                        reports::ExportFormat::Rtf, reports::ExportFormat::Html, reports::ExportFormat::Tiff}) {
        const QString out = tmp.filePath(QStringLiteral("out.") + reports::ExportExtension(format));
        // Every format is exported from the same prepared pages, without preparing again.
        EXPECT_TRUE(reports::ExportReport(engine.prepared(), format, out, &error, options))
            << reports::ExportExtension(format).toStdString() << ": " << error.toStdString();
        EXPECT_GT(QFileInfo(out).size(), 0);
    }
    QFile html(tmp.filePath(QStringLiteral("out.html")));
    // Skipped when a case promises no text, or when the HTML file cannot be opened.
    if (!c.texts.empty() && html.open(QIODevice::ReadOnly)) {
        // Compared without spaces: pdftotext joins and collapses what the page shows.
        static const QRegularExpression space(QStringLiteral("\\s+"));
        // Whitespace is removed from the page and from the HTML-escaped expected text. For
        // example, "Dados do pedido" is looked for as "Dadosdopedido", and an '&' becomes "&amp;"
        // first.
        const QString page = QString::fromUtf8(html.readAll()).remove(space);
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.texts.front()).toHtmlEscaped().remove(space))) << c.texts.front();
    }
}

// Each case is named after its file up to the first dot, with other non-alphanumeric characters as
// '_'. For example, "02-CustomerSales-MasterDetail.fr3" becomes "02_CustomerSales_MasterDetail".
// The cast to uchar keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Templates, ReportCorpus, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<CorpusCase> &info) {
                             std::string name;
                             for (const char *p = info.param.file; *p && *p != '.'; ++p)
                                 name += std::isalnum(uchar(*p)) ? *p : '_';
                             return name;
                         });

} // namespace

// The offscreen platform is set before QGuiApplication is created, so rendering and export need no
// display. InitGoogleTest runs first and removes its own flags from argv.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
