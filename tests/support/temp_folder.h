// A scratch folder under /tmp for one test, removed with all it holds when
// the test ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace test_support {

struct TempFolder {
    explicit TempFolder(const std::string& prefix = "indexcon-test") {
        std::string name = "/tmp/" + prefix + "-XXXXXX";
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
