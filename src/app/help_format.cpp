#include "app/help_format.h"

#include <algorithm>
#include <memory>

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

    // Breaks each line longer than kWidth at its last blank that fits, and
    // indents the rest as far as the line's description column.
    std::string fitWidth(const std::string& text) const {
        std::string fitted;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            while (line.size() > kWidth) {
                const std::size_t indent = line.size() > get_column_width() && line[0] == ' '
                                               ? get_column_width() : 0;
                std::size_t cut = line.rfind(' ', kWidth);
                if (cut == std::string::npos || cut <= indent) break;
                fitted += line.substr(0, cut) + "\n";
                line = std::string(indent, ' ') + line.substr(cut + 1);
            }
            fitted += line;
            if (end < text.size()) fitted += "\n";
            start = end + 1;
        }
        return fitted;
    }
};

}  // namespace

void useHelpFormat(CLI::App& app, const std::string& manualPage) {
    app.formatter(std::make_shared<HelpFormatter>());
    app.footer("The keys, the screens, the files and the environment: man " + manualPage);
}

}  // namespace app
