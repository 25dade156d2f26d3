// The runtime versions dialog on Qt's offscreen platform, as support staff use it: the rows of
// present, missing and linked files, the list of the product's files and the loaded runtime,
// Copy's text on the real clipboard with its title and header lines and CR LF line ends, Copy
// refused after one copy, resizing and Close.
#include "fileinfo/runtime_versions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/routines.h"
#include "diag/diag_fixture.h"
#include "diag/host_info.h"
#include "fileinfo/exe_samples.h"
#include "fileinfo/fileinfo_test_support.h"
#include "fileinfo/runtime_files.h"
#include "locale/catalogue.h"
#include "platform/automation/date_time.h"
#include "platform/automation/error.h"
#include "platform/automation/format.h"
#include "platform/system/build_note.h"
#include "platform/winui/application.h"
#include "platform/winui/qt_access.h"

namespace kor::testing {
namespace {

namespace fs = std::filesystem;

// Empty text gives no lines; a last piece without CR LF is kept with "<no CR LF>" appended, so a
// missing line end fails the comparisons instead of passing unseen. Example: "a\r\nb" gives {"a",
// "b<no CR LF>"}.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Splits at every tab and keeps empty cells, so a row always has at least one cell and a trailing
// tab adds an empty last cell: "x\t\t" gives {"x", "", ""}. The six-cell checks on rows with empty
// size and dates rely on this.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        cells.push_back(line.substr(start, tab - start));
    }
    cells.push_back(line.substr(start));
    return cells;
}

class RuntimeVersionsTest : public DiagTest {
  protected:
    // The last argument 0 keeps a QT_QPA_PLATFORM already set in the environment. The application
    // is made once for the whole suite, before any dialog is built.
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        kw::EnsureApplication();
    }

    // The messages are loaded so that KOR_Message(112) and the others resolve to text. The
    // clipboard is cleared so that no test reads text copied by an earlier one.
    void SetUp() override {
        DiagTest::SetUp();
        KOR_LoadMessages();
        kw::ClipboardClear();
    }

    // The stream is a temporary, so it is flushed and closed before the path is returned and the
    // file is used.
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The row of the list view whose item text is `name` (0 when none).
    static int Row(const FKORRuntimeVersions& dialog, const std::string& name) {
        // Items are numbered from 1, so the loop runs from 1 through ItemCount and 0 can mean "not
        // found".
        for (int item = 1; item <= dialog.ListView.ItemCount(); ++item) {
            if (dialog.ListView.ItemText(item) == name) return item;
        }
        return 0;
    }

    // A real mouse click through Qt's test support, so a disabled button ignores it.
    static void Click(const kw::Control& control) {
        QTest::mouseClick(kw::WidgetOf(control), Qt::LeftButton);
    }
};

