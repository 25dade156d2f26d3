// Names of the user and the machine, as the product shows them in logs and reports.
//
// Promises:
//  - LoginName() is the name of the effective user in the system's user database (getpwuid_r);
//    empty when the user has no entry there.
//  - HostName() is the short host name: gethostname() cut at the first "."; empty when it cannot be
//    read.
//  - Neither raises; each call asks the system again (callers cache).
#pragma once

#include <string>

namespace kw {

std::string LoginName();
std::string HostName();

}  // namespace kw
