#include "app/help_format.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <vector>

namespace app {

namespace {

class HelpFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        if (mode == CLI::AppFormatMode::Sub) return fitWidth(make_expanded(app));
        std::string text = make_usage(app, name) + "\n" + make_description(app) + make_positionals(app) +
                           make_groups(app, mode) + make_subcommands(app, mode) + "\n" + make_footer(app);
        return fitWidth(text);
    }

    // A subcommand's description is one paragraph in the list, filled to
    // the width afresh (its own help breaks it for a narrower column).
    std::string make_subcommand(const CLI::App* sub) const override {
        std::string words;
        for (char ch : sub->get_description()) words += ch == '\n' ? ' ' : ch;
        std::string out = "  " + sub->get_display_name(true);
        out.resize(std::max(out.size() + 1, get_column_width()), ' ');
        std::size_t column = out.size();
        std::size_t start = 0;
        while (start < words.size()) {
            std::size_t end = words.find(' ', start);
            if (end == std::string::npos) end = words.size();
            const std::string word = words.substr(start, end - start);
            start = end + 1;
            if (word.empty()) continue;
            if (column > get_column_width() && column + 1 + word.size() > kWidth) {
                out += "\n" + std::string(get_column_width(), ' ');
                column = get_column_width();
            } else if (column > get_column_width()) {
                out += ' ';
                ++column;
            }
            out += word;
            column += word.size();
        }
        return out + "\n";
    }

private:
    static constexpr std::size_t kWidth = 80;

    // Breaks each line longer than kWidth at its last blank that fits. The
    // rest goes on in the line's description column, in front of the next
    // line when that continues the same description, so no stub is left.
    std::string fitWidth(const std::string& text) const {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = std::min(text.find('\n', start), text.size());
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        const std::string column(get_column_width(), ' ');
        std::string fitted;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            const std::size_t cut = line.rfind(' ', kWidth);
            const bool described = line.size() > column.size() && line[0] == ' ';
            if (line.size() > kWidth && described && cut != std::string::npos && cut > column.size()) {
                std::string rest = line.substr(cut + 1);
                line.resize(cut);
                const bool nextContinues = i + 1 < lines.size() && lines[i + 1].size() > column.size() &&
                                           lines[i + 1].compare(0, column.size(), column) == 0 &&
                                           lines[i + 1][column.size()] != ' ';
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             nextContinues ? column + rest + " " + lines[i + 1].substr(column.size())
                                           : column + rest);
                if (nextContinues) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            }
            fitted += line;
            if (i + 1 < lines.size()) fitted += '\n';
        }
        return fitted;
    }
};

}  // namespace

void useHelpFormat(CLI::App& app, const std::string& manualPage) {
    app.formatter(std::make_shared<HelpFormatter>());
#ifdef _WIN32
    // Windows has no man: the zip carries the page as text beside the program.
    app.footer("The keys, the screens, the files and the environment: " + manualPage +
               "-manual.txt, beside " + manualPage + ".exe");
#else
    app.footer("The keys, the screens, the files and the environment: man " + manualPage);
#endif
}

std::string refusalWording(const CLI::ParseError& refusal) {
    std::string what = refusal.what();
    // "The following argument(s) was/were not expected: --frob x".
    const std::string::size_type colon = what.find(" expected: ");
    if (dynamic_cast<const CLI::ExtrasError*>(&refusal) != nullptr && colon != std::string::npos) {
        const std::string extras = what.substr(colon + 11);
        what = (extras.rfind('-', 0) == 0 && extras != "-" ? "unknown option " : "unexpected argument ") +
               extras;
    }
    return what;
}

}  // namespace app
