// A scratch folder for one test, in GoogleTest's temporary folder, removed
// with all it holds when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace test_support {

struct TempFolder {
    explicit TempFolder(const std::string& prefix = "indexcon-test") {
        std::string name = ::testing::TempDir() + prefix + "-XXXXXX";
        if (::mkdtemp(name.data()) != nullptr) path = name;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path;
};

}  // namespace test_support
