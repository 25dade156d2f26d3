// Fixture of the option-array tests: scratch hives (KEELWISE_REGISTRY_DIR), a scratch system
// configuration folder (XDG_CONFIG_DIRS, where saving puts the scheduler's autostart file), the
// diagnostics fixture's recorded message boxes and trace folder, and the option array forgotten
// around each test so that every test starts as a fresh process would.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "component/option_catalogue.h"
#include "component/sync_options_array.h"
#include "diag/diag_fixture.h"
#include "locale/locale_settings.h"
#include "platform/registry/reg_text.h"
#include "platform/registry/registry.h"
#include "registry/registry_fixture.h"

namespace kor::testing {

class SyncOptionsTest : public DiagTest {
  protected:
    void SetUp() override {
        DiagTest::SetUp();
        ::setenv("XDG_CONFIG_DIRS", (folder() / "xdg").c_str(), 1);
        KOR_LocaleReload();
        ResetSyncOptionsForTesting();
    }

    void TearDown() override {
        ResetSyncOptionsForTesting();
        ::unsetenv("XDG_CONFIG_DIRS");
        DiagTest::TearDown();
    }

    // Merges registry-export text (without its header line) into the scratch hives.
    static void Import(std::string_view body) {
        std::string text(kw::kRegFileHeader);
        text += "\r\n\r\n";
        text += body;
        ASSERT_EQ(kw::RegistryStore::Default()->importText(text, "test"), kw::regerr::Success)
            << kw::RegLastErrorMessage();
    }

    static std::string OptionsSection() {
        return "[HKEY_CURRENT_USER\\" + std::string(kOptionsKeyPath) + "]\r\n";
    }
    static std::string MachineSection() {
        return "[HKEY_LOCAL_MACHINE\\" + MachineOptionsKeyPath() + "]\r\n";
    }

    static const kw::Variant& Element(std::int32_t index) { return SyncOptions().array()[index]; }
    static kw::Variant& MutableElement(std::int32_t index) { return SyncOptions().array()[index]; }

    kwtest::ScratchRegistry registry_;
};

}  // namespace kor::testing
