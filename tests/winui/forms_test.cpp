// Forms and process-wide services: modal loops, unloading with QueryUnload, message boxes, the
// wait cursor, the clipboard, the help viewer, the application icon and event processing.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>
#include <string>
#include <vector>

#include "platform/winui/controls.h"
#include "platform/winui/help_viewer.h"
#include "platform/winui/message_box.h"
#include "winui_fixture.h"

namespace {

using winui_test::RaisedNumber;
using winui_test::WhenMessageBoxUp;
using winui_test::WinUiTest;

// FormsTest adds nothing to WinUiTest; it only gives these tests one fixture name, so they share
// ShowActive and the other helpers.
class FormsTest : public WinUiTest {};

// Each case ends the same modal loop a different way. Only Hide leaves the form loaded; Unload and
// a close through the window both unload it.
TEST_F(FormsTest, ModalLoopReturnsWhenTheFormIsHiddenOrUnloaded) {
    struct {
        const char* how;
        std::function<void(kw::Form&)> end;
        bool loadedAfter;
    } const cases[] = {
        {"Hide", [](kw::Form& f) { f.Hide(); }, true},
        {"Unload", [](kw::Form& f) { EXPECT_TRUE(f.Unload()); }, false},
        {"title bar close", [](kw::Form& f) { kw::WidgetOf(f)->close(); }, false},
    };
    for (const auto& c : cases) {
        kw::Form form;
        kw::TextBox text(form, "txt");
        bool wasModal = false;
        // The timer must be armed before ShowModal, because ShowModal blocks until the form ends.
        // The 20 ms callback runs inside the modal loop, so wasModal records whether the form
        // really was modal and visible at that moment.
        QTimer::singleShot(20, [&] {
            wasModal = form.IsModal() && form.Visible();
            c.end(form);
        });
        // Returns only after c.end has run in the timer, so the checks below see the state after
        // the loop.
        form.ShowModal();
        EXPECT_TRUE(wasModal) << c.how;
        EXPECT_FALSE(form.Visible()) << c.how;
        EXPECT_FALSE(form.IsModal()) << c.how;
        EXPECT_EQ(form.Loaded(), c.loadedAfter) << c.how;
    }
}

TEST_F(FormsTest, QueryUnloadSeesHowTheFormCloses) {
    kw::Form form;
    std::vector<int> modes;
    bool refuse = true;
    int unloads = 0;
    // Logs every mode it is asked about and cancels while refuse is true. The first two attempts
    // therefore fail and the third goes through.
    form.QueryUnload = [&](bool& cancel, int mode) {
        modes.push_back(mode);
        cancel = refuse;
    };
    // Counts Unloaded calls. It must run once, only for the accepted unload.
    form.Unloaded = [&](bool&) { ++unloads; };
    ShowActive(form);

    // close() on the widget stands for the user's title-bar close, which reports FormControlMenu.
    // Each program Unload reports FormCode.
    kw::WidgetOf(form)->close();  // the user: refused, the window stays
    EXPECT_TRUE(form.Visible());
    EXPECT_FALSE(form.Unload());  // the program: refused too
    EXPECT_TRUE(form.Loaded());
    refuse = false;
    EXPECT_TRUE(form.Unload());
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(modes, (std::vector<int>{kw::unloadmode::FormControlMenu, kw::unloadmode::FormCode,
                                       kw::unloadmode::FormCode}));
    EXPECT_EQ(unloads, 1);
    // A second Unload on an unloaded form returns true without calling QueryUnload, as the size
    // check of 3 confirms.
    EXPECT_TRUE(form.Unload());  // unloading an unloaded form asks nothing
    EXPECT_EQ(modes.size(), 3u);

    // The Unload event can cancel too.
    form.Show();
    // QueryUnload is still set but refuse is false, so only the Unloaded handler cancels. Unload
    // returns false and the form stays shown.
    form.Unloaded = [](bool& cancel) { cancel = true; };
    EXPECT_FALSE(form.Unload());
    EXPECT_TRUE(form.Visible());
    form.Unloaded = nullptr;
    EXPECT_TRUE(form.Unload());
}

// ShowModal on a form already shown modelessly raises error number 400. Hide then takes the form
// off the screen before the test ends.
TEST_F(FormsTest, AFormShownModelesslyCannotBeShownModally) {
    kw::Form form;
    form.Show();
    EXPECT_EQ(RaisedNumber([&] { form.ShowModal(); }), 400);
    form.Hide();
}

// A timer in the outer modal loop opens inner, owned by outer; a timer in inner's loop hides it.
// The log shows the loops unwind innermost first: inner returns, then outer is hidden and its
// ShowModal returns last.
TEST_F(FormsTest, NestedModalFormsReturnInOrder) {
    kw::Form outer("outer"), inner("inner");
    std::vector<std::string> log;
    // Fires inside outer's loop. The nested timer is armed before inner.ShowModal blocks, so it
    // fires inside inner's loop.
    QTimer::singleShot(10, [&] {
        QTimer::singleShot(10, [&] {
            log.push_back("hide inner");
            inner.Hide();
        });
        inner.ShowModal(&outer);
        log.push_back("inner returned");
        outer.Hide();
    });
    outer.ShowModal();
    log.push_back("outer returned");
    EXPECT_EQ(log, (std::vector<std::string>{"hide inner", "inner returned", "outer returned"}));
}

// One message box trial: the style passed to ShowMessageBox, the action done on the box, and the
// number ShowMessageBox must return.
struct BoxCase {
    const char* what;
    std::int32_t style;
    std::function<void(QMessageBox&)> press;
    std::int32_t answer;
};

// Clicks the given standard button. The ASSERT_NE stops the action when the style made no such
// button, instead of clicking through a null pointer.
std::function<void(QMessageBox&)> Press(QMessageBox::StandardButton button) {
    return [button](QMessageBox& box) {
        ASSERT_NE(box.button(button), nullptr);
        box.button(button)->click();
    };
}

// Sends the key to the box itself, so the box's own Escape and Return handling picks the answer.
std::function<void(QMessageBox&)> PressKey(Qt::Key key) {
    return [key](QMessageBox& box) { QTest::keyClick(&box, key); };
}

// The low style value picks the button set; adding 256, 512 or 768 makes the second, third or
// fourth button the default. For example, 4+256 is Yes/No with No as default, so Return gives 7.
// Likewise, 3+512 defaults to Cancel, giving 2. On an OK-only box, 768 names no existing button,
// and Return still gives 1. Escape answers Cancel (2) where there is one and OK (1) otherwise.
TEST_F(FormsTest, MessageBoxStylesGiveTheOriginalsAnswers) {
    const BoxCase cases[] = {
        {"OK", 0, Press(QMessageBox::Ok), 1},
        {"OK by Escape", 0, PressKey(Qt::Key_Escape), 1},
        {"OK/Cancel: Cancel", 1, Press(QMessageBox::Cancel), 2},
        {"OK/Cancel: Escape", 1, PressKey(Qt::Key_Escape), 2},
        {"Abort/Retry/Ignore: Abort", 2, Press(QMessageBox::Abort), 3},
        {"Abort/Retry/Ignore: Retry", 2, Press(QMessageBox::Retry), 4},
        {"Abort/Retry/Ignore: Ignore", 2, Press(QMessageBox::Ignore), 5},
        {"Yes/No/Cancel: Yes", 3, Press(QMessageBox::Yes), 6},
        {"Yes/No/Cancel: Escape", 3, PressKey(Qt::Key_Escape), 2},
        {"Yes/No: No", 4, Press(QMessageBox::No), 7},
        {"Retry/Cancel: Retry", 5, Press(QMessageBox::Retry), 4},
        {"Yes/No, default first: Enter", 4, PressKey(Qt::Key_Return), 6},
        {"Yes/No, default second: Enter", 4 + 256, PressKey(Qt::Key_Return), 7},
        {"Yes/No/Cancel, default third: Enter", 3 + 512, PressKey(Qt::Key_Return), 2},
        {"OK with a fourth default: Enter", 0 + 768, PressKey(Qt::Key_Return), 1},
    };
    for (const BoxCase& c : cases) {
        std::vector<QMessageBox::StandardButton> shown;
        // The handler is registered before ShowMessageBox blocks. It receives the box, lists its
        // standard buttons, then performs the case's action.
        WhenMessageBoxUp([&](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons())
                shown.push_back(box.standardButton(button));
            c.press(box);
        });
        EXPECT_EQ(kw::ShowMessageBox("Question?", c.style, "Keelwise"), c.answer) << c.what;
        // A non-empty list proves the handler ran on a real box.
        EXPECT_FALSE(shown.empty()) << c.what;
    }
}

