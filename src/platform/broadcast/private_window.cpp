#include "platform/broadcast/private_window.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/winui/application.h"

namespace kw {

namespace {

// Where and under which names the product's programs broadcast on the session bus.
const QString kPath = QStringLiteral("/com/quorvane/Keelwise/Broadcast");
const QString kInterface = QStringLiteral("com.quorvane.Keelwise.Broadcast");
const QString kMember = QStringLiteral("WindowMessage");

// Registered message numbers start where the original platform's did.
constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;
// Private windows take handles from a range of their own, apart from the controls' handles.
constexpr std::int32_t kFirstWindowHandle = 0x40000000;

std::atomic<std::int32_t> g_nextHandle{kFirstWindowHandle};

struct MessageNames {
    std::mutex mutex;
    std::map<QString, std::uint32_t> numbers;  // by case-folded name
};
MessageNames& Names() {
    static MessageNames names;
    return names;
}

// Whether the environment names a session bus at all; without one Qt is not asked, so that
// nothing tries to start or reach a bus that is not there.
bool SessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    std::error_code ec;
    return std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec);
}

}  // namespace

std::uint32_t RegisterWindowMessage(std::string_view name) {
    if (name.empty()) return 0;
    const QString key =
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded();
    MessageNames& names = Names();
    std::lock_guard lock(names.mutex);
    auto [it, added] = names.numbers.try_emplace(
        key, kFirstRegisteredMessage + static_cast<std::uint32_t>(names.numbers.size()));
    return it->second;
}

bool SessionBusAvailable() {
    static const bool available = [] {
        if (!SessionBusNamed()) return false;
        EnsureApplication();
        return QDBusConnection::sessionBus().isConnected();
    }();
    return available;
}

bool BroadcastMessage(std::string_view name, std::int64_t wParam, std::int64_t lParam) {
    if (name.empty() || !SessionBusAvailable()) return false;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kMember);
    signal << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
           << static_cast<qlonglong>(wParam) << static_cast<qlonglong>(lParam);
    return QDBusConnection::sessionBus().send(signal);
}

// Receives the broadcast signals for one window and hands them to its WndMessage slot.
struct PrivateMessageWindow::Receiver : public QObject {
    Q_OBJECT

  public:
    explicit Receiver(PrivateMessageWindow* window) : window_(window) {
        listening_ =
            QDBusConnection::sessionBus().connect(QString(), kPath, kInterface, kMember, this,
                                                  SLOT(OnMessage(QString, qlonglong, qlonglong)));
    }
    ~Receiver() override {
        if (listening_) {
            QDBusConnection::sessionBus().disconnect(
                QString(), kPath, kInterface, kMember, this,
                SLOT(OnMessage(QString, qlonglong, qlonglong)));
        }
    }
    bool listening() const { return listening_; }

  public slots:
    void OnMessage(const QString& name, qlonglong wParam, qlonglong lParam) {
        const QByteArray utf8 = name.toUtf8();
        const std::uint32_t number =
            RegisterWindowMessage(std::string_view(utf8.constData(), utf8.size()));
        if (number == 0 || !window_->WndMessage) return;
        std::int64_t retVal = 0;
        bool nodef = false;
        try {
            window_->WndMessage(window_->handle_, number, wParam, lParam, retVal, nodef);
        } catch (...) {
            // A broadcast never breaks the receiving program.
        }
    }

  private:
    PrivateMessageWindow* window_;
    bool listening_ = false;
};

PrivateMessageWindow::PrivateMessageWindow() : handle_(g_nextHandle++) {
    if (SessionBusAvailable()) {
        receiver_ = std::make_unique<Receiver>(this);
        if (!receiver_->listening()) receiver_.reset();
    }
}

PrivateMessageWindow::~PrivateMessageWindow() = default;

bool PrivateMessageWindow::Listening() const {
    return receiver_ != nullptr;
}

void PrivateMessageWindow::Close() {
    receiver_.reset();
}

}  // namespace kw

#include "private_window.moc"
