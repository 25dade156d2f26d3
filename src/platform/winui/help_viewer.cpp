#include "platform/winui/help_viewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/winui/application.h"
#include "platform/winui/internal.h"

namespace kw {

namespace {

// The one help window of the process; it owns its browser.
QPointer<QWidget>& HelpWindow() {
    static QPointer<QWidget> window;
    return window;
}

QTextBrowser* EnsureHelpWindow() {
    QPointer<QWidget>& window = HelpWindow();
    if (!window) {
        auto* top = new QWidget(nullptr, Qt::Window);  // deleted when closed
        top->setAttribute(Qt::WA_DeleteOnClose);
        top->setObjectName(QStringLiteral("kwHelpWindow"));
        top->setWindowIcon(detail::AppIcon());
        auto* layout = new QVBoxLayout(top);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* browser = new QTextBrowser(top);
        browser->setObjectName(QStringLiteral("kwHelpBrowser"));
        browser->setOpenExternalLinks(true);
        layout->addWidget(browser);
        top->resize(720, 560);
        QObject::connect(browser, &QTextBrowser::sourceChanged, top, [top, browser] {
            const QString title = browser->documentTitle();
            top->setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
        });
        window = top;
    }
    return window->findChild<QTextBrowser*>(QStringLiteral("kwHelpBrowser"));
}

}  // namespace

bool ShowHelpTopic(const std::string& htmlFilePath, const std::string& anchor) {
    EnsureApplication();
    const QFileInfo file(detail::Q(htmlFilePath));
    if (!file.isFile() || !file.isReadable()) return false;
    QTextBrowser* browser = EnsureHelpWindow();
    QWidget* window = HelpWindow();
    // A window shown modally blocks input to every other top-level window but its own: the help
    // window becomes one of the modal window's own, so that the user can scroll, follow links and
    // close it while the modal window stays open. It goes with that window when it is unloaded.
    if (QWidget* modal = QApplication::activeModalWidget();
        modal != nullptr && modal != window && window->parentWidget() != modal) {
        window->setParent(modal, window->windowFlags() | Qt::Window);
    }
    // Shown first, so that the page is laid out when it scrolls to the anchor.
    window->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
    window->activateWindow();
    QString fragment = detail::Q(anchor);
    if (fragment.startsWith(QLatin1Char('#'))) fragment.remove(0, 1);
    QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    if (!fragment.isEmpty()) url.setFragment(fragment);
    if (browser->source().adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment)) {
        browser->reload();
    }
    browser->setSource(url);
    if (fragment.isEmpty()) {
        browser->moveCursor(QTextCursor::Start);
    } else {
        browser->scrollToAnchor(fragment);
    }
    return true;
}

void CloseHelpViewer() {
    if (QWidget* window = HelpWindow()) window->close();
}

}  // namespace kw