TEST_F(RuntimeVersionsTest, RowsOfPresentMissingAndLinkedFiles) {
    Write("KORData.bin", std::string(5000, 'k'));
    Write("libdemo.so.2.5", exe_samples::Elf(3, "libdemo.so.2"));
    const std::string systemLibrary =
        (fs::path(std::getenv("KEELWISE_BUILD_DIR")) / "lib" / "libkw_system.so").string();

    // SearchFolders and the file names must be set before Load, which fills the list from them.
    FKORRuntimeVersions dialog;
    dialog.SearchFolders = {folder().string()};
    for (const std::string name : {"missing.dll", "KORData.bin", "libdemo.so.2.5"}) {
        dialog.Files().Add(name);
    }
    // An absolute path, added as it is; its row shows the folder it lies in rather than a search
    // folder.
    dialog.Files().Add(systemLibrary);
    dialog.Load();

    EXPECT_EQ(dialog.Caption(), "Keelwise Runtime Files");
    EXPECT_EQ(dialog.cmdClose.Caption(), "Close");
    EXPECT_EQ(dialog.cmdCopy.Caption(), "Copy To Clipboard");
    ASSERT_EQ(dialog.ListView.ColumnCount(), 6);
    for (int column = 1; column <= 6; ++column) {
        EXPECT_EQ(dialog.ListView.ColumnHeader(column),
                  RuntimeColumnHeaders()[static_cast<std::size_t>(column - 1)]);
    }
    // Sorted by name without regard to case.
    ASSERT_EQ(dialog.ListView.ItemCount(), 4);
    EXPECT_EQ(dialog.ListView.ItemText(1), "KORData.bin");
    EXPECT_EQ(dialog.ListView.ItemText(2), "libdemo.so.2.5");
    EXPECT_EQ(dialog.ListView.ItemText(3), "libkw_system.so");
    EXPECT_EQ(dialog.ListView.ItemText(4), "missing.dll");

    // A name found nowhere: its name, where it was looked for, and message 112 as its version.
    const int missing = Row(dialog, "missing.dll");
    // Sub-items are 1 location, 2 version, 3 size, 4 created and 5 modified. A file found nowhere
    // leaves its size and both dates empty.
    EXPECT_EQ(dialog.ListView.SubItem(missing, 1), folder().string() + "/");
    EXPECT_EQ(dialog.ListView.SubItem(missing, 2), KOR_Message(112));
    EXPECT_EQ(dialog.ListView.SubItem(missing, 3), "");
    EXPECT_EQ(dialog.ListView.SubItem(missing, 4), "");
    EXPECT_EQ(dialog.ListView.SubItem(missing, 5), "");

    const int data = Row(dialog, "KORData.bin");
    EXPECT_EQ(dialog.ListView.SubItem(data, 1), folder().string() + "/");
    EXPECT_EQ(dialog.ListView.SubItem(data, 2), "");  // no version in a data file
    // 5000 bytes is about 4.88 KB and shows as "5KB", rounded the way 1536 bytes gives "2KB"
    // below.
    EXPECT_EQ(dialog.ListView.SubItem(data, 3), "5KB");
    EXPECT_FALSE(dialog.ListView.SubItem(data, 5).empty());
    EXPECT_NE(dialog.ListView.SubItem(data, 5), KOR_Message(112));
    // The created date may be message 112 on a file system without birth times, so only a
    // non-empty cell is required.
    EXPECT_FALSE(dialog.ListView.SubItem(data, 4).empty());  // a date, or 112 without birth time

    EXPECT_EQ(dialog.ListView.SubItem(Row(dialog, "libdemo.so.2.5"), 2), "2.5");
    // A name is found whatever the case of the file's name ("KORAlert.Exe" for "KORAlert.exe").
    Write("KORAlert.Exe", "a");
    // The row keeps the name as asked for, while path holds the file's own spelling on disk.
    const RuntimeRow alert = DescribeRuntimeFile("KORAlert.exe", {folder().string()});
    EXPECT_EQ(alert.name, "KORAlert.exe");
    EXPECT_EQ(alert.path, (folder() / "KORAlert.Exe").string());
    EXPECT_EQ(alert.cells[kRuntimeFolder], folder().string() + "/");
    const int library = Row(dialog, "libkw_system.so");
    EXPECT_EQ(dialog.ListView.SubItem(library, 1),
              (fs::path(std::getenv("KEELWISE_BUILD_DIR")) / "lib").string() + "/");
    // The three found files (KORData.bin, libdemo.so.2.5 and libkw_system.so) have icons and the
    // missing one does not. KORAlert.Exe was written after Load, so it is not in the list.
    EXPECT_EQ(dialog.imgIcons.Count(), 3);  // every file found has its icon
}

