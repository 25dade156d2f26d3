// Shared pieces of the component-layer tests: a scratch registry per test, the test component's
// path, a view of HKEY_CLASSES_ROOT as plain data, and a way to see whether a library is loaded.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "com/test_component_ids.h"
#include "platform/com/create_object.h"
#include "platform/registry/registry.h"
#include "registry/registry_fixture.h"

namespace kwtest {

inline std::filesystem::path ComponentPath() {
    return std::filesystem::canonical(KWTEST_COMPONENT);
}

// The values of every key below the classes root: key path (as stored) -> value name -> text.
// Keys without values appear with an empty map.
using ClassesView = std::map<std::string, std::map<std::string, std::string>>;

inline void CollectKey(const std::string& path, ClassesView& view) {
    kw::RegKey key;
    ASSERT_EQ(kw::RegOpenKey(kw::HKEY_CLASSES_ROOT, path, kw::KEY_READ, key), kw::regerr::Success)
        << path;
    auto& values = view[path];
    std::string name;
    kw::RegValue value;
    for (std::uint32_t i = 0; key.enumValue(i, name, &value) == kw::regerr::Success; ++i) {
        values[name] = value.text().value_or("<not text>");
    }
    std::vector<std::string> subKeys;
    ASSERT_EQ(key.subKeyNames(subKeys), kw::regerr::Success);
    for (const auto& sub : subKeys) CollectKey(path.empty() ? sub : path + "\\" + sub, view);
}

// Everything below HKEY_CLASSES_ROOT (the root itself under the key "").
inline ClassesView ReadClasses() {
    ClassesView view;
    kw::RegKey probe;
    if (kw::RegOpenKey(kw::HKEY_CLASSES_ROOT, "", kw::KEY_READ, probe) != kw::regerr::Success) {
        return view;
    }
    CollectKey("", view);
    view.erase("");
    return view;
}

inline std::optional<std::string> ClassesValue(const std::string& key, const std::string& name) {
    kw::RegKey k;
    std::string text;
    if (kw::RegOpenKey(kw::HKEY_CLASSES_ROOT, key, kw::KEY_READ, k) != kw::regerr::Success ||
        k.queryString(name, text) != kw::regerr::Success) {
        return std::nullopt;
    }
    return text;
}

inline void SetClassesValue(const std::string& key, const std::string& name,
                            const std::string& text) {
    kw::RegKey k;
    ASSERT_EQ(kw::RegCreateKey(kw::HKEY_CLASSES_ROOT, key, kw::KEY_ALL_ACCESS, k),
              kw::regerr::Success);
    ASSERT_EQ(k.setString(name, text), kw::regerr::Success);
}

// Whether the process has the library loaded (without loading it).
inline bool IsLoaded(const std::filesystem::path& library) {
    void* handle = ::dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return false;
    ::dlclose(handle);
    return true;
}

// A scratch registry for each test; every test ends with the component libraries unloaded.
class ComTest : public ::testing::Test {
  protected:
    void TearDown() override {
        kw::CoFreeUnusedLibraries();
        EXPECT_TRUE(kw::LoadedServerLibraries().empty()) << "a library is still held";
        EXPECT_FALSE(IsLoaded(ComponentPath())) << "the test component is still loaded";
    }
    void RegisterComponent() {
        ASSERT_EQ(kw::RegisterServerLibrary(ComponentPath()), kw::S_OK)
            << kw::ComLastErrorMessage();
    }

    ScratchRegistry registry_;
};

}  // namespace kwtest
