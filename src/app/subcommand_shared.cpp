/*
 * Reads input for the subcommands, ranks their exit statuses and prints their messages, with text
 * from files or arguments made visible first.
 */
#include "app/subcommand_shared.h"
#include "platform/visible_text.h"

#include <algorithm>
#include <iostream>


namespace app {

bool readInput(const std::string& path, std::string& bytes, std::string& error, std::size_t cap) {
    platform::FileBytes read =
        path == kStandardInput ? platform::readStandardInput(cap) : platform::readRegularFile(path, cap);
    if (!read.bytes) {
        // On failure `bytes` keeps what the caller had in it.
        error = read.error;
        return false;
    }
    bytes = std::move(*read.bytes);
    return true;
}

std::string shown(const std::string& text) { return platform::visibleText(text); }

int worse(int a, int b) {
    // Severity does not follow the numbers: the time limit's 3 ranks below a fault's 1, so
    // worse(3, 1) gives 1. An unlisted status ranks with a clean one.
    const auto rank = [](int status) {
        return status == kUnreadable ? 3 : status == kFound ? 2 : status == kTimeLimit ? 1 : 0;
    };
    return rank(a) >= rank(b) ? a : b;
}

void say(const std::string& command, const std::string& text) {
    std::cerr << "indexcon " << command << ": " << platform::visibleText(text) << "\n";
}

bool readsStandardInputTwice(const std::vector<std::string>& inputs) {
    return std::count(inputs.begin(), inputs.end(), std::string(kStandardInput)) > 1;
}

}  // namespace app
