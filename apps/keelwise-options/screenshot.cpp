#include "screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QTabBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace keelwise_options {

namespace {

// How long to wait for the window before giving up, and how often to look.
constexpr int kPollMs = 20;
constexpr int kGiveUpMs = 30000;

QWidget* FindWindow(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible()) return top;
    }
    return nullptr;
}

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
    auto* timer = new QTimer(QApplication::instance());
    auto waited = std::make_shared<int>(0);
    const QString name = QString::fromStdString(windowName);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, name, &tour] {
        *waited += kPollMs;
        QWidget* window = FindWindow(name);
        if (window == nullptr) {
            if (*waited < kGiveUpMs) return;
            tour.problems.push_back("the options window did not open");
            timer->stop();
            timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        RunTour(tour, window);
    });
    timer->start(kPollMs);
}

}  // namespace keelwise_options