// Style values 16, 32, 48 and 64 give the Critical, Question, Warning and Information icons; 0
// gives none. Each trial also checks the text, the fallback title and the owner.
TEST_F(FormsTest, MessageBoxShowsPlainTextIconTitleAndOwner) {
    kw::Form owner("frmOwner");
    ShowActive(owner);
    struct {
        std::int32_t style;
        QMessageBox::Icon icon;
    } const icons[] = {{16, QMessageBox::Critical},
                       {32, QMessageBox::Question},
                       {48, QMessageBox::Warning},
                       {64, QMessageBox::Information},
                       {0, QMessageBox::NoIcon}};
    for (const auto& i : icons) {
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget* parent = nullptr;
        Qt::TextFormat format = Qt::AutoText;
        WhenMessageBoxUp([&](QMessageBox& box) {
            text = box.text();
            format = box.textFormat();
            title = box.windowTitle();
            icon = box.icon();
            parent = box.parentWidget();
            box.button(QMessageBox::Ok)->click();
        });
        // The tags and "<" would make automatic detection render rich text. Expecting
        // Qt::PlainText and the exact string, newline included, shows the text is displayed
        // literally. The empty title falls back to the application display name.
        EXPECT_EQ(kw::ShowMessageBox("<b>1 < 2</b>\nline", i.style, "", owner.hWnd()), 1);
        EXPECT_EQ(text, QStringLiteral("<b>1 < 2</b>\nline"));
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(title, QApplication::applicationDisplayName());
        EXPECT_EQ(icon, i.icon);
        EXPECT_EQ(parent, kw::WidgetOf(owner));
    }
}