TEST_F(RuntimeVersionsTest, AMissingFileSaysWhereItWasLookedFor) {
    const RuntimeRow several =
        DescribeRuntimeFile("KORSched.exe", {folder().string(), (folder() / "sub").string()});
    EXPECT_EQ(several.path, "");
    // Each searched folder gets a trailing "/", and the folders are joined by "; ".
    EXPECT_EQ(several.cells[kRuntimeFolder],
              folder().string() + "/; " + (folder() / "sub").string() + "/");
    EXPECT_EQ(several.cells[kRuntimeVersion], KOR_Message(112));
    // A loaded library that has gone: the folder it was loaded from.
    const RuntimeRow gone = DescribeRuntimeFile((folder() / "libgone.so.1").string(), {});
    EXPECT_EQ(gone.name, "libgone.so.1");
    EXPECT_EQ(gone.cells[kRuntimeFolder], folder().string() + "/");
    // A product file looked for where the product keeps it: at least beside the host program.
    const RuntimeRow alert = DescribeRuntimeFile("KORAlert.exe", {});
    // This check assumes no KORAlert.exe exists anywhere searched; otherwise the folder list below
    // would not apply.
    ASSERT_EQ(alert.path, "") << "a KORAlert.exe lies in " << alert.path;
    // KOR_AddSeparator gives the host folder its trailing separator, so it matches the same form
    // as the cell.
    EXPECT_NE(alert.cells[kRuntimeFolder].find(KOR_AddSeparator(Host().folder)), std::string::npos)
        << alert.cells[kRuntimeFolder];
}

TEST_F(RuntimeVersionsTest, VersionCellsSayWhereTheVersionCameFrom) {
    const fs::path build = std::getenv("KEELWISE_BUILD_DIR");
    // Every product binary listed below must report exactly this text from the build note.
    const std::string product = kw::BuildVersionText(keelwise_build_note);
    ASSERT_FALSE(product.empty());
    for (const fs::path& file :
         {build / "lib" / "libVantrel3.so", build / "lib" / "libkw_ado.so",
          build / "bin" / "keelwise-options", build / "bin" / "keelwise-db"}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(DescribeRuntimeFile(file.string(), {}).cells[kRuntimeVersion], product);
    }
    // A system library: its package's version and the package, kept by Copy's text.
    std::string qt;
    // Takes the libQt6Core library from the libraries this process has loaded; if more than one
    // matches, the last one wins.
    for (const std::string& path : LoadedLibraries()) {
        if (fs::path(path).filename().string().starts_with("libQt6Core.so")) qt = path;
    }
    ASSERT_FALSE(qt.empty());
    // The skip comes after the Qt check, so a missing Qt library still fails the test on machines
    // without dpkg.
    if (!fs::exists("/var/lib/dpkg/status")) GTEST_SKIP() << "no package database here";
    for (const std::string& path :
         {qt, (fs::path(qt).parent_path() / "libsqlite3.so.0").string()}) {
        SCOPED_TRACE(path);
        const PackageAnswer expected = DpkgQueryOwner(path);
        ASSERT_FALSE(expected.version.empty());
        const RuntimeRow row = DescribeRuntimeFile(path, {});
        EXPECT_EQ(row.cells[kRuntimeVersion],
                  expected.version + " (package " + expected.package + ")");
        const std::vector<std::string> cells = Cells(SplitCrLf(RuntimeText("title", {row}))[2]);
        ASSERT_EQ(cells.size(), 6u);
        EXPECT_EQ(cells[2], row.cells[kRuntimeVersion]);
    }
}

TEST_F(RuntimeVersionsTest, SizesAndDates) {
    EXPECT_EQ(RuntimeSizeText(0), "0KB");
    // Under half a kilobyte rounds down to 0KB; 1536 bytes is exactly half past 1 KB and gives
    // 2KB. 5,243,180 bytes is about 5120.3 KB, shown with a thousands separator.
    EXPECT_EQ(RuntimeSizeText(100), "0KB");
    EXPECT_EQ(RuntimeSizeText(1024), "1KB");
    EXPECT_EQ(RuntimeSizeText(1536), "2KB");
    EXPECT_EQ(RuntimeSizeText(5 * 1024 * 1024 + 300), "5,120KB");

    // A file last written on 2024-03-05 at 14:30:10 local time.
    const fs::path file = Write("dated.txt", "x");
    // mktime reads the parts as local time, matching DateSerial and TimeSerial below.
    ASSERT_TRUE(SetLocalFileTime(file, 2024, 3, 5, 14, 30, 10));
    const RuntimeRow row = DescribeRuntimeFile("dated.txt", {folder().string()});
    EXPECT_EQ(row.path, file.string());
    const kw::Date written =
        kw::CombineDateTime(kw::DateSerial(2024, 3, 5), kw::TimeSerial(14, 30, 10));
    EXPECT_EQ(row.cells[kRuntimeModified], kw::Format(kw::Variant(written), "General Date"));
    EXPECT_NE(row.cells[kRuntimeModified].find("2024"), std::string::npos);
    // A one-byte file rounds to 0KB.
    EXPECT_EQ(row.cells[kRuntimeSize], "0KB");
}

