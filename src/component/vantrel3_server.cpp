// The component library libVantrel3.so: describes what it registers (the class KORSyncOptions
// under "KORVantrel3.KORSyncOptions", the type library KORVantrel3 with its two dispatch
// interfaces) and exports the four entry points through which hosts register it and create its
// object.
#include <memory>
#include <string>

#include "component/component_ids.h"
#include "component/sync_options.h"
#include "platform/com/server.h"

namespace {

kw::Guid Id(std::string_view text) {
    return *kw::Guid::Parse(text);
}

kw::ServerInfo DescribeVantrel3() {
    kw::ServerInfo info;
    info.typeLib.libId = Id(kor::kTypeLibId);
    info.typeLib.name = std::string(kor::kTypeLibName);
    info.typeLib.helpString = std::string(kor::kTypeLibHelpString);
    info.typeLib.helpFile = std::string(kor::kTypeLibHelpFile);
    info.typeLib.majorVersion = 1;
    info.typeLib.minorVersion = 0;
    info.typeLib.interfaces = {
        {Id(kor::kSyncOptionsIid),
         "_KORSyncOptions",
         {{"Initialize", kor::kDispIdInitialize, kw::MemberKind::Method}}},
        {Id(kor::kSyncOptionsEventsIid),
         "__KORSyncOptions",
         {{"PropertyFormClosed", kor::kDispIdPropertyFormClosed, kw::MemberKind::Event}}},
    };

    kw::ClassInfo syncOptions;
    syncOptions.clsId = Id(kor::kSyncOptionsClsid);
    syncOptions.progId = std::string(kor::kSyncOptionsProgId);
    syncOptions.description = std::string(kor::kClassName);
    syncOptions.create = []() -> std::shared_ptr<kw::Dispatch> {
        // The message catalogue is there before the first object exists.
        kor::LoadComponentMessages();
        return std::make_shared<kor::KORSyncOptionsObject>();
    };
    info.classes = {syncOptions};
    return info;
}

}  // namespace

KW_COM_SERVER(DescribeVantrel3);