// Hourglass installs an application override cursor of WaitCursor shape and reads back as 11.
// Default removes the override entirely and reads back as 0.
TEST_F(FormsTest, WaitCursorStaysUntilResetAndGivesWayToMessageBoxes) {
    kw::Screen().SetMousePointer(kw::pointer::Hourglass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(kw::Screen().MousePointer(), 11);
    Qt::CursorShape duringBox = Qt::WaitCursor;
    WhenMessageBoxUp([&](QMessageBox& box) {
        // While the box is up, the override is still set but has arrow shape; after the box
        // closes, the wait shape comes back.
        duringBox = QGuiApplication::overrideCursor()->shape();
        box.button(QMessageBox::Ok)->click();
    });
    kw::ShowMessageBox("Working", 0);
    EXPECT_EQ(duringBox, Qt::ArrowCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    kw::Screen().SetMousePointer(kw::pointer::Hourglass);  // twice: one reset still clears it
    kw::Screen().SetMousePointer(kw::pointer::Default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(kw::Screen().MousePointer(), 0);
}

// Tabs, CRLF line ends and non-ASCII characters must round-trip byte for byte. After
// ClipboardClear the getter returns an empty string.
TEST_F(FormsTest, ClipboardKeepsUtf8Text) {
    const std::string text = "File\tVersion\r\nVantrel3 — Grüße\t4.1\r\n";
    kw::ClipboardSetText(text);
    EXPECT_EQ(kw::ClipboardGetText(), text);
    kw::ClipboardClear();
    EXPECT_EQ(kw::ClipboardGetText(), "");
}

// The page marks one anchor with an id attribute and one with a named link. Each sits behind 120
// filler paragraphs, so each lies lower than the one before.
TEST_F(FormsTest, HelpViewerOpensTheFileAtTheAnchor) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Keelwise.html");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray html = "<html><head><title>Keelwise options help</title></head><body>";
        const auto filler = [&html] {
            for (int i = 0; i < 120; ++i)
                html += "<p>Filler paragraph " + QByteArray::number(i) + "</p>";
        };
        filler();
        html += "<h2 id=\"2230\">General tab</h2>";
        filler();
        html += "<h2><a name=\"2260\">Scheduler tab</a></h2>";
        filler();
        html += "</body></html>";
        file.write(html);
    }
    // Returns the scroll position of the browser in a visible top-level help window, or -1 when
    // there is none.
    auto browserScroll = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* browser = top->findChild<QTextBrowser*>(QStringLiteral("kwHelpBrowser"));
            if (browser != nullptr && top->isVisible())
                return browser->verticalScrollBar()->value();
        }
        return -1;
    };
    // The topic works with or without a leading '#'. An unknown anchor leaves the view at the top,
    // and a missing file makes ShowHelpTopic return false.
    ASSERT_TRUE(kw::ShowHelpTopic(path.toStdString(), "#2230"));
    const int general = browserScroll();
    ASSERT_TRUE(kw::ShowHelpTopic(path.toStdString(), "2260"));
    const int scheduler = browserScroll();
    ASSERT_TRUE(kw::ShowHelpTopic(path.toStdString(), "#9999"));  // unknown: the top
    const int unknown = browserScroll();
    EXPECT_GT(general, 0);
    EXPECT_GT(scheduler, general);
    EXPECT_EQ(unknown, 0);
    EXPECT_FALSE(kw::ShowHelpTopic((dir.path() + "/missing.html").toStdString(), "#2230"));
    kw::CloseHelpViewer();
}

