#include "PdfText.h"
#include "app/CommandLine.h"
#include "document/ImageCache.h"
#include "export/Export.h"
#include "export/OutputBudget.h"
#include "export/PageImport.h"
#include "platform/graphics/PictureFile.h"
#include "platform/richtext/RichTextImport.h"
#include "platform/richtext/RichTextWriter.h"
#include "platform/text/TextOps.h"
#include "platform/text/Utf.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include <malloc.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velkin;
namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// How often `piece` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

QByteArray pngOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A JPEG stored `width` x `height` that its EXIF orientation (1 to 8) turns
// when it is shown, as phones write them; 0 writes none.
QByteArray photo(int width, int height, int orientation)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    // APP1: "Exif", a big-endian TIFF header and one entry, the orientation (0x0112) as a SHORT.
    const QByteArray exif("\xFF\xE1\0\x22" "Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 29);
    return orientation > 0 ? bytes.insert(2, exif + char(orientation) + QByteArray(6, '\0')) : bytes;
}

using velkin::testing::pdfText;

class ExportFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps runs of other build trees on this machine apart.
        folder = fs::temp_directory_path()
                 / ("velkin-export-test-" + std::to_string(getpid()) + "-"
                    + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs the command line and returns its status, with what it wrote to standard error.
    int run(const std::vector<std::string>& arguments, std::string& message)
    {
        std::vector<std::string> all{"velkin"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        ::testing::internal::CaptureStderr();
        const int status = CommandLine::dispatch(all);
        message = ::testing::internal::GetCapturedStderr();
        return status;
    }

    fs::path folder;
};

// A document with every construct the page knows.
const char16_t* everyConstruct = u"# Every construct\n\n"
                                 u"Some **bold**, *italic*, ***both***, ~~gone~~, <u>under</u>, H<sub>2</sub>O, "
                                 u"mc<sup>2</sup>, `code`, `#f80`, a [link](https://example.com) and <me@example.com>.\n"
                                 u"Second line  \nafter a break[^n].\n\n"
                                 u"Setext\n---\n\n"
                                 u"```swift\nlet answer = 42\n```\n\n"
                                 u"    indented code\n\n"
                                 u"> Quoted words\n\n"
                                 u"> [!WARNING]\n> Careful now\n\n"
                                 u"- alpha\n- beta\n  1. nested\n- [x] ticked\n- [ ] open\n\n"
                                 u"3. third\n4. fourth\n\n"
                                 u"| Name | Qty |\n| :--- | ---: |\n| Apples | 3 |\n\n"
                                 u"---\n\n"
                                 u"![Tiles](pic.png)\n\n"
                                 u"[^n]: The footnote text.\n";

} // namespace

TEST(ExportFormat, NamesRawValuesAndExtensions)
{
    EXPECT_EQ(ExportFormat::named("HTM"), ExportFormat(ExportFormat::html));
    EXPECT_EQ(ExportFormat::named("Html"), ExportFormat(ExportFormat::html));
    EXPECT_EQ(ExportFormat::named("PDF"), ExportFormat(ExportFormat::pdf));
    EXPECT_EQ(ExportFormat::named("rTf"), ExportFormat(ExportFormat::rtf));
    EXPECT_FALSE(ExportFormat::named("md"));
    EXPECT_FALSE(ExportFormat::named(""));
    EXPECT_FALSE(ExportFormat::named(".pdf"));
    EXPECT_EQ(ExportFormat::fromRawValue(2), ExportFormat(ExportFormat::rtf));
    EXPECT_FALSE(ExportFormat::fromRawValue(3));
    EXPECT_FALSE(ExportFormat::fromRawValue(-1));
    const auto all = ExportFormat::allCases();
    EXPECT_EQ(std::string(ExportFormat(all[0]).fileExtension()) + ExportFormat(all[1]).fileExtension()
                  + ExportFormat(all[2]).fileExtension(),
              "pdfhtmlrtf");
}

TEST_F(ExportFolder, OnlyRegularFilesThatDecodeAsPicturesAreEmbedded)
{
    writeBytes(folder / "id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"
                                      "-----END OPENSSH PRIVATE KEY-----\n");
    writeBytes(folder / "notes.png", "not a picture at all");
    fs::create_directories(folder / "folder.png");
    {
        // Bigger than the cap; sparse, so it costs no disk.
        std::ofstream(folder / "huge.png").close();
        fs::resize_file(folder / "huge.png", PictureFile::maximumBytes + 1);
    }
    const QByteArray png = pngOfSize(1240, 620);
    writeBytes(folder / "real.png", std::string(png.constData(), size_t(png.size())));

    MarkdownHTML::Options options;
    options.baseURL = Url::fileURL((folder / "doc.md").string());
    const std::string body = u8(MarkdownHTML::body(
        u"![a](/etc/passwd)\n\n![b](id_ed25519)\n\n![c](notes.png)\n\n![d](folder.png)\n\n![e](huge.png)\n\n"
        u"![f](/dev/zero)\n\n![g](real.png)",
        options));
    EXPECT_NE(body.find("<img src=\"/etc/passwd\" alt=\"a\">"), std::string::npos);
    EXPECT_NE(body.find("<img src=\"id_ed25519\" alt=\"b\">"), std::string::npos);
    EXPECT_NE(body.find("<img src=\"notes.png\" alt=\"c\">"), std::string::npos);
    EXPECT_NE(body.find("<img src=\"folder.png\" alt=\"d\">"), std::string::npos);
    EXPECT_NE(body.find("<img src=\"huge.png\" alt=\"e\">"), std::string::npos);
    EXPECT_NE(body.find("<img src=\"/dev/zero\" alt=\"f\">"), std::string::npos);
    EXPECT_EQ(body.find("root:"), std::string::npos);
    EXPECT_EQ(body.find("BEGIN OPENSSH"), std::string::npos);
    // One data address only: the real picture's, sized to the 620-point measure.
    EXPECT_EQ(body.find("data:"), body.rfind("data:"));
    EXPECT_NE(body.find("<img src=\"data:image/png;base64,iVBOR"), std::string::npos);
    EXPECT_NE(body.find("width=\"620\" height=\"310\" alt=\"g\""), std::string::npos);
}

// How often `path` is opened while `work` runs (0 when it cannot be watched).
int opensDuring(const fs::path& path, const std::function<void()>& work)
{
    const int fd = inotify_init1(IN_NONBLOCK);
    // Opens and closes alternate, so the kernel never folds one open into the last.
    if (fd < 0 || inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
        if (fd >= 0)
            close(fd);
        work();
        return 0;
    }
    work();
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
            opens += (reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN) ? 1 : 0;
    close(fd);
    return opens;
}

