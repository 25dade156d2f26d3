// The baseline of the start-up benchmark: a bare Qt program that builds a dialog like the options
// window's frame (seven tabs, three buttons), shows it on the offscreen platform and, once it is
// shown, paints its first tab into a PNG file and closes, as `keelwise-options --screenshot DIR
// --screenshot-tabs 1` does with the real window.
//
//   bench_startup_bare DIR
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

namespace {

class Dialog : public QDialog {
  public:
    explicit Dialog(QString file) : file_(std::move(file)) {
        auto* tabs = new QTabWidget(this);
        for (const char* name :
             {"General", "Desktop", "Scheduler", "Reporting", "Alerts", "Priorities", "FTP"})
            tabs->addTab(new QWidget(tabs), name);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        for (const char* name : {"OK", "Cancel", "Apply"})
            buttons->addWidget(new QPushButton(name, this));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(tabs);
        layout->addLayout(buttons);
        resize(640, 480);
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // After the show has been handled, as the host's tour does.
        QTimer::singleShot(0, this, [this] {
            written_ = grab().save(file_, "PNG");
            close();
        });
    }

  public:
    bool written() const { return written_; }

  private:
    QString file_;
    bool written_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_startup_bare DIR\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    Dialog dialog(QString::fromLocal8Bit(argv[1]) + "/1-general.png");
    dialog.exec();
    return dialog.written() ? 0 : 1;
}
