#include "screenshot.h"

#include <QApplication>
#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace keelwise_options {

namespace {

// "General" -> "1-general.png".
std::string FileNameOf(int position, const QString& key) {
    return std::to_string(position) + "-" + key.toLower().toStdString() + ".png";
}

void RunTour(ScreenshotTour& tour, QWidget* window) {
    auto* bar = window->findChild<QTabBar*>();
    if (bar == nullptr) {
        tour.problems.push_back("the options window has no tab strip");
    } else {
        const int count = tour.tabs > 0 ? std::min(tour.tabs, bar->count()) : bar->count();
        for (int i = 0; i < count; ++i) {
            // Selecting the tab is what a click does: the window builds the tab.
            bar->setCurrentIndex(i);
            QApplication::processEvents();
            const QStringList data = bar->tabData(i).toStringList();
            const QString key = data.isEmpty() ? bar->tabText(i) : data.front();
            const std::filesystem::path file = tour.folder / FileNameOf(i + 1, key);
            if (window->grab().save(QString::fromStdString(file.string()), "PNG")) {
                tour.written.push_back(file);
            } else {
                tour.problems.push_back("cannot write " + file.string());
            }
        }
    }
    // The title bar's close button: the window closes as it would for the user.
    window->close();
}

}  // namespace

void PrepareOffscreenApplication(int& argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (QApplication::instance() == nullptr) {
        // Lives until the program ends; the component finds and uses it.
        static std::unique_ptr<QApplication> application(new QApplication(argc, argv));
    }
}

void StartScreenshotTour(ScreenshotTour& tour, const std::string& windowName) {
    // Watches the application's events until the window named shows; the tour then runs as soon
    // as the show has been handled, inside the window's modal loop.
    class ShowWatcher : public QObject {
      public:
        ShowWatcher(ScreenshotTour& tour, QString name)
            : QObject(QApplication::instance()), tour_(tour), name_(std::move(name)) {}

        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
            auto* window = static_cast<QWidget*>(watched);
            if (!window->isWindow() || window->objectName() != name_) return false;
            QApplication::instance()->removeEventFilter(this);
            tour_.shown = true;
            QPointer<QWidget> target(window);
            ScreenshotTour& tour = tour_;
            QTimer::singleShot(0, window, [&tour, target] {
                if (target) RunTour(tour, target);
            });
            deleteLater();
            return false;
        }

      private:
        ScreenshotTour& tour_;
        QString name_;
    };
    QApplication::instance()->installEventFilter(
        new ShowWatcher(tour, QString::fromStdString(windowName)));
}

}  // namespace keelwise_options