TEST_F(ExportFolder, APictureShownManyTimesIsReadOnceAndWrittenAlikeEachTime)
{
    const QByteArray png = pngOfSize(40, 20);
    writeBytes(folder / "pic.png", std::string(png.constData(), size_t(png.size())));
    U16String many;
    for (int i = 0; i < 10; ++i)
        many += u"![fig](pic.png)\n\nText ![in](./pic.png) text.\n\n- item ![li](pic.png)\n\n> ![q](pic.png)\n\n"
                u"[^n" + TextOps::number(i) + u"]: note ![fn](pic.png)\n\n";
    for (const bool embeds : {true, false}) {
        SCOPED_TRACE(embeds ? "embedded" : "by address");
        MarkdownHTML::Options options;
        options.baseURL = Url::fileURL((folder / "doc.md").string());
        options.embedsImages = embeds;
        std::string once;
        std::string body;
        const int opensForOne = opensDuring(folder / "pic.png", [&] { once = u8(MarkdownHTML::body(u"![fig](pic.png)", options)); });
        const int opens = opensDuring(folder / "pic.png", [&] { body = u8(MarkdownHTML::body(many, options)); });
        if (opensForOne == 0)
            GTEST_SKIP() << "the file's opens cannot be watched here";
        EXPECT_EQ(opens, opensForOne);
        // Every reference carries what a single one does.
        const std::string source = once.substr(once.find("<img src=\""), once.find(" alt=") - once.find("<img src=\""));
        EXPECT_NE(source.find(embeds ? "data:image/png;base64," : "pic.png\" width=\"40\" height=\"20\""), std::string::npos);
        size_t count = 0;
        for (size_t at = body.find(source); at != std::string::npos; at = body.find(source, at + 1))
            ++count;
        EXPECT_EQ(count, embeds ? 50u : 40u);  // by address, "./pic.png" keeps its own spelling
    }
    // Every export reads the file as often for all those uses as for one (a
    // photo's bytes are carried into the RTF as they are).
    writeBytes(folder / "photo.jpg", photo(40, 20, 0).toStdString());
    MarkdownHTML::Options options;
    options.baseURL = Url::fileURL((folder / "doc.md").string());
    for (const std::string name : {"pic.png", "photo.jpg"})
        for (const char* format : {"html", "rtf", "pdf"}) {
            const std::string uses = std::regex_replace(u8(many), std::regex("pic\\.png"), name);
            const fs::path out = folder / (std::string("out.") + format);
            const auto exported = [&](const std::string& markdown) {
                return opensDuring(folder / name, [&] { Export::write(u16(markdown), out, *ExportFormat::named(format), options); });
            };
            EXPECT_EQ(exported(uses), exported("![p](" + name + ")")) << name << " " << format;
        }
}

TEST_F(ExportFolder, PicturesKeepTheirAddressWhenNotEmbedded)
{
    const QByteArray png = pngOfSize(40, 20);
    writeBytes(folder / "a b.png", std::string(png.constData(), size_t(png.size())));
    MarkdownHTML::Options options;
    options.baseURL = Url::fileURL((folder / "doc.md").string());
    options.embedsImages = false;
    EXPECT_EQ(u8(MarkdownHTML::body(u"![x](<a b.png>)", options)),
              "<figure><img src=\"a b.png\" width=\"40\" height=\"20\" alt=\"x\"><figcaption>x</figcaption></figure>\n");
    // Remote pictures are never fetched.
    EXPECT_EQ(u8(MarkdownHTML::body(u"![x](https://example.com/p.png)", options)).find("width"), std::string::npos);
}

TEST_F(ExportFolder, APercentEncodedPictureAddressFindsItsFile)
{
    const QByteArray png = pngOfSize(40, 20);
    writeBytes(folder / "pic two.png", std::string(png.constData(), size_t(png.size())));
    MarkdownHTML::Options options;
    options.baseURL = Url::fileURL((folder / "doc.md").string());
    const std::string body = u8(MarkdownHTML::body(u"![Second](pic%20two.png)\n\nin ![x](pic%20two.png) text", options));
    EXPECT_EQ(body.find("src=\"pic%20two.png\""), std::string::npos);
    EXPECT_NE(body.find("<figure><img src=\"data:image/png;base64,iVBOR"), std::string::npos);
    EXPECT_NE(body.find("in <img src=\"data:image/png;base64,iVBOR"), std::string::npos);
    // Not embedded, the address stays as written and the picture is still measured.
    options.embedsImages = false;
    EXPECT_NE(u8(MarkdownHTML::body(u"![Second](pic%20two.png)", options)).find("src=\"pic%20two.png\" width=\"40\""),
              std::string::npos);
}

TEST(Export, FittingPicturesForThePrintedPage)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    const std::pair<QSize, QSizeF> cases[] = {
        {QSize(1000, 500), QSizeF(468, 234)}, {QSize(300, 900), QSizeF(107, 320)}, {QSize(200, 100), QSizeF(200, 100)}};
    int n = 0;
    for (const auto& [size, expected] : cases) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QString name = QStringLiteral("picture-%1").arg(n++);
        document.addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat format;
        format.setName(name);
        cursor.insertImage(format);
    }
    QTextImageFormat missing;
    missing.setName(QStringLiteral("missing"));
    missing.setWidth(11);
    cursor.insertImage(missing);
    Export::fitPictures(document);
    std::vector<QSizeF> sizes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            for (int k = 0; k < it.fragment().length(); ++k) {
                QTextCursor at(&document);
                at.setPosition(it.fragment().position() + k + 1);
                const QTextImageFormat f = at.charFormat().toImageFormat();
                sizes.emplace_back(f.width(), f.height());
            }
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[0], cases[0].second);
    EXPECT_EQ(sizes[1], cases[1].second);
    EXPECT_EQ(sizes[2], cases[2].second);
    EXPECT_EQ(sizes[3].width(), 11);  // a picture that does not decode is left as it is
}

// A refusal names figures that mean something: a count of cells there is room for, or, when the
// text alone fills the memory (measured again once the page is made), that it leaves no room.
TEST(OutputBudget, TableRefusalsNameTheRoomLeft)
{
    using namespace OutputBudget;
    const uint64_t mb = 1000000;
    const auto some = tableRefusal(Output::pdf, 100000, 10000000, 400 * mb);
    ASSERT_TRUE(some);
    EXPECT_EQ(*some, "the document's tables are too large to export as PDF with the 400 MB of memory at hand: at most "
                     "50,592 table cells and lines of cells beside its 100 KB of text, and it has 10,000,000");
    const auto none = tableRefusal(Output::rtf, 4400000, 2100000, 927 * mb);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, "the document's tables are too large to export as RTF with the 927 MB of memory at hand: its 4 MB "
                     "of text leave no room for table cells, and it has 2,100,000");
    EXPECT_FALSE(tableRefusal(Output::png, 100000, 1000, 400 * mb));
}