TEST_F(RuntimeVersionsTest, CopyPlacesTheTextFormOnceAndSaysSo) {
    Write("KORData.bin", std::string(2048, 'k'));
    FKORRuntimeVersions dialog;
    dialog.SearchFolders = {folder().string()};
    dialog.Files().Add("KORData.bin");
    dialog.Files().Add("missing.dll");
    dialog.Load();
    dialog.Show();
    // The wait makes sure the window is on screen before the buttons are clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(kw::WidgetOf(dialog)));

    ASSERT_TRUE(dialog.cmdCopy.Enabled());
    Click(dialog.cmdCopy);
    const std::string copied = kw::ClipboardGetText();
    const std::vector<std::string> lines = SplitCrLf(copied);
    // Four lines: the title, the header and two rows, each ending in CR LF.
    ASSERT_EQ(lines.size(), 4u) << copied;
    // The title line: message 406 with the user, the computer and the time of the copy.
    const std::string title = KOR_Message(406, KOR_UserName(), KOR_ComputerName(), "");
    EXPECT_EQ(lines[0].substr(0, title.size()), title);
    EXPECT_GT(lines[0].size(), title.size());
    EXPECT_EQ(lines[1], "File\tLocation\tVersion\tSize\tDate Created\tDate Modified");
    const std::vector<std::string> data = Cells(lines[2]);
    ASSERT_EQ(data.size(), 6u);
    EXPECT_EQ(data[0], "KORData.bin");
    EXPECT_EQ(data[1], folder().string() + "/");
    EXPECT_EQ(data[3], "2KB");
    // The missing file's row ends in three tabs, for its empty size and two empty dates.
    EXPECT_EQ(lines[3], "missing.dll\t" + folder().string() + "/\t" + KOR_Message(112) + "\t\t\t");

    // Copy is refused from now on, and the user was told once.
    EXPECT_FALSE(dialog.cmdCopy.Enabled());
    // boxes comes from the DiagTest fixture and records the message boxes shown. Exactly one box
    // is expected: message 410 with the information icon.
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, KOR_Message(410));
    EXPECT_EQ(boxes->shown[0].style & mb::IconMask, mb::Information);
    // The clipboard is cleared so that any further copy would show up.
    kw::ClipboardClear();
    Click(dialog.cmdCopy);
    // Both a mouse click and PerformClick are tried; neither may copy again or show a second box.
    dialog.cmdCopy.PerformClick();
    EXPECT_EQ(kw::ClipboardGetText(), "");
    EXPECT_EQ(boxes->shown.size(), 1u);
    dialog.Unload();
}

TEST_F(RuntimeVersionsTest, CopyTextIsThePrintedTextOfTheSameRows) {
    Write("b-file", "1");
    Write("A-file", "22");
    FKORRuntimeVersions dialog;
    dialog.SearchFolders = {folder().string()};
    std::vector<RuntimeRow> rows;
    for (const std::string name : {"b-file", "A-file", "c-missing"}) {
        dialog.Files().Add(name);
        // The rows are described on their own with the same search folders, so they can be
        // compared with the dialog's rows.
        rows.push_back(DescribeRuntimeFile(name, dialog.SearchFolders));
    }
    dialog.Load();
    SortRuntimeRows(rows);
    const std::vector<std::string> shown = SplitCrLf(dialog.CopyText());
    const std::vector<std::string> printed = SplitCrLf(RuntimeText("title", rows));
    ASSERT_EQ(shown.size(), printed.size());
    EXPECT_TRUE(std::equal(shown.begin() + 1, shown.end(), printed.begin() + 1));
    // A-file was added second but comes first after sorting.
    EXPECT_EQ(Cells(printed[2])[0], "A-file");
}

