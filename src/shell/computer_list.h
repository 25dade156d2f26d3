// The computers of the local network, as the computer browser lists them: those that announce
// themselves through DNS-SD/mDNS, listed by the Avahi daemon. "Network browsing is available"
// means the daemon answers.
//
// Promises:
//  - A source reports each computer it finds through the `found` slot on the thread that called
//    Start (the user-interface thread), never after Stop or after the source is gone. Names come
//    without the ".local" domain; the same name may be reported more than once.
//  - Available() and Start() answer false, without raising, when the daemon does not answer (not
//    installed, not running, no system bus).
//  - The source in use comes from one factory, which tests replace with a scripted list.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kor {

class ComputerListSource {
  public:
    using Found = std::function<void(const std::string& computer)>;
    virtual ~ComputerListSource() = default;
    // Whether computers can be listed on this machine now.
    virtual bool Available() = 0;
    // Starts listing; false when listing is not available.
    virtual bool Start(Found found) = 0;
    // Stops listing; nothing is reported afterwards.
    virtual void Stop() = 0;
};

// The Avahi daemon's list of computers that announce services on the local network.
std::unique_ptr<ComputerListSource> MakeAvahiComputerList();

using ComputerListFactory = std::function<std::unique_ptr<ComputerListSource>()>;
// Replaces the source of the computer browser (an empty factory goes back to Avahi's).
void SetComputerListFactory(ComputerListFactory factory);
std::unique_ptr<ComputerListSource> MakeComputerList();

// Whether network browsing is available: the source in use answers.
bool NetworkBrowsingAvailable();

}  // namespace kor