TEST(PageImport, ElementsQtDoesNotKnowAreMapped)
{
    const U16String page = MarkdownHTML::document(u"![a](x.png)\n\n~~s~~\n\n3. c\n4. d\n\nx[^n]\n\n[^n]: note",
                                                  MarkdownHTML::Options{u"T", MarkdownFontFamily::serif, {}, true});
    EXPECT_EQ(PageImport::familyOf(page), MarkdownFontFamily::serif);
    const U16String html = PageImport::importableHTML(page);
    for (const char16_t* gone : {u"<figure", u"<figcaption", u"<article", u"<section", u"<del>", u"<ol start", u"var(--"})
        EXPECT_FALSE(TextOps::contains(html, gone)) << u8(gone);
    EXPECT_TRUE(TextOps::contains(html, u"<li>3. c</li>"));
    EXPECT_TRUE(TextOps::contains(html, u"<li>4. d</li>"));
    EXPECT_TRUE(TextOps::contains(html, u"'DejaVu Serif'"));
}

// The pictures an imported page shows, in text order, by the size Qt will lay out.
std::vector<QSize> importedPictures(QTextDocument& document)
{
    std::vector<QSize> sizes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QString name = it.fragment().charFormat().toImageFormat().name();
                sizes.push_back(document.resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().size());
            }
    return sizes;
}

TEST_F(ExportFolder, ImportedPicturesComeOnlyThroughOurOwnLoading)
{
    // A picture beside the working directory, a pipe, a device and a missing
    // file: none of them may be read by Qt behind our back, and none may block.
    writeBytes(folder / "beside.png", pngOfSize(30, 20).toStdString());
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    const U16String page = u16("<p>one <img src=\"beside.png\" alt=\"relative\"> two "
                               "<img src=\"pipe.png\" alt=\"a &amp; b\"> three <img src=\"/dev/stdin\" alt=\"\"> "
                               "<img src=\"file://" + (folder / "pipe.png").string() + "\" alt=\"piped\"> "
                               "<img src=\"file://" + (folder / "beside.png").string() + "\" alt=\"kept\"></p>\n"
                               "<p><img src=\"gone.png\" alt=\"caption\"></p>\n<p class=\"figcaption\">caption</p>");
    auto document = PageImport::load(page);
    fs::current_path(before);
    // Only the absolute file address of a real picture is loaded; the others give way to their alt text.
    EXPECT_EQ(importedPictures(*document), std::vector<QSize>{QSize(30, 20)});
    const QString text = document->toPlainText();
    EXPECT_TRUE(text.contains("one relative two a & b three piped")) << text.toStdString();
    EXPECT_EQ(text.count("caption"), 1) << text.toStdString();
    // Data addresses are decoded by our rules too: a picture, and bytes that are none.
    const QByteArray png = pngOfSize(4, 3).toBase64();
    auto data = PageImport::load(u16("<p><img src=\"data:image/png;base64," + png.toStdString()
                                     + "\" alt=\"x\"><img src=\"data:image/png;base64,AAAA\" alt=\"y\"></p>"));
    EXPECT_EQ(importedPictures(*data), std::vector<QSize>{QSize(4, 3)});
    EXPECT_EQ(data->toPlainText().right(1), "y");
}

TEST_F(ExportFolder, EveryConstructSurvivesTheThreeFormats)
{
    const QByteArray png = pngOfSize(900, 300);
    writeBytes(folder / "pic.png", std::string(png.constData(), size_t(png.size())));
    MarkdownHTML::Options options;
    options.title = u"Every";
    options.baseURL = Url::fileURL((folder / "doc.md").string());

    ASSERT_FALSE(Export::write(everyConstruct, folder / "out.html", ExportFormat::html, options));
    const std::string html = readBytes(folder / "out.html");
    EXPECT_EQ(html, u8(MarkdownHTML::document(everyConstruct, options)));
    for (const char* piece :
         {"<h1>Every construct</h1>", "<strong>bold</strong>", "<em>italic</em>", "<strong><em>both</em></strong>",
          "<del>gone</del>", "<u>under</u>", "<sub>2</sub>", "<sup>2</sup>", "<code>code</code>", "color:#ff8800",
          "<a href=\"https://example.com\">link</a>", "href=\"mailto:me@example.com\"", "<br>\nafter a break",
          "<h2>Setext</h2>", "<span class=\"tok-keyword\">let</span>", "<pre><code>indented code</code></pre>",
          "<blockquote>\n<p>Quoted words</p>", "alert alert-warning", "<li>alpha</li>", "<ol>\n<li>nested</li>",
          "&#9745;", "&#9744;", "<ol start=\"3\">", "<th>Name</th><th style=\"text-align:right\">Qty</th>", "<hr>",
          "<figure><img src=\"data:image/png;base64,", "width=\"620\" height=\"207\"", "id=\"fn-n\"",
          "The footnote text."})
        EXPECT_NE(html.find(piece), std::string::npos) << piece;

    ASSERT_FALSE(Export::write(everyConstruct, folder / "out.rtf", ExportFormat::rtf, options));
    const std::string rtf = readBytes(folder / "out.rtf");
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    for (const char* piece : {"Every construct", "\\b", "\\i", "\\strike", "\\ul", "\\sub", "\\super", "Quoted words",
                              "Careful now", "alpha", "nested", "\\trowd", "Apples", "\\pict\\pngblip", "\\picwgoal9360",
                              "\\pichgoal3120", "HYPERLINK \"https://example.com\"", "The footnote text.", "3.\\tab}", "third",
                              "answer = ", "\\u9745?"})
        EXPECT_NE(rtf.find(piece), std::string::npos) << piece;
    // Braces balance, so readers see one group.
    int depth = 0;
    for (size_t k = 0; k < rtf.size(); ++k) {
        if (rtf[k] == '\\') {
            ++k;
            continue;
        }
        depth += rtf[k] == '{' ? 1 : rtf[k] == '}' ? -1 : 0;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);

    ASSERT_FALSE(Export::write(everyConstruct, folder / "out.pdf", ExportFormat::pdf, options));
    const std::string pdf = readBytes(folder / "out.pdf");
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    if (const auto text = pdfText(folder / "out.pdf")) {
        for (const char* words : {"Every construct", "bold", "Quoted words", "Careful now", "alpha", "Apples",
                                  "let answer = 42", "indented code", "third", "The footnote text."})
            EXPECT_NE(text->find(words), std::string::npos) << words;
    }
}

