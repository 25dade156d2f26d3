/*
 * Lists the computers of the local network by browsing several DNS-SD service types through an
 * Avahi client that runs on its own threaded poll. Each new service is resolved to its host name,
 * and that name, without ".local", is queued back to the thread that called Start. The source owns
 * the poll, the client and a receiver object made on the starting thread. Stop stops the poll
 * thread before freeing the client, the poll and the receiver, so no Avahi callback runs while
 * they go. A process-wide factory decides which source MakeComputerList hands out, and the Avahi
 * one is used when the factory is empty.
 */
#include "shell/computer_list.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <string_view>

namespace kor {

namespace {

// The services through which computers announce themselves: the workstation entry that Avahi
// publishes for the machine itself, and the usual file-access and remote-login services.
constexpr const char* kServiceTypes[] = {
    "_workstation._tcp", "_ssh._tcp", "_sftp-ssh._tcp", "_smb._tcp",
    "_ftp._tcp",         "_http._tcp", "_device-info._tcp",
};

// The suffix is dropped only when something comes before it, and then one trailing dot goes:
// "nas.local" gives "nas", "nas." gives "nas", ".local" stays as it is, and "nas.local." gives
// "nas.local", because the suffix test runs before the dot is removed.
std::string WithoutLocalDomain(std::string name) {
    constexpr std::string_view kLocal = ".local";
    if (name.size() > kLocal.size() &&
        std::string_view(name).substr(name.size() - kLocal.size()) == kLocal) {
        name.resize(name.size() - kLocal.size());
    }
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

class AvahiComputerList : public ComputerListSource {
  public:
    ~AvahiComputerList() override { Stop(); }

    // Probes the daemon with a poll that is never started and a client made just for the test.
    // Only a client that connected and reports the running state counts, and both are freed before
    // returning.
    bool Available() override {
        AvahiThreadedPoll* poll = avahi_threaded_poll_new();
        if (poll == nullptr) return false;
        int error = 0;
        AvahiClient* client =
            avahi_client_new(avahi_threaded_poll_get(poll), AvahiClientFlags(0), nullptr,
                             nullptr, &error);
        const bool available =
            client != nullptr && avahi_client_get_state(client) == AVAHI_CLIENT_S_RUNNING;
        if (client != nullptr) avahi_client_free(client);
        avahi_threaded_poll_free(poll);
        return available;
    }

    bool Start(Found found) override {
        // Stopping first means a second Start drops the previous client, browsers, receiver and
        // slot before new ones are made.
        Stop();
        found_ = std::move(found);
        // Reports cross from Avahi's thread to this one through an object that lives here.
        receiver_ = new QObject();
        poll_ = avahi_threaded_poll_new();
        // Fail runs Stop, which frees whatever was made so far and clears the slot, so a failed
        // Start leaves nothing behind.
        if (poll_ == nullptr) return Fail();
        int error = 0;
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), nullptr,
                                   nullptr, &error);
        if (client_ == nullptr || avahi_client_get_state(client_) != AVAHI_CLIENT_S_RUNNING) {
            return Fail();
        }
        // One browser per service type, none of them kept; a machine announcing several of these
        // services is resolved and reported once per service.
        for (const char* type : kServiceTypes) {
            avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type, nullptr,
                                      AvahiLookupFlags(0), &AvahiComputerList::Browsed, this);
        }
        // The poll thread starts only after every browser exists. running_ is set only on success,
        // so Stop calls the poll's stop only for a thread that was started.
        if (avahi_threaded_poll_start(poll_) < 0) return Fail();
        running_ = true;
        return true;
    }

    void Stop() override {
        // Stopping the thread before freeing anything keeps Browsed and Resolved from running
        // during the teardown below.
        if (poll_ != nullptr && running_) avahi_threaded_poll_stop(poll_);
        running_ = false;
        // Freeing the client frees its browsers and resolvers.
        if (client_ != nullptr) avahi_client_free(client_);
        client_ = nullptr;
        if (poll_ != nullptr) avahi_threaded_poll_free(poll_);
        poll_ = nullptr;
        // Reports still queued for the receiver go with it.
        delete receiver_;
        receiver_ = nullptr;
        found_ = nullptr;
    }

  private:
    bool Fail() {
        Stop();
        return false;
    }

    // On Avahi's thread.
    static void Browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface,
                        AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                        const char* type, const char* domain, AvahiLookupResultFlags /*flags*/,
                        void* self) {
        // Only additions start a resolver. Removals and the other browser events are ignored, so a
        // computer that leaves the network stays listed.
        if (event != AVAHI_BROWSER_NEW) return;
        AvahiClient* client = avahi_service_browser_get_client(browser);
        avahi_service_resolver_new(client, interface, protocol, name, type, domain,
                                   AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0),
                                   &AvahiComputerList::Resolved, self);
    }

    // On Avahi's thread.
    static void Resolved(AvahiServiceResolver* resolver, AvahiIfIndex /*interface*/,
                         AvahiProtocol /*protocol*/, AvahiResolverEvent event,
                         const char* /*name*/, const char* /*type*/, const char* /*domain*/,
                         const char* hostName, const AvahiAddress* /*address*/,
                         std::uint16_t /*port*/, AvahiStringList* /*txt*/,
                         AvahiLookupResultFlags /*flags*/, void* self) {
        if (event == AVAHI_RESOLVER_FOUND && hostName != nullptr) {
            static_cast<AvahiComputerList*>(self)->Report(WithoutLocalDomain(hostName));
        }
        // The resolver is freed whether it found a host or failed, so each one serves a single
        // answer.
        avahi_service_resolver_free(resolver);
    }

    void Report(const std::string& computer) {
        // A host name that is only "." becomes empty after stripping and is dropped here.
        if (computer.empty()) return;
        // Stop() deletes the receiver only after Avahi's thread has stopped, so it is alive here.
        QPointer<QObject> receiver(receiver_);
        // The lambda copies the name and runs on the receiver's thread. It checks found_ there
        // because Stop clears the slot.
        QMetaObject::invokeMethod(
            receiver_,
            [this, receiver, computer] {
                if (receiver && found_) found_(computer);
            },
            Qt::QueuedConnection);
    }

    Found found_;
    QObject* receiver_ = nullptr;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    bool running_ = false;
};

// A function-local static, so the factory exists on first use; it stays empty until
// SetComputerListFactory fills it.
ComputerListFactory& Factory() {
    static ComputerListFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<ComputerListSource> MakeAvahiComputerList() {
    return std::make_unique<AvahiComputerList>();
}

void SetComputerListFactory(ComputerListFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<ComputerListSource> MakeComputerList() {
    if (Factory()) return Factory()();
    return MakeAvahiComputerList();
}

bool NetworkBrowsingAvailable() {
    // An exception from the factory or the probe counts as not available, so callers only ever get
    // false.
    try {
        return MakeComputerList()->Available();
    } catch (...) {
        return false;
    }
}

}  // namespace kor