TEST_F(RuntimeVersionsTest, FilesAreKeptUnderUniqueKeys) {
    FileNameCollection files;
    files.Add("STDOLE2.TLB", "StdOle2.tlb");
    files.Add("libVantrel3.so");
    // Add takes the item and an optional key; with one argument, the name serves as its own key,
    // as the duplicate below shows.
    EXPECT_EQ(files.Count(), 2);
    EXPECT_EQ(files.Item(1), "STDOLE2.TLB");
    EXPECT_EQ(files.Key(1), "StdOle2.tlb");
    // Keys are matched without regard to case.
    EXPECT_TRUE(files.Contains("stdole2.TLB"));
    try {
        files.Add("LIBVANTREL3.SO");
        FAIL() << "a key added twice was taken";
    } catch (const kw::AutomationError& e) {
        // A key added twice, in any case, is refused with error 457.
        EXPECT_EQ(e.number(), 457);
    }
    // Items are numbered from 1, so 3 is beyond the two held and raises an error.
    EXPECT_THROW(files.Item(3), kw::AutomationError);
}

TEST_F(RuntimeVersionsTest, ResizingKeepsTheListFullAndTheButtonsBottomRight) {
    FKORRuntimeVersions dialog;
    dialog.Load();
    dialog.Show();
    for (const auto& [width, height] : {std::pair{12000.0, 7000.0}, std::pair{7000.0, 3000.0}}) {
        dialog.SetClientSize(width, height);
        // Processing events lets the resize run its layout before any position is read.
        QApplication::processEvents();
        const double scaleWidth = dialog.ScaleWidth();
        const double scaleHeight = dialog.ScaleHeight();
        SCOPED_TRACE(width);
        // Close keeps about 90 units from the right and bottom edges, and the list keeps about 90
        // on each side, hence ScaleWidth - 180. Each check allows 30 units either way.
        EXPECT_NEAR(dialog.cmdClose.Left() + dialog.cmdClose.Width(), scaleWidth - 90, 30);
        EXPECT_NEAR(dialog.cmdClose.Top() + dialog.cmdClose.Height(), scaleHeight - 90, 30);
        EXPECT_NEAR(dialog.cmdCopy.Top(), dialog.cmdClose.Top(), 1);
        EXPECT_LT(dialog.cmdCopy.Left() + dialog.cmdCopy.Width(), dialog.cmdClose.Left());
        EXPECT_NEAR(dialog.ListView.Width(), scaleWidth - 180, 30);
        EXPECT_LT(dialog.ListView.Top() + dialog.ListView.Height(), dialog.cmdClose.Top());
        EXPECT_GT(dialog.ListView.Height(), scaleHeight / 2);
    }
    dialog.Unload();
}

TEST_F(RuntimeVersionsTest, ShowRuntimeInfoListsTheProductAndTheLoadedRuntimeUntilClosed) {
    const bool shown = WhileRuntimeDialogShows(
        [](FKORRuntimeVersions& form) {
            // The product's 27 files, found or not, and the libraries this process has loaded.
            EXPECT_NE(Row(form, "libVantrel3.so"), 0);
            EXPECT_NE(Row(form, "keelwise-options"), 0);
            EXPECT_NE(Row(form, "KORSched.exe"), 0);
            EXPECT_NE(Row(form, "libkw_system.so"), 0);
            // The 27 product files plus at least five libraries loaded by this process.
            EXPECT_GE(form.ListView.ItemCount(), 27 + 5);
            const int qt = Row(form, "libQt6Core.so.6");
            EXPECT_NE(qt, 0);
            // The guard keeps SubItem from being asked for row 0 when the Qt row is missing.
            if (qt != 0) {
                EXPECT_EQ(form.ListView.SubItem(qt, 2).substr(0, 2), "6.");
            }
            Click(form.cmdClose);
        },
        [] { ShowRuntimeInfo(nullptr); });
    EXPECT_TRUE(shown) << "the dialog never showed";
    // No form is left active once the modal call has returned.
    EXPECT_EQ(kw::Screen().ActiveForm(), nullptr);
    // The list of product file names has 27 entries, the count the item-count checks above rely
    // on.
    EXPECT_EQ(ProductFileNames().size(), 27u);
}

}  // namespace
}  // namespace kor::testing