// A picture comes out of every format as the editor shows it: without a
// description wherever it stands, upright as its file says, however thin, and
// once in the PDF however often it is shown.
TEST_F(ExportFolder, EveryPictureComesOutAsTheEditorShowsIt)
{
    writeBytes(folder / "pic.png", pngOfSize(40, 20).toStdString());
    writeBytes(folder / "turned.jpg", photo(80, 40, 6).toStdString());
    writeBytes(folder / "upright.jpg", photo(80, 40, 1).toStdString());
    writeBytes(folder / "thin.png", pngOfSize(1000, 1).toStdString());
    writeBytes(folder / "wide.png", pngOfSize(1000, 200).toStdString());
    writeBytes(folder / "tall.png", pngOfSize(300, 1500).toStdString());
    writeBytes(folder / "small.png", pngOfSize(60, 40).toStdString());
    // Kinds Qt reads through plugins, made here by the same plugins; a TIFF turned as its orientation says.
    QImage green(50, 30, QImage::Format_RGB32);
    green.fill(Qt::green);
    green.save(QString::fromStdString((folder / "p.webp").string()), "WEBP");
    green.save(QString::fromStdString((folder / "p.tiff").string()), "TIFF");
    QImageWriter turnedTiff(QString::fromStdString((folder / "turned.tif").string()), "TIFF");
    turnedTiff.setTransformation(QImageIOHandler::TransformationRotate90);
    turnedTiff.write(green);
    writeBytes(folder / "p.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"40\">"
                                 "<rect width=\"60\" height=\"40\" fill=\"red\"/></svg>\n");
    // The reader a row needs ("" for those Qt always has); the markdown; a piece of the page, of each
    // picture of the RTF and of the PDF's one picture. The PDF draws each picture as large as the RTF.
    const std::tuple<const char*, const char16_t*, const char*, const char*, const char*> rows[] = {
        {"", u"See ![](pic.png) here.", "height=\"20\" alt=\"\"> here.</p>", "\\pngblip\\picw40\\pich20\\picwgoal800", "/Width 40"},
        {"", u"| a | b |\n|---|---|\n| x ![](pic.png) | y |", "alt=\"\"></td><td>y</td>", "\\pngblip\\picw40", "/Width 40"},
        {"", u"- item ![](pic.png) z", "alt=\"\"> z</li>", "\\pngblip\\picw40", "/Width 40"},
        {"", u"> ![](pic.png) q", "alt=\"\"> q</p>", "\\pngblip\\picw40", "/Width 40"},
        {"", u"A ![](turned.jpg) photo", "width=\"40\" height=\"80\"", "\\jpegblip\\picw40\\pich80\\picwgoal800\\pichgoal1600",
         "/Width 40\n/Height 80"},
        // Carried as its own bytes: the file's EXIF segment, not a new encoding's JFIF one.
        {"", u"![u](upright.jpg)", "width=\"80\" height=\"40\"", "\\jpegblip\\picw80\\pich40\\picwgoal1600\\pichgoal800\n"
         "ffd8ffe1", "/Width 80\n/Height 40"},
        {"", u"![](thin.png)", "width=\"620\" height=\"1\"", "\\picwgoal9360\\pichgoal20\n", "/Width 1000\n/Height 1"},
        {"", u"![](pic.png) ![](pic.png)![](pic.png)\n\n![r](pic.png)\n\n| ![](pic.png) |\n|---|\n| ![c](pic.png) |",
         "alt=\"\"> <img", "\\pngblip\\picw40", "/Width 40"},
        // Wider than the page: 468 points wide; narrower: as it is; taller than 320 points: 320 high.
        {"", u"![](wide.png)", "width=\"620\" height=\"124\"", "\\picwgoal9360\\pichgoal1880", "/Width 1000"},
        {"", u"![](small.png)", "width=\"60\" height=\"40\"", "\\picwgoal1200\\pichgoal800", "/Width 60"},
        {"", u"![](tall.png)", "width=\"64\" height=\"320\"", "\\picwgoal1280\\pichgoal6400", "/Width 192"},
        {"", u"| a | b |\n|---|---|\n| ![](wide.png) | ![](tall.png) |", "alt=\"\"></td><td><img", "\\picwgoal", "/Width 1000"},
        {"", u"- item ![](wide.png)\n  - inner ![](small.png)", "alt=\"\"></li>", "\\picwgoal", "/Width 1000"},
        {"", u"> quoted ![](tall.png)\n>\n> ![](wide.png)", "<blockquote>", "\\picwgoal", "/Width 1000"},
        {"webp", u"A ![](p.webp) b", "<img src=\"data:image/webp;base64,", "\\pngblip\\picw50\\pich30\\picwgoal1000", "/Width 50"},
        {"tiff", u"![t](p.tiff)", "<img src=\"data:image/tiff;base64,", "\\pngblip\\picw50\\pich30", "/Width 50"},
        {"tiff", u"![](turned.tif)", "width=\"30\" height=\"50\"", "\\picw30\\pich50\\picwgoal600\\pichgoal1000", "/Width 30"},
        {"svg", u"| ![](p.svg) |\n|---|\n| x |", "<img src=\"data:image/svg+xml;base64,", "\\pngblip\\picw60\\pich40", "/Width 60"},
    };
    MarkdownHTML::Options options;
    options.baseURL = Url::fileURL((folder / "doc.md").string());
    const QList<QByteArray> readers = QImageReader::supportedImageFormats();
    std::string skipped;
    // The size each picture of the RTF is shown at, in points.
    const auto rtfSizes = [](const std::string& rtf) {
        std::vector<QSizeF> sizes;
        const std::regex goal("\\\\picwgoal(\\d+)\\\\pichgoal(\\d+)");
        for (auto it = std::sregex_iterator(rtf.begin(), rtf.end(), goal); it != std::sregex_iterator(); ++it)
            sizes.emplace_back(std::stod((*it)[1]) / 20, std::stod((*it)[2]) / 20);
        return sizes;
    };
    const auto sorted = [](std::vector<QSizeF> sizes) {
        std::sort(sizes.begin(), sizes.end(), [](QSizeF a, QSizeF b) {
            return std::pair(std::round(a.width()), std::round(a.height())) < std::pair(std::round(b.width()), std::round(b.height()));
        });
        return sizes;
    };
    for (const auto& [reader, markdown, html, rtf, pdf] : rows) {
        SCOPED_TRACE(u8(markdown));
        if (*reader && !readers.contains(reader)) {
            skipped += std::string(skipped.empty() ? "" : ", ") + reader;
            continue;
        }
        const size_t shown = occurrences(u8(markdown), "![");
        const std::string text = u8(markdown);
        std::set<std::string> distinct;
        for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 1))
            distinct.insert(text.substr(at + 2, text.find(')', at) - at - 2));
        std::vector<QSizeF> rtfShown;
        for (const char* format : {"html", "rtf", "pdf"}) {
            const fs::path out = folder / (std::string("out.") + format);
            ASSERT_FALSE(Export::write(markdown, out, *ExportFormat::named(format), options));
            const std::string written = readBytes(out);
            if (format == std::string("html")) {
                EXPECT_NE(written.find(html), std::string::npos) << written.substr(written.find("<article"));
            } else if (format == std::string("rtf")) {
                EXPECT_TRUE(occurrences(written, rtf) == shown && occurrences(written, "{\\pict") == shown);
                rtfShown = rtfSizes(written);
            } else {
                EXPECT_TRUE(occurrences(written, "/Subtype /Image") == distinct.size() && written.find(pdf) != std::string::npos);
                const auto listed = velkin::testing::pdfPictureSizes(out);
                if (!listed)
                    continue;  // without pdfimages
                const std::vector<QSizeF> drawn = sorted(*listed);
                rtfShown = sorted(rtfShown);
                ASSERT_EQ(drawn.size(), rtfShown.size());
                for (size_t k = 0; k < drawn.size(); ++k)
                    EXPECT_TRUE(std::abs(drawn[k].width() - rtfShown[k].width()) < 1
                                && std::abs(drawn[k].height() - rtfShown[k].height()) < 1)
                        << "drawn " << drawn[k].width() << "x" << drawn[k].height() << ", in the RTF "
                        << rtfShown[k].width() << "x" << rtfShown[k].height();
            }
        }
    }
    // Only a photo shown upright as stored is carried as its file's bytes.
    for (int orientation = 0; orientation <= 8; ++orientation)
        EXPECT_EQ(PictureFile::jpegShownAsStored(photo(80, 40, orientation)).has_value(), orientation <= 1) << orientation;
    EXPECT_FALSE(PictureFile::jpegShownAsStored(pngOfSize(8, 4)) || PictureFile::jpegShownAsStored(photo(8, 4, 0).left(20)));
    // The editor's pictures are turned by the same reading.
    EXPECT_EQ(ImageCache::decode(photo(80, 40, 6)).size(), QSize(40, 80));
    if (!skipped.empty())
        GTEST_SKIP() << "Qt has no reader for " << skipped << " here: those rows were skipped";
}