// F1 in a modally shown window: the help window takes real input (through the window system,
// where modality blocks other windows) while the modal window stays open: its links are followed
// and its scroll bar scrolls.
TEST_F(FormsTest, HelpOpenedFromAModalWindowTakesInput) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + "/modal.html";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray html =
            "<html><head><title>Help</title></head><body>"
            "<p><a href=\"#end\">Go to the end</a></p>";
        for (int i = 0; i < 200; ++i) html += "<p>Line " + QByteArray::number(i) + "</p>";
        html += "<h2 id=\"end\">The end</h2></body></html>";
        file.write(html);
    }
    // The application-modal widget is shown before the help opens, so the help window must receive
    // input despite the modality.
    QWidget modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.resize(300, 200);
    modal.show();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);

    // Called without a topic, the file opens at its top, hence the scroll value of 0 checked
    // below.
    ASSERT_TRUE(kw::ShowHelpTopic(path.toStdString()));
    QApplication::processEvents();
    QWidget* help = nullptr;
    // The help window is found by its object name among all widgets.
    for (QWidget* top : QApplication::allWidgets())
        if (top->objectName() == QStringLiteral("kwHelpWindow")) help = top;
    ASSERT_NE(help, nullptr);
    auto* browser = help->findChild<QTextBrowser*>(QStringLiteral("kwHelpBrowser"));
    ASSERT_NE(browser, nullptr);
    // Clicks go to the QWindow rather than the widget, so they pass through window-level delivery.
    // Positions are therefore mapped into the help widget's coordinates.
    QWindow* window = help->windowHandle();
    ASSERT_NE(window, nullptr);
    QScrollBar* bar = browser->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);

    // A click in the scroll bar's groove, below its handle, scrolls down a page.
    const QPoint groove = bar->mapTo(help, QPoint(bar->width() / 2, bar->height() * 3 / 4));
    QTest::mouseClick(window, Qt::LeftButton, {}, groove);
    QApplication::processEvents();
    const int paged = bar->value();
    EXPECT_GT(paged, 0);

    // A click on the link follows it.
    bar->setValue(0);
    // find selects the link text. The cursor is moved three characters in, and the point 2 pixels
    // right of its rectangle's centre lands on the link.
    QTextCursor link = browser->document()->find(QStringLiteral("Go to the end"));
    ASSERT_FALSE(link.isNull());
    link.setPosition(link.selectionStart() + 3);
    const QPoint onLink =
        browser->viewport()->mapTo(help, browser->cursorRect(link).center() + QPoint(2, 0));
    QTest::mouseClick(window, Qt::LeftButton, {}, onLink);
    QApplication::processEvents();
    // Following #end scrolls further than one page did, and the modal widget stays open.
    EXPECT_GT(bar->value(), paged);
    EXPECT_TRUE(modal.isVisible());
    kw::CloseHelpViewer();
}

// A new form has no icon, and SetAppIcon gives it a built-in one that renders at 32 by 32.
// SetIconFile returns false for a missing path and true for the SVG in the test data directory.
TEST_F(FormsTest, ApplicationIconIsBuiltIn) {
    kw::Form form;
    EXPECT_FALSE(form.HasIcon());
    form.SetAppIcon();
    EXPECT_TRUE(form.HasIcon());
    const QIcon icon = kw::WidgetOf(form)->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32));
    EXPECT_FALSE(form.SetIconFile("/nonexistent/icon.png"));
    const std::string shipped = std::string(KEELWISE_TEST_DATA_DIR) + "/icons/appicon.svg";
    EXPECT_TRUE(form.SetIconFile(shipped));
}

// 6015 by 4965 twips become 401 by 331 pixels, that is 15 twips per pixel (6015/15 = 401).
// ScaleWidth and ScaleHeight give back the twip values.
TEST_F(FormsTest, ClientSizeIsInTwips) {
    kw::Form form;
    form.SetClientSize(6015, 4965);
    EXPECT_EQ(kw::WidgetOf(form)->size(), QSize(401, 331));
    EXPECT_EQ(form.ScaleWidth(), 6015);
    EXPECT_EQ(form.ScaleHeight(), 4965);
    form.SetCaption("Keelwise Options");
    EXPECT_EQ(form.Caption(), "Keelwise Options");
}

// ProcessPendingEvents runs the zero-delay timer already queued. The 10 ms timer needs waiting, so
// WaitForEvents is called up to 100 times at 50 ms each, stopping once it fires.
TEST_F(FormsTest, PendingEventsAndWaitsRunQueuedWork) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    kw::ProcessPendingEvents();
    EXPECT_TRUE(ran);
    bool timerFired = false;
    QTimer::singleShot(10, [&] { timerFired = true; });
    for (int i = 0; i < 100 && !timerFired; ++i) kw::WaitForEvents(std::chrono::milliseconds(50));
    EXPECT_TRUE(timerFired);
}

}  // namespace