TEST_F(ExportFolder, WritingIntoAMissingFolderReportsTheFile)
{
    for (ExportFormat::Value value : ExportFormat::allCases()) {
        const fs::path target = folder / "no-such-folder" / (std::string("out.") + ExportFormat(value).fileExtension());
        const auto failure = Export::write(u"# x", target, value, MarkdownHTML::Options{});
        ASSERT_TRUE(failure);
        EXPECT_NE(failure->find("out."), std::string::npos) << *failure;
    }
}

TEST_F(ExportFolder, CommandLineMessagesAndStatuses)
{
    writeBytes(folder / "trip.md", "# Trip\n\nCaf\xE9 au lait\n");
    std::string message;
    EXPECT_EQ(run({"--export", (folder / "trip.md").string(), (folder / "out.docx").string()}, message), 1);
    EXPECT_EQ(message, "Unknown export format: .docx\n");
    EXPECT_EQ(run({"--export", (folder / "trip.md").string(), (folder / "out").string()}, message), 1);
    EXPECT_EQ(message, "Unknown export format: .\n");

    EXPECT_EQ(run({"--export", (folder / "missing.md").string(), (folder / "out.html").string()}, message), 1);
    EXPECT_EQ(message.rfind("Export failed: ", 0), 0u);
    EXPECT_NE(message.find("missing.md"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "out.html"));

    EXPECT_EQ(run({"--export", (folder / "trip.md").string(), (folder / "nowhere" / "out.html").string()}, message), 1);
    EXPECT_EQ(message.rfind("Export failed: ", 0), 0u);

    EXPECT_EQ(run({"--monospace", "--export", (folder / "trip.md").string(), (folder / "out.HTML").string(), "--serif"},
                  message),
              0);
    EXPECT_EQ(message, "Wrote " + (folder / "out.HTML").string() + "\n");
    const std::string html = readBytes(folder / "out.HTML");
    EXPECT_NE(html.find("<title>trip</title>"), std::string::npos);
    EXPECT_NE(html.find("--body: \"New York\""), std::string::npos);
    // Invalid UTF-8 is repaired, never emptied.
    EXPECT_NE(html.find("Caf\xEF\xBF\xBD au lait"), std::string::npos);

    EXPECT_EQ(run({"--export", (folder / "trip.md").string(), (folder / "out.PDF").string()}, message), 0);
    EXPECT_EQ(readBytes(folder / "out.PDF").rfind("%PDF", 0), 0u);

    // A relative output is reported with its absolute path.
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    EXPECT_EQ(run({"--export", "trip.md", "rel.rtf"}, message), 0);
    EXPECT_EQ(message, "Wrote " + (folder / "rel.rtf").string() + "\n");
    // And so is a page image's.
    EXPECT_EQ(run({"--render", "trip.md", "rel.png", "--bare"}, message), 0);
    fs::current_path(before);
    EXPECT_EQ(message, "Wrote " + (folder / "rel.png").string() + "\n");
}

// The command line's files by what a path names and how it is written: OUT is written
// where the system says (".." after a linked folder, names of any bytes) and printed as
// given; an IN or OUT that is no regular file, or an IN that is no text, is refused with
// the reason, and nothing waits.
TEST_F(ExportFolder, CommandLineFilesAreWhatTheSystemSays)
{
    writeBytes(folder / "in.md", "# In\n");
    fs::create_directories(folder / "real/deep");
    fs::create_symlink(folder / "real/deep", folder / "lnk");
    ASSERT_EQ(::mkfifo((folder / "pipe.md").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "zero.md");
    fs::create_symlink("/dev/full", folder / "full.html");
    fs::create_directories(folder / "dir.html");
    writeBytes(folder / "utf16.md", std::string("\xFF\xFE#\0 \0U\0T\0F\0\n\0", 14));
    const QByteArray png = pngOfSize(40, 20);
    fs::create_directories(folder / "bad\xFF");
    writeBytes(folder / "bad\xFF/pic.png", std::string(png.constData(), size_t(png.size())));
    writeBytes(folder / "bad\xFF/pics.md", "![a](pic.png)\n");
    const std::string in = (folder / "in.md").string();
    const std::string opened = "Export failed: The file \u201C";
    struct Case {
        const char* form;
        std::vector<std::string> arguments;
        std::string message;  // what standard error says, up to its end
        fs::path written;     // the file written, if any
    };
    const Case cases[] = {
        {"link through ..", {"--export", in, (folder / "lnk/../in.html").string()},
         "Wrote " + (folder / "lnk/../in.html").string() + "\n", folder / "real/in.html"},
        {"page through ..", {"--render", in, (folder / "lnk/../in.md").string(), "--bare"},
         "Wrote " + (folder / "lnk/../in.md").string() + "\n", folder / "real/in.md"},
        {"name not UTF-8", {"--export", in, (folder / "bad\xFF.html").string()},
         "Wrote " + (folder / "bad\xFF.html").string() + "\n", folder / "bad\xFF.html"},
        {"page name not UTF-8", {"--render", in, (folder / "bad\xFF.png").string()},
         "Wrote " + (folder / "bad\xFF.png").string() + "\n", folder / "bad\xFF.png"},
        {"picture in a folder not UTF-8, PDF", {"--export", (folder / "bad\xFF/pics.md").string(), (folder / "pics.pdf").string()},
         "Wrote " + (folder / "pics.pdf").string() + "\n", folder / "pics.pdf"},
        {"picture in a folder not UTF-8, RTF", {"--export", (folder / "bad\xFF/pics.md").string(), (folder / "pics.rtf").string()},
         "Wrote " + (folder / "pics.rtf").string() + "\n", folder / "pics.rtf"},
        {"input a pipe", {"--export", (folder / "pipe.md").string(), (folder / "p.html").string()},
         opened + "pipe.md\u201D couldn\u2019t be opened: it is not a regular file.\n", {}},
        {"input a link to a device", {"--render", (folder / "zero.md").string(), (folder / "z.png").string()},
         "Render failed: The file \u201Czero.md\u201D couldn\u2019t be opened: it is not a regular file.\n", {}},
        {"output a link to a device", {"--export", in, (folder / "full.html").string()},
         "Export failed: the output is not a regular file\n", {}},
        {"output a folder, named with a slash", {"--export", in, (folder / "dir.html").string() + "/"},
         "Export failed: The file \u201Cdir.html\u201D couldn\u2019t be saved: a folder has that name.\n", {}},
        {"input a folder, named with slashes", {"--export", (folder / "real").string() + "//", (folder / "r.html").string()},
         opened + "real\u201D couldn\u2019t be opened: it is a folder.\n", {}},
        {"input UTF-16", {"--export", (folder / "utf16.md").string(), (folder / "u.html").string()},
         opened + "utf16.md\u201D couldn\u2019t be opened: it contains NUL bytes, so it is not UTF-8 text (it may be "
                  "UTF-16 or a binary file).\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        std::string message;
        EXPECT_EQ(run(c.arguments, message), c.written.empty() ? 1 : 0);
        EXPECT_EQ(message, c.message);
        if (!c.written.empty())
            EXPECT_GT(fs::file_size(c.written), 0u);
    }
    // The pictures are drawn, not left as their descriptions.
    EXPECT_NE(readBytes(folder / "pics.pdf").find("/Subtype /Image"), std::string::npos);
    EXPECT_NE(readBytes(folder / "pics.rtf").find("\\pict"), std::string::npos);
    EXPECT_EQ(readBytes(folder / "in.md"), "# In\n") << "the input is never written over";
    EXPECT_FALSE(fs::exists(folder / "in.html"));
    EXPECT_FALSE(fs::exists(folder / "u.html"));
}

namespace {

// Random noise in blocks of `block` pixels, the same for the same seed.
QImage noise(int width, int height, uint32_t seed, int block = 1)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            uint32_t state = seed * 2654435761u ^ uint32_t(x / block) * 40503u ^ uint32_t(y / block) * 2246822519u;
            state ^= state >> 15;
            line[x] = 0xff000000u | ((state * 2654435761u) & 0xffffffu);
        }
    }
    return image;
}

// A PNG of noise that compresses to about its pixels' bytes.
QByteArray noisePng(int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    noise(width, height, uint32_t(width * 7919 + height)).save(&buffer, "PNG");
    return bytes;
}

QString dataImage(const QByteArray& png)
{
    return QStringLiteral("<img src=\"data:image/png;base64,") + QString::fromLatin1(png.toBase64())
           + QStringLiteral("\" alt=\"p\">");
}

// The distinct pictures an imported page draws, by their resource name, at the first place each is drawn.
std::map<QString, QImage> drawnPictures(QTextDocument& document)
{
    std::map<QString, QImage> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QString name = it.fragment().charFormat().toImageFormat().name();
                pictures[name] = document.resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
            }
    return pictures;
}

} // namespace

TEST(RichTextImport, APictureIsDecodedOnceAndKeptAtTheSizeItIsDrawn)
{
    const QByteArray big = pngOfSize(3000, 1500);
    const QByteArray small = pngOfSize(200, 100);
    const QString html = QStringLiteral("<p>") + dataImage(big) + dataImage(small) + dataImage(big) + dataImage(big)
                         + QStringLiteral("</p>");
    RichTextImport::Pictures pictures;
    pictures.drawnSize = [](QSizeF picture) { return picture.scaled(300, 300, Qt::KeepAspectRatio); };
    const auto document = RichTextImport::load(U16View(reinterpret_cast<const char16_t*>(html.utf16()), size_t(html.size())), &pictures);
    const auto drawn = drawnPictures(*document);
    ASSERT_EQ(drawn.size(), 2u);
    std::vector<QSize> sizes;
    for (const auto& [name, image] : drawn) {
        sizes.push_back(image.size());
        // Fitted to the page as the decoded picture would be.
        EXPECT_EQ(image.deviceIndependentSize().toSize(), image.width() == 900 ? QSize(3000, 1500) : QSize(200, 100));
    }
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (std::vector<QSize>{QSize(200, 100), QSize(900, 450)}));
    EXPECT_EQ(pictures.leftOut, 0);
}

// Each picture of a document is asked for and encoded once however often it
// is shown, also when the RTF is long enough to be written twice over.
TEST(RichTextImport, APictureShownManyTimesIsEncodedOnceIntoTheRichText)
{
    struct Counting : QTextDocument {
        int side = 0;
        std::map<QString, int> asked;
        QVariant loadResource(int, const QUrl& name) override
        {
            return noise(side, side, uint32_t(++asked[name.toString()] + name.toString().size()));
        }
    };
    // Small pictures keep the whole RTF at hand; large ones have it written twice over.
    for (const int side : {20, 400}) {
        Counting document;
        document.side = side;
        QTextCursor cursor(&document);
        QTextImageFormat a, b;
        a.setName(QStringLiteral("a"));
        b.setName(QStringLiteral("bb"));
        for (int k = 0; k < 20; ++k) {
            cursor.insertImage(a);
            cursor.insertImage(a);  // two in a row: one fragment
            cursor.insertText(QStringLiteral(" "));
            cursor.insertImage(k % 2 ? a : b);
        }
        const QByteArray rtf = RichTextWriter::write(document);
        EXPECT_EQ(document.asked, (std::map<QString, int>{{QStringLiteral("a"), 1}, {QStringLiteral("bb"), 1}})) << side;
        EXPECT_EQ(rtf.count("{\\pict\\pngblip\\picw" + QByteArray::number(side)), 60) << side;
    }
}

TEST(RichTextImport, PicturesPastTheBudgetShowThePlaceholder)
{
    QImage placeholder(30, 10, QImage::Format_RGB32);
    placeholder.fill(Qt::gray);
    RichTextImport::Pictures pictures;
    pictures.drawnSize = [](QSizeF) { return QSizeF(100, 100); };
    pictures.placeholder = placeholder;
    // Pictures are held as their bytes: two fit, the third does not.
    std::map<int, QByteArray> pngs;
    for (int size : {400, 401, 402, 403})
        pngs[size] = noisePng(size, size);
    pictures.budget = pngs[400].size() + pngs[401].size() + pngs[402].size() / 2;
    QString html = QStringLiteral("<p>");
    for (int size : {400, 401, 402, 400, 403})
        html += dataImage(pngs[size]);
    html += QStringLiteral("</p>");
    const auto document = RichTextImport::load(U16View(reinterpret_cast<const char16_t*>(html.utf16()), size_t(html.size())), &pictures);
    int placeholders = 0;
    int kept = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QImage image = document->resource(QTextDocument::ImageResource,
                                                        QUrl(it.fragment().charFormat().toImageFormat().name()))
                                         .value<QImage>();
                (image.size() == placeholder.size() ? placeholders : kept) += it.fragment().length();
            }
    EXPECT_EQ(kept, 3);  // the first two, and the first again
    EXPECT_EQ(placeholders, 2);
    EXPECT_EQ(pictures.leftOut, 2);
}

// A picture file is read again when drawn: one gone by then shows the placeholder.
TEST_F(ExportFolder, APictureFileGoneBeforeItIsDrawnShowsThePlaceholder)
{
    RichTextImport::Pictures pictures;
    pictures.placeholder = QImage(30, 10, QImage::Format_RGB32);
    pictures.placeholder.fill(Qt::gray);
    pictures.budget = 0;  // nothing at hand: every picture is read when drawn
    writeBytes(folder / "gone.png", pngOfSize(40, 20).toStdString());
    writeBytes(folder / "kept.png", pngOfSize(50, 20).toStdString());
    const auto document = RichTextImport::load(u16("<p><img src=\"" + (folder / "gone.png").string() + "\" alt=\"g\"><img src=\""
                                                   + (folder / "kept.png").string() + "\" alt=\"k\"></p>"), &pictures);
    EXPECT_EQ(pictures.leftOut, 0);
    fs::remove(folder / "gone.png");
    std::vector<QSize> sizes;
    for (const auto& [name, image] : drawnPictures(*document))
        sizes.push_back(image.size());
    EXPECT_EQ(sizes, (std::vector<QSize>{QSize(30, 10), QSize(50, 20)}));
}

// A picture file too large to be read gives way to its alt text, and PDF and
// RTF say so, as they do for pictures left out for memory.
TEST_F(ExportFolder, APictureFileTooLargeToReadIsLeftOutWithANotice)
{
    // Sparse, so it costs no disk.
    std::ofstream(folder / "huge.png").close();
    fs::resize_file(folder / "huge.png", PictureFile::maximumBytes + 1);
    writeBytes(folder / "doc.md", "![the alt](huge.png)\n\n![gone](missing.png)\n");
    for (const char* format : {"pdf", "rtf"}) {
        SCOPED_TRACE(format);
        std::string message;
        const fs::path out = folder / (std::string("doc.") + format);
        ASSERT_EQ(run({"--export", (folder / "doc.md").string(), out.string()}, message), 0) << message;
        EXPECT_NE(message.find("1 picture was left out: its file is larger than 50 MB."), std::string::npos) << message;
        const auto text = std::string(format) == "pdf" ? pdfText(out) : std::optional<std::string>(readBytes(out));
        if (text)
            EXPECT_NE(text->find("the alt"), std::string::npos);
    }
    // A file that holds no picture this program reads (a HEIC photo, bytes of
    // no picture at all, an SVG that names a pipe) shows as its description in
    // every format, and each export names it once, however often it is shown.
    writeBytes(folder / "photo.heic", std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24));
    writeBytes(folder / "bad.png", "not a picture");
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    writeBytes(folder / "piped.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                     "width=\"9\" height=\"9\"><image width=\"9\" height=\"9\" xlink:href=\""
                                     + (folder / "pipe.png").string() + "\"/></svg>");
    fs::create_symlink("/dev/zero", folder / "zero.png");
    writeBytes(folder / "unread.md", "![the photo](photo.heic) and ![](photo.heic)\n\n| ![bad one](bad.png) |\n|---|\n| x |\n\n"
                                     "- ![piped one](piped.svg)\n\n![a pipe](pipe.png) ![a device](zero.png)\n");
    for (const char* format : {"html", "pdf", "rtf"}) {
        SCOPED_TRACE(format);
        std::string message;
        const fs::path out = folder / (std::string("unread.") + format);
        ASSERT_EQ(run({"--export", (folder / "unread.md").string(), out.string()}, message), 0) << message;
        EXPECT_EQ(occurrences(message, "5 pictures could not be read: \u201Cphoto.heic\u201D, \u201Cbad.png\u201D, "
                                       "\u201Cpiped.svg\u201D, \u201Cpipe.png\u201D, \u201Czero.png\u201D."), 1u) << message;
        const auto text = std::string(format) == "pdf" ? pdfText(out) : std::optional<std::string>(readBytes(out));
        for (const char* alt : {"the photo", "bad one", "piped one", "a pipe", "a device"})
            EXPECT_TRUE(!text || text->find(alt) != std::string::npos) << alt;
    }
}

TEST_F(ExportFolder, AHugePictureShownManyTimesIsPrintedFromOneSmallCopy)
{
    const QByteArray png = pngOfSize(4000, 4000);
    writeBytes(folder / "huge.png", std::string(png.constData(), size_t(png.size())));
    writeBytes(folder / "doc.md", "![a](huge.png)\n\n![b](huge.png)\n\n![c](huge.png)\n");
    std::string message;
    ASSERT_EQ(run({"--export", (folder / "doc.md").string(), (folder / "doc.rtf").string()}, message), 0) << message;
    EXPECT_EQ(message.find("left out"), std::string::npos) << message;
    const std::string rtf = readBytes(folder / "doc.rtf");
    // Drawn 320 points square, kept at three pixels a point.
    size_t pictures = 0;
    for (size_t at = rtf.find("\\pict"); at != std::string::npos; at = rtf.find("\\pict", at + 1)) {
        ++pictures;
        EXPECT_EQ(rtf.compare(rtf.find("\\picw", at), 25, "\\picw960\\pich960\\picwgoal"), 0);
    }
    EXPECT_EQ(pictures, 3u);
    ASSERT_EQ(run({"--export", (folder / "doc.md").string(), (folder / "doc.pdf").string()}, message), 0) << message;
}

namespace {

// The peak memory growth while `work` ran, in bytes; -1 where unknown or under the sanitizer's allocator.
long long peakGrowth(const std::function<void()>& work)
{
    const auto status = [](const std::string& key) {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key, 0) == 0)
                return std::stoll(line.substr(key.size()));
        return -1LL;
    };
    long long start = -1;
#if !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);  // freed memory the heap still holds would be taken again unseen
    std::ofstream reset("/proc/self/clear_refs");  // the peak reset to the present use
    reset << "5";
    reset.close();
    if (reset.good())
        start = status("VmRSS:");
#endif
    work();
    return start < 0 ? -1 : (status("VmHWM:") - start) * 1024;
}

} // namespace

// Photos that decoded together pass the budget print whole, each decoded as drawn; the RTF of
// a picture shown a hundred times is written as it is made, the picture held once.
TEST_F(ExportFolder, ManyPicturesExportWholeAndAreNeverHeldAllAtOnce)
{
    writeBytes(folder / "noise.png", noisePng(400, 400).toStdString());
    std::string photos, noises;
    for (int k = 0; k < 200; ++k) {
        const std::string name = "photo" + std::to_string(k) + ".jpg";
        ASSERT_TRUE(noise(1024, 768, uint32_t(k + 1), 8).save(QString::fromStdString((folder / name).string()), "JPEG", 80));
        photos += "![Photo " + std::to_string(k) + "](" + name + ")\n\n";
        noises += k < 100 ? "![Noise " + std::to_string(k) + "](noise.png)\n\n" : "";
    }
    for (const auto& [markdown, out, piece, count] : {std::tuple{photos, "album.pdf", "/Subtype /Image", 200u},
                                                      {noises, "album.rtf", "{\\pict\\pngblip", 100u}}) {
        SCOPED_TRACE(out);
        writeBytes(folder / "album.md", markdown);
        std::string message;
        const long long growth = peakGrowth([&] {
            ASSERT_EQ(run({"--export", (folder / "album.md").string(), (folder / out).string()}, message), 0) << message;
        });
        const std::string bytes = readBytes(folder / out);
        EXPECT_EQ(message.find("left out"), std::string::npos) << message;
        size_t pictures = 0;
        for (size_t at = bytes.find(piece); at != std::string::npos; at = bytes.find(piece, at + 1))
            ++pictures;
        EXPECT_EQ(pictures, count);
        const long long most = out == std::string("album.pdf") ? Export::pictureBudget / 2 : (long long)bytes.size() / 3;
        EXPECT_TRUE(growth < 0 || growth < most) << growth << " bytes, at most " << most;  // < 0: not known here
    }
}

// The HTML page holds each photo's data only while writing it: twenty photos of
// 2 MB cost what one does, not the six times their bytes that a page holding
// them all as text did, and the file is the page byte for byte.
TEST_F(ExportFolder, AnHTMLPageOfPhotosHoldsOnePictureAtATime)
{
    std::string markdown = "# Album\n\n";
    long long pictureBytes = 0;
    for (int k = 0; k < 20; ++k) {
        const fs::path photo = folder / ("photo" + std::to_string(k) + ".jpg");
        ASSERT_TRUE(noise(1600, 1200, uint32_t(k + 1)).save(QString::fromStdString(photo.string()), "JPEG", 95));
        pictureBytes += (long long)fs::file_size(photo);
        markdown += "![Photo " + std::to_string(k) + "](" + photo.filename().string() + ")\n\n";
    }
    MarkdownHTML::Options options;
    options.baseURL = Url::fileURL((folder / "album.md").string());
    const long long growth = peakGrowth([&] {
        ASSERT_EQ(Export::write(u16(markdown), folder / "album.html", ExportFormat::html, options), std::nullopt);
    });
    // Within the promise for a text this short, and nowhere near the pictures' bytes.
    EXPECT_TRUE(growth < 0 || growth < (long long)OutputBudget::kBase) << growth << " bytes";
    EXPECT_TRUE(growth < 0 || growth < pictureBytes / 3) << growth << " bytes for " << pictureBytes << " of pictures";
    const std::string written = readBytes(folder / "album.html");
    EXPECT_EQ(written, u8(MarkdownHTML::document(u16(markdown), options)));
    EXPECT_GT((long long)written.size(), pictureBytes * 4 / 3);
}

// Every place a picture can stand, and the text around it, comes out as the page
// has it; a text holding the character that marks a picture's place is written whole.
TEST_F(ExportFolder, AnHTMLPageWritesItsPicturesWhereverTheyStand)
{
    const QByteArray png = pngOfSize(40, 20);
    writeBytes(folder / "pic.png", std::string(png.constData(), size_t(png.size())));
    writeBytes(folder / "other.png", noisePng(30, 30).toStdString());
    writeBytes(folder / "text.png", "not a picture");
    const U16String shapes = u"\uFEFF![a](pic.png) and ![b](other.png)\r\n\r\n> ![q](pic.png)\r\n\r\n"
                             u"- item ![li](other.png)\n  > ![deep](pic.png)\n\n"
                             u"| cell | ![c](pic.png) |\n|---|---|\n| ![d](other.png) | x |\n\n"
                             u"Note[^n] ![gone](missing.png) ![t](text.png) `![code](pic.png)`\n\n"
                             u"[^n]: ![fn](pic.png) &#xFFFF; &#65535;\n\n![end](other.png)";
    MarkdownHTML::Options options;
    options.baseURL = Url::fileURL((folder / "doc.md").string());
    const auto expectPage = [&](const U16String& markdown, const MarkdownHTML::Options& with) {
        ASSERT_EQ(Export::write(markdown, folder / "out.html", ExportFormat::html, with), std::nullopt);
        EXPECT_EQ(readBytes(folder / "out.html"), u8(MarkdownHTML::document(markdown, with)));
    };
    expectPage(shapes, options);
    expectPage(shapes + u" \uFFFF1\uFFFF", options);
    MarkdownHTML::Options marked = options;
    marked.title = u"\uFFFF0\uFFFF";
    expectPage(shapes, marked);
    MarkdownHTML::Options byAddress = options;
    byAddress.embedsImages = false;
    expectPage(shapes, byAddress);
    // A long page is written in pieces: a pair of surrogates on either side of
    // a piece's end, whatever the head's length, stays one character.
    for (const char16_t* lead : {u"", u"a"}) {
        U16String emoji = lead;
        for (int i = 0; i < 600000; ++i)
            emoji += u"\U0001F600";
        expectPage(emoji + u"\n\n![a](pic.png)", options);
    }
}

// A window's opening and a paste are measured as the command line's documents are, each named.
TEST(OutputBudget, TextRefusalsNameWhatIsRefusedAndTheLimit)
{
    using namespace OutputBudget;
    const uint64_t mb = 1000000;
    for (const auto& [output, bytes, memory, expected] : std::vector<std::tuple<Output, uint64_t, uint64_t, std::string>>{
             {Output::window, 3200 * mb, 2800 * mb,
              "the document is too large to open with the 2.8 GB of memory at hand: at most 56 MB of text, and it has 3.2 GB"},
             {Output::paste, 314 * mb, 1000 * mb,
              "the text is too large to paste with the 1.0 GB of memory at hand: at most 16 MB of text, and it has 314 MB"},
             {Output::paste, 16 * mb, 1000 * mb, ""},
         }) {
        const auto refusal = OutputBudget::refusal(output, bytes, memory);
        EXPECT_EQ(refusal.value_or(""), expected);
    }
}
